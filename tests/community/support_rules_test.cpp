// The support screen's rules: the status table, the age and date texts, the service's
// refusal texts, the device footer, the conversation and the unread test over seen times.
#include "community/support_rules.h"

#include "api/service_clock.h"
#include "captured_log.h"
#include "platform/timers.h"
#include "texts/app_localizations.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::community;
using namespace std::chrono;

namespace {

class SupportRulesTest : public ::testing::Test {
protected:
    SupportRulesTest() { timers.setWall(sys_days{year{2025} / 6 / 15} + hours(12)); }
    // A service time text `ago` before now.
    std::string before(microseconds ago) const {
        return api::writeTime(
            api::utcFromMicros(time_point_cast<microseconds>(timers.wallNow()) - ago));
    }

    platform::ManualTimers timers;
    api::ScopedRecordClock clock{timers};
    std::unique_ptr<texts::AppLocalizations> en = texts::AppLocalizations::forTable("en");
};

Json ticket(const std::string& status, Json responses) {
    return Json{{"id", 42}, {"status", status}, {"responses", std::move(responses)}};
}

Json reply(const std::string& from, const std::string& time) {
    return Json{{"from", from}, {"time", time}, {"txt", "answer"}};
}

} // namespace

TEST_F(SupportRulesTest, StatusTableIgnoresCaseAndUpperCasesUnknownStatuses) {
    struct Case {
        Json ticket;
        std::uint32_t argb;
        std::string label;
    } cases[] = {
        {Json{{"status", "open"}}, 0xFF4CAF50, "OPEN"},
        {Json{{"status", "Admin_Responded"}}, 0xFF2196F3, "RESPONDED"},
        {Json{{"status", "user_responded"}}, 0xFFFF9800, "PENDING"},
        {Json{{"status", "CLOSED"}}, 0xFFE53935, "CLOSED"},
        {Json{{"status", "pending"}}, 0xFF9E9E9E, "PENDING"},
        {Json::object(), 0xFF9E9E9E, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        const std::string status = ticketStatusText(c.ticket);
        EXPECT_EQ(ticketStatusColor(status).argb, c.argb) << c.ticket.dump();
        EXPECT_EQ(ticketStatusLabel(status, *en), c.label) << c.ticket.dump();
    }
}

TEST_F(SupportRulesTest, TicketDatesCountAgesForAWeekThenShowTheDate) {
    EXPECT_EQ(formatTicketDate(before(hours(24 * 7 + 23)), *en), "7d ago");
    EXPECT_EQ(formatTicketDate(before(hours(5)), *en), "5h ago");
    EXPECT_EQ(formatTicketDate(before(minutes(12)), *en), "12m ago");
    EXPECT_EQ(formatTicketDate(before(seconds(30)), *en), "Just now");
    EXPECT_EQ(formatTicketDate(before(-hours(2)), *en), "Just now") << "a time in the future";
    const std::string eightDays = formatTicketDate(before(hours(24 * 8)), *en);
    EXPECT_TRUE(eightDays == "7/6/2025" || eightDays == "6/6/2025" || eightDays == "8/6/2025")
        << eightDays << " (local date, no leading zeros)";
    EXPECT_EQ(formatTicketDate("yesterday-ish", *en), "yesterday-ish");
    EXPECT_EQ(formatTicketDate(std::nullopt, *en), "");
}

TEST_F(SupportRulesTest, MessageTimesNeverSwitchToADateAndCutLongFractions) {
    EXPECT_EQ(formatMessageTime(before(hours(24 * 30)), *en), "30d ago");
    EXPECT_EQ(keepMicroseconds("2024-05-01T10:00:00.1234567"), "2024-05-01T10:00:00.123456");
    EXPECT_EQ(keepMicroseconds("2024-05-01T10:00:00.12"), "2024-05-01T10:00:00.12");
    EXPECT_EQ(formatMessageTime("2024-05-01T10:00:00.1234567", *en), "410d ago");
    EXPECT_EQ(formatMessageTime("not a time", *en), "not a time");
}

TEST_F(SupportRulesTest, RefusalTextsOfTheService) {
    struct Case {
        std::string error;
        bool rateLimited;
        std::string shown; // what ticketRateLimitText says when rate-limited
    } cases[] = {
        {"TooManyRequests: please wait 3 minutes", true,
         "Please wait 3 minutes before sending another message"},
        {"You can only create one ticket per day", true,
         "You can only create one ticket per day. Please try again tomorrow"},
        {"Please try again tomorrow", true,
         "You can only create one ticket per day. Please try again tomorrow"},
        {"Wait a minute", true, "Please wait"},
        {"wait 12\tminutes please", true, "Please wait 12 minutes before sending another message"},
        {"Too many requests", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTicketRateLimited(c.error), c.rateLimited) << c.error;
        if (c.rateLimited) {
            EXPECT_EQ(ticketRateLimitText(c.error, *en), c.shown) << c.error;
        }
    }
    EXPECT_TRUE(isTicketLengthError("BadRequest: content: must be at least 10 characters"));
    EXPECT_EQ(ticketServerMessage("BadRequest: content: must be at least 10 characters"),
              "must be at least 10 characters");
    EXPECT_EQ(ticketServerMessage("BadRequest: Validation: Subject is too short"),
              "Subject is too short");
    EXPECT_EQ(ticketServerMessage("Subject must be between 5 and 100 characters"), std::nullopt);
}

TEST_F(SupportRulesTest, DeviceFooterGoesOnlyWhenItEndsTheText) {
    EXPECT_EQ(stripDeviceFooter("It fails.\n\n---\nDevice: iPhone"), "It fails.");
    EXPECT_EQ(stripDeviceFooter("It fails.\n\n---\nDevice: iPhone\nmore"),
              "It fails.\n\n---\nDevice: iPhone\nmore");
    // Only the very end of the text counts, not the place before a final line break.
    EXPECT_EQ(stripDeviceFooter("It fails.\n\n---\nDevice: iPhone\n"),
              "It fails.\n\n---\nDevice: iPhone\n");
    EXPECT_EQ(stripDeviceFooter("a\n\n---\nDevice: x\n\n---\nDevice: y"), "a\n\n---\nDevice: x");
    EXPECT_EQ(stripDeviceFooter("no footer"), "no footer");
}

TEST_F(SupportRulesTest, ConversationStartsWithTheTicketAndSkipsUnreadableResponses) {
    const Json base = Json{{"id", 7},
                           {"content", "Help\n\n---\nDevice: Linux"},
                           {"created_at", "2025-06-01T10:00:00"}};
    Json asText = base;
    asText["responses"] = "[]";
    Json notJson = base;
    notJson["responses"] = "{oops";
    Json mixed = base;
    mixed["responses"] = Json::array({reply("support", "2025-06-01T11:00:00"), 5, "x"});
    Json encoded = base;
    encoded["responses"] = mixed["responses"].dump();

    EXPECT_EQ(parseTicketMessages(asText).size(), 1u);
    EXPECT_EQ(parseTicketMessages(mixed).size(), 2u);
    EXPECT_EQ(parseTicketMessages(encoded).size(), 2u);
    const Json first = parseTicketMessages(base).at(0);
    EXPECT_EQ(first["from"], "user");
    EXPECT_EQ(first["txt"], "Help");
    EXPECT_EQ(first["time"], "2025-06-01T10:00:00");

    QLoggingCategory::setFilterRules("SUPPORT DEBUG.debug=true");
    testing_support::CapturedLog log;
    EXPECT_EQ(parseTicketMessages(notJson, true).size(), 1u);
    QLoggingCategory::setFilterRules({});
    EXPECT_TRUE(log.contains("[SUPPORT DEBUG] parse error: ")) << "the unreadable text is logged";
    EXPECT_TRUE(log.contains("[SUPPORT DEBUG] total messages: 1"));
}

TEST_F(SupportRulesTest, UnreadWhenTheNewestSupportAnswerIsLaterThanTheSeenTime) {
    const Json answered =
        ticket("admin_responded",
               Json::array({reply("support", "2025-06-01T10:00:00.000001"),
                            reply("admin", "2025-06-01T11:00:00.1234567"),
                            reply("User", "2025-06-01T12:00:00"), reply("support", "garbled")}));
    const auto latest = latestAdminReplyTime(answered);
    ASSERT_TRUE(latest);
    EXPECT_EQ(api::writeTime(*latest), "2025-06-01T11:00:00.123456Z")
        << "microseconds kept; 'User' is the customer for this test";

    struct Case {
        std::optional<std::string> seen;
        bool unread;
    } cases[] = {
        {std::nullopt, true},                   // never opened
        {"unreadable", true},                   // counts as never seen
        {"2025-06-01T11:00:00.123455Z", true},  // one microsecond earlier
        {"2025-06-01T11:00:00.123456Z", false}, // equal is seen
        {"2025-06-01T11:00:00.123Z", true},     // a millisecond reading is earlier
        {"2025-06-01T13:00:00Z", false},
    };
    for (const auto& c : cases) {
        SeenTimes seen;
        if (c.seen)
            seen["42"] = *c.seen;
        EXPECT_EQ(hasUnreadAdminReply(answered, seen), c.unread) << c.seen.value_or("none");
    }
    Json pending = answered;
    pending["status"] = "user_responded";
    EXPECT_FALSE(hasUnreadAdminReply(pending, {})) << "only support answers make it unread";
    EXPECT_FALSE(hasUnreadAdminReply(ticket("admin_responded", Json::array()),
                                     {{"42", "2025-01-01T00:00:00Z"}}))
        << "seen, and no support answer to compare";
    EXPECT_TRUE(anyUnreadAdminReply(Json::array({pending, answered}), {}));
    EXPECT_FALSE(anyUnreadAdminReply(std::nullopt, {}));
    EXPECT_FALSE(anyUnreadAdminReply(Json::array({pending}), {}));
}

TEST_F(SupportRulesTest, CountersTurnOrangeThenRed) {
    EXPECT_EQ(counterTone(80, 81), CounterTone::muted);
    EXPECT_EQ(counterTone(81, 81), CounterTone::orange);
    EXPECT_EQ(counterTone(900, 901, 951), CounterTone::muted);
    EXPECT_EQ(counterTone(950, 901, 951), CounterTone::orange);
    EXPECT_EQ(counterTone(951, 901, 951), CounterTone::red);
    EXPECT_EQ(characterCount("héllo"), 5u);
}
