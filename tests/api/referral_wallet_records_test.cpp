// Referral, commission and wallet records.
#include "record_test_support.h"

#include "api/referral_records.h"
#include "api/wallet_records.h"

using namespace corvalin::api;
using namespace record_tests;

namespace {

const char* kAffiliate = R"({"id":1,"code":"C","tier":2,"total_count":3,"total_commission":4,)"
                         R"("status":"active","created_at":"2025-01-01T00:00:00"})";

TEST(AffiliateInfoRecord, ReadsAllAndWritesInOrder) {
    Json input = Json::parse(kAffiliate);
    EXPECT_EQ(AffiliateInfo::fromJson(input).toJson().dump(),
              R"({"id":1,"code":"C","tier":2,"total_count":3,"total_commission":4,)"
              R"("status":"active","created_at":"2025-01-01T00:00:00.000Z"})");
}

struct RequiredCase {
    std::string name;
    std::vector<std::string> drop;
    Json replace;
    std::string message; // the exception text
};

class AffiliateInfoFailures : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(AffiliateInfoFailures, NameTheFirstMissingMember) {
    const auto& c = GetParam();
    Json input = Json::parse(kAffiliate);
    for (const auto& key : c.drop)
        input.erase(key);
    input.update(c.replace);
    try {
        AffiliateInfo::fromJson(input);
        FAIL() << "decoded";
    } catch (const corvalin::backend::AppException& error) {
        EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AffiliateInfoFailures,
    ::testing::Values(
        RequiredCase{"TierAndStatus",
                     {"tier", "status"},
                     Json::object(),
                     "Exception: API missing required field: tier"},
        RequiredCase{
            "NullCode", {}, Json{{"code", nullptr}}, "Exception: API missing required field: code"},
        RequiredCase{"IdText", {}, Json{{"id", "5"}}, "Exception: AffiliateInfo member \"id\""}),
    [](const auto& info) { return info.param.name; });

class ReferralMemberRecord : public FixedClockTest,
                             public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(ReferralMemberRecord, ReadsAndWrites) {
    expectRoundTrip<ReferralMember>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferralMemberRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            [] {
                return R"({"id":0,"code":"","user_id":"","count":0,"commission":0,"status":"active",)"
                       R"("created_at":")" +
                       nowUtcText() + R"(","updated_at":")" + nowUtcText() + R"("})";
            }},
        RoundTrip{
            "Referrer", R"({"referrer_id":9,"user_id":3,"created_at":"2025-01-01 01:02:03.5"})",
            [] {
                return R"({"id":0,"code":"","user_id":"3","referrer_id":"9","count":0,"commission":0,)"
                       R"("status":"active","created_at":"2025-01-01T01:02:03.500Z","updated_at":")" +
                       nowUtcText() + R"("})";
            }},
        RoundTrip{"CountText", R"({"count":"1"})", {}, Failure::decode}),
    caseName);

class DownlineTreeRecord : public FixedClockTest,
                           public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(DownlineTreeRecord, ReadsAndWrites) {
    expectRoundTrip<DownlineTree>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownlineTreeRecord,
    ::testing::Values(RoundTrip{"Defaults", "{}", exactly(R"({"levels":0,"downline":[]})")},
                      RoundTrip{"NullLevelIsEmpty", R"({"downline":[null,[]],"levels":2})",
                                exactly(R"({"levels":2,"downline":[[],[]]})")},
                      RoundTrip{"LevelNotArray", R"({"downline":[5]})", {}, Failure::decode},
                      RoundTrip{"MemberNotObject", R"({"downline":[[5]]})", {}, Failure::decode}),
    caseName);

class CommissionRecords : public FixedClockTest, public ::testing::WithParamInterface<RoundTrip> {};
TEST_P(CommissionRecords, ReadsAndWrites) {
    expectRoundTrip<CommissionHistory>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommissionRecords,
    ::testing::Values(
        RoundTrip{"Defaults", "{}", exactly(R"({"total":0,"commissions":[]})")},
        RoundTrip{"One",
                  R"({"commissions":[{"created_at":"2025-01-01T00:00:00","distance":1,"amount":5,)"
                  R"("src_id":3,"aff_id":2,"id":1}],"total":5})",
                  exactly(R"({"total":5,"commissions":[{"id":1,"aff_id":2,"src_id":3,"amount":5,)"
                          R"("distance":1,"created_at":"2025-01-01T00:00:00.000Z"}]})")},
        RoundTrip{"AmountReal", R"({"commissions":[{"amount":1.5}]})", {}, Failure::decode}),
    caseName);

