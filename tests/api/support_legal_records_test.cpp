// Support ticket, notice, rating, legal and rule records.
#include "record_test_support.h"

#include "api/legal_records.h"
#include "api/support_records.h"

using namespace corvalin::api;
using namespace record_tests;

namespace {

class TicketRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(TicketRecord, ReadsAndWrites) {
    expectRoundTrip<SupportTicket>(GetParam());
}

std::string ticketWith(const std::string& responses) {
    return R"({"id":1,"user_id":"","subject":"","content":"","status":"open","responses":)" +
           responses +
           R"(,"created_at":"2025-01-01T00:00:00.000Z","updated_at":"2025-01-01T00:00:00.000Z"})";
}

const std::string kTimes =
    R"("created_at":"2025-01-01T00:00:00","updated_at":"2025-01-01T00:00:00")";

INSTANTIATE_TEST_SUITE_P(
    Cases, TicketRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            [] {
                return R"({"id":0,"user_id":"","subject":"","content":"","status":"open","responses":[],)"
                       R"("created_at":")" +
                       nowUtcText() + R"(","updated_at":")" + nowUtcText() + R"("})";
            }},
        RoundTrip{
            "ResponsesAsJsonText",
            R"({"id":1,)" + kTimes +
                R"(,"responses":"[{\"txt\":\"hi\",\"time\":\"2025-03-01T10:00:00.123456789\"},{\"from\":\"admin\",\"txt\":\"ok\",\"time\":\"2025-03-01T11:00:00Z\"}]"})",
            exactly(
                ticketWith(R"([{"from":"user","time":"2025-03-01T10:00:00.123456","txt":"hi"},)"
                           R"({"from":"admin","time":"2025-03-01T11:00:00.000Z","txt":"ok"}])"))},
        RoundTrip{"ResponsesNotJson", R"({"id":1,)" + kTimes + R"(,"responses":"oops"})",
                  exactly(ticketWith("[]"))},
        RoundTrip{"ResponsesEmptyTextWrittenEmpty", R"({"id":1,)" + kTimes + R"(,"responses":""})",
                  exactly(ticketWith("[]"))},
        RoundTrip{"ResponseOfWrongKindDropsList",
                  R"({"id":1,)" + kTimes + R"(,"responses":[{"txt":"a"},{"txt":5}]})",
                  exactly(ticketWith("[]"))},
        RoundTrip{"IdText", R"({"id":"1"})", {}, Failure::decode},
        RoundTrip{
            "OffsetTime", R"({"created_at":"2025-01-01T00:00:00+01:00"})", {}, Failure::format}),
    caseName);

TEST(TicketRecord, OtherResponseKindsGiveNone) {
    for (const char* responses : {R"("")", "5", "{}"}) {
        const auto ticket =
            SupportTicket::fromJson(Json::parse(std::string(R"({"responses":)") + responses + "}"));
        EXPECT_FALSE(ticket.responses.has_value()) << responses;
    }
    EXPECT_EQ((TicketRequest{"s", "c"}.toJson().dump()), R"({"subject":"s","content":"c"})");
    EXPECT_EQ(TicketReplyRequest{"r"}.toJson().dump(), R"({"response":"r"})");
}

TEST(NoticeRecord, ReadsTolerantly) {
    const FixedRecordClock clock;
    const auto plain = Notice::fromJson(Json::parse(R"({"id":5,"title":1,"is_read":1})"));
    EXPECT_EQ(plain.id, "5");
    EXPECT_EQ(plain.title, "1");
    EXPECT_EQ(plain.status, "published");
    EXPECT_FALSE(plain.isRead);
    EXPECT_EQ(plain.createdAt.wall, Microseconds{});
    EXPECT_FALSE(plain.updatedAt);
    EXPECT_FALSE(Notice::fromJson(Json::parse(R"({"is_read":"true"})")).isRead);
    const auto read = Notice::fromJson(
        Json::parse(R"({"is_read":true,"created_at":"2025-01-01T00:00:00","updated_at":"never"})"));
    EXPECT_TRUE(read.isRead);
    EXPECT_FALSE(read.createdAt.utc); // no designator: a local time
    EXPECT_FALSE(read.updatedAt);
    EXPECT_TRUE(plain.markedRead().isRead);
    EXPECT_EQ(plain.markedRead().id, "5");
    EXPECT_THROW(Notice::fromJson(Json::array()), corvalin::backend::AppException);
}