class CommissionStatsRecord : public ::testing::TestWithParam<RoundTrip> {};
TEST_P(CommissionStatsRecord, ReadsAndWrites) {
    expectRoundTrip<CommissionStats>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommissionStatsRecord,
    ::testing::Values(
        RoundTrip{
            "Defaults", "{}",
            exactly(
                R"({"total_earned":0,"this_month":0,"total_count":0,"total_commission":0,"by_distance":{}})")},
        RoundTrip{
            "ByDistance", R"({"by_distance":{"2":5,"1":null},"this_month":3})",
            exactly(R"({"total_earned":0,"this_month":3,"total_count":0,"total_commission":0,)"
                    R"("by_distance":{"2":5,"1":0}})")},
        RoundTrip{"KeyNotInteger", R"({"by_distance":{"one":1}})", {}, Failure::format},
        RoundTrip{"ValueText", R"({"by_distance":{"1":"1"}})", {}, Failure::decode},
        RoundTrip{
            "EarnedOutOfRange", R"({"total_earned":18446744073709551615})", {}, Failure::decode}),
    caseName);

struct WalletCase {
    std::string name;
    std::string input;
    std::int64_t clearing = 0, available = 0;
    bool hasNext = false;
    bool fails = false;
};

class WalletRecord : public ::testing::TestWithParam<WalletCase> {};

TEST_P(WalletRecord, DefaultsFromOtherMembers) {
    const auto& c = GetParam();
    Json input = Json::parse(R"({"id":"w1","balance":1000,"currency":"AUD","status":"ok"})");
    input.update(Json::parse(c.input));
    for (auto it = input.begin(); it != input.end();) {
        it = it->is_string() && *it == "<drop>" ? input.erase(it) : std::next(it);
    }
    if (c.fails) {
        EXPECT_EQ(failureOf([&] { Wallet::fromJson(input); }), Failure::decode);
        return;
    }
    const auto wallet = Wallet::fromJson(input);
    EXPECT_EQ(wallet.clearingBalance, c.clearing);
    EXPECT_EQ(wallet.availableBalance, c.available);
    EXPECT_EQ(wallet.nextAvailableAt.has_value(), c.hasNext);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalletRecord,
    ::testing::Values(
        WalletCase{"Plain", "{}", 0, 1000},
        // Without the service's available figure, what clears is not available.
        WalletCase{"Held", R"({"held_balance":300})", 300, 700},
        WalletCase{"ClearingAboveBalance", R"({"clearing_balance":1500})", 1500, 0},
        WalletCase{"AvailableZero", R"({"clearing_balance":5,"available_balance":0})", 5, 0},
        WalletCase{"Clearing", R"({"clearing_balance":5,"held_balance":300,"available_balance":7})",
                   5, 7},
        WalletCase{"NextAvailable", R"({"next_available_at":"2025-01-01T00:00:00"})", 0, 1000,
                   true},
        WalletCase{"NextUnreadable", R"({"next_available_at":"soon"})", 0, 1000, false},
        WalletCase{"NoCurrency", R"({"currency":"<drop>"})", 0, 0, false, true},
        WalletCase{"NullId", R"({"id":null})", 0, 0, false, true},
        WalletCase{"BalanceText", R"({"balance":"5"})", 0, 0, false, true},
        // Money beyond any real amount fails the decode before any arithmetic on it.
        WalletCase{"BalancesOutOfRange",
                   R"({"balance":9223372036854775807,"clearing_balance":-9223372036854775807})", 0,
                   0, false, true},
        WalletCase{"ClearingOutOfRange", R"({"clearing_balance":-9223372036854775808})", 0, 0,
                   false, true},
        WalletCase{"LargestBalance",
                   R"({"balance":1000000000000000,"clearing_balance":-1000000000000000})",
                   -1000000000000000, 2000000000000000}),
    [](const auto& info) { return info.param.name; });

TEST(WalletTransactionsRecord, RequiresTheWalletMembers) {
    const auto ok = WalletTransactions::fromJson(Json::parse(
        R"({"transactions":[{"amount":5,"kind":"in"}],"wallet_id":"w","balance":5,"currency":"AUD"})"));
    ASSERT_EQ(ok.transactions.size(), 1u);
    EXPECT_EQ(ok.transactions[0].dump(), R"({"amount":5,"kind":"in"})");
    EXPECT_THROW(WalletTransactions::fromJson(Json::parse(R"({"wallet_id":"w","balance":5})")),
                 corvalin::backend::AppException);
    EXPECT_THROW(WalletTransactions::fromJson(Json::parse(
                     R"({"transactions":[1],"wallet_id":"w","balance":5,"currency":"A"})")),
                 corvalin::backend::AppException);
}

TEST(RequestBodies, ReferralAndWalletWriteInOrder) {
    EXPECT_EQ(DownlineRequest{}.toJson().dump(), "{}");
    EXPECT_EQ(DownlineRequest{3}.toJson().dump(), R"({"depth":3})");
    EXPECT_EQ(
        (WithdrawalRequest{"Ann", "123", std::nullopt, "Sydney", "2000", "AUD"}.toJson().dump()),
        R"({"name":"Ann","account":"123","address":null,"city":"Sydney","post":"2000","target_currency":"AUD"})");
}

} // namespace