class ReviewRecord : public ::testing::TestWithParam<RoundTrip> {};
TEST_P(ReviewRecord, ReadsAndWrites) {
    expectRoundTrip<Review>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewRecord,
    ::testing::Values(
        RoundTrip{"Empty", "{}", exactly("{}")},
        RoundTrip{"Full", R"({"updated_at":"x","created_at":"2025-01-01T00:00:00Z","stars":4.7})",
                  exactly(R"({"stars":4,"created_at":"2025-01-01T00:00:00.000Z"})")},
        RoundTrip{"StarsText", R"({"stars":"5"})", {}, Failure::decode}),
    caseName);

class LegalRecord : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(LegalRecord, ReadsAndWrites) {
    expectRoundTrip<LegalDocuments>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegalRecord,
    ::testing::Values(
        RoundTrip{
            "Full",
            R"({"privacy_policy":"p","user_agreement":"u","hash":"h","id":{"v":1},)"
            R"("created_at":"2025-01-01T00:00:00","updated_at":"2025-01-01T00:00:00"})",
            exactly(
                R"({"id":{"v":1},"hash":"h","user_agreement":"u","privacy_policy":"p",)"
                R"("created_at":"2025-01-01T00:00:00.000Z","updated_at":"2025-01-01T00:00:00.000Z"})")},
        RoundTrip{"HashNumber", R"({"hash":1})", {}, Failure::decode}),
    caseName);

struct AnswerCase {
    std::string name;
    std::string data;
    std::string result;  // "hash" of the legal set or "marker" of the rule object
    std::string message; // failure text when non-empty
};

class LegalAndRuleAnswers : public FixedClockTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(LegalAndRuleAnswers, PickSingleOrFirst) {
    const auto& c = GetParam();
    const Json data = Json::parse(c.data);
    const bool rule = c.name.rfind("Rule", 0) == 0;
    try {
        const auto value =
            rule ? decodeRuleAnswer(data).value("marker", "") : decodeLegalAnswer(data).hash;
        EXPECT_TRUE(c.message.empty()) << "decoded " << value;
        EXPECT_EQ(value, c.result);
    } catch (const corvalin::backend::AppException& error) {
        EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
        EXPECT_FALSE(c.message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegalAndRuleAnswers,
    ::testing::Values(
        AnswerCase{"LegalSingle", R"({"legal":{"hash":"a"},"legals":[{"hash":"b"}]})", "a", ""},
        AnswerCase{"LegalFirstOfList", R"({"legals":[{"hash":"b"},{"hash":"c"}]})", "b", ""},
        AnswerCase{"LegalEmptyList", R"({"legals":[]})", "", "Exception: No legal document found"},
        AnswerCase{"LegalNull", R"({"legal":null})", "", "Exception: legal answer member"},
        AnswerCase{"LegalNeither", R"({})", "", "Exception: No legal document found"},
        AnswerCase{"RuleSingle", R"({"rule":{"marker":"r"}})", "r", ""},
        AnswerCase{"RuleFirst", R"({"rules":[{"marker":"s"}]})", "s", ""},
        AnswerCase{"RuleListNotArray", R"({"rules":{}})", "", "Exception: rule answer member"},
        AnswerCase{"RuleNone", R"({"rules":[]})", "", "Exception: No rule found"},
        AnswerCase{"RuleNotObject", R"([1])", "", "Exception: rule answer must be an object"}),
    [](const auto& info) { return info.param.name; });

TEST(LegalRecord, FilterKeepsCompleteEntriesInOrder) {
    const auto kept = filterCompleteLegalDocuments(Json::parse(
        R"([{"user_agreement":"u","privacy_policy":"p","n":1},{"user_agreement":" ","privacy_policy":"p"},)"
        R"(5,{"user_agreement":"u"},{"user_agreement":"u2","privacy_policy":"p2","n":2}])"));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 2);
    EXPECT_TRUE(filterCompleteLegalDocuments(Json::object()).empty());
}

} // namespace
