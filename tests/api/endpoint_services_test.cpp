// The endpoint-service layer against a scripted service in virtual time: the result-map paths
// of a cached kind (fresh, cached, rate limited with and without a copy, no token, thrown),
// the shared stamp, the account change, the authenticated-data load and the plain forms.
#include "service_fixture.h"

#include <gtest/gtest.h>

using namespace corvalin;
using namespace corvalin::api;
using namespace api_tests;

namespace {

// A whole affiliate record, since decoding fails when a required member such as "code" is missing.
// That member is the affiliate's own code and has nothing to do with the result code of the
// answer.
const Json kAffiliate{{"id", 1},
                      {"code", "ABC"},
                      {"tier", 1},
                      {"total_count", 0},
                      {"total_commission", 0},
                      {"status", "active"},
                      {"created_at", "2026-01-01T00:00:00Z"}};
const Json kStats{
    {"total_earned", 5}, {"this_month", 1}, {"total_count", 2}, {"total_commission", 5}};

// Routes are keyed by verb and path and hold functions, so a test can replace one between two
// calls to change what the service says next.
class EndpointServicesTest : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        session.signIn("token-1");
        routes["GET /affiliate"] = [] { return ok(kAffiliate); };
        routes["GET /commission"] = [] { return ok(kStats); };
    }
    // Returns its own copy of the map, which lets a test compare an earlier answer with a later
    // one.
    ResultMap affiliate() { return *run(services.getAffiliateInfo()); }
};

TEST_F(EndpointServicesTest, CachedKindAnswersFromMemoryForFiveMinutes) {
    ResultMap first = affiliate();
    EXPECT_EQ(resultCode(first), 0);
    EXPECT_EQ(resultData(first)["code"], "ABC");

    // The age is taken from the wall clock, and the limit itself is already stale: at 299 s the
    // copy is used, at 300 s the service is asked again. The token is put back before the second
    // step because a real fetch needs one.
    timers.setWall(timers.wallNow() + 299s);
    session.tokenValue.reset(); // a lost token does not hide a fresh cached answer
    EXPECT_EQ(affiliate(), first);
    EXPECT_EQ(affiliate(), first) << "answering the cached map must not use it up";
    EXPECT_EQ(count("GET /affiliate"), 1);

    session.tokenValue = "token-1";
    timers.setWall(timers.wallNow() + 1s); // exactly 300 s: stale
    affiliate();
    EXPECT_EQ(count("GET /affiliate"), 2);
}

// The affiliate copy is six minutes old, past its limit, but the forced stats fetch renews the
// stamp both share. So a cached answer can be older than five minutes when another kind was
// fetched in between.
TEST_F(EndpointServicesTest, OneStampServesEveryKind) {
    affiliate();
    timers.setWall(timers.wallNow() + 6min);
    ASSERT_EQ(resultCode(*run(services.getCommissionStats(true))), 0);
    affiliate();
    EXPECT_EQ(count("GET /affiliate"), 1) << "the stats fetch made the older copy fresh again";
}

// One way for a fetch to fail, and the answer expected with or without an earlier copy to fall
// back on.
struct FailureCase {
    const char* name;
    bool cachedFirst;
    std::function<void(ServiceFixture&)> arrange;
    int code;
    std::string message;
    bool cachedData;
};

// The base is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CachedKindFailures : public EndpointServicesTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CachedKindFailures, AnswerAsTheLayerPromises) {
    const FailureCase& c = GetParam();
    if (c.cachedFirst) {
        affiliate();
        // Ten minutes make the copy stale. A fresh one would be returned at once and the arranged
        // failure would never be met, which is also why arrange runs after the first fetch.
        timers.setWall(timers.wallNow() + 10min);
    }
    c.arrange(*this);
    ResultMap answer = affiliate();
    EXPECT_EQ(resultCode(answer), c.code);
    EXPECT_EQ(resultMessage(answer), c.message);
    if (c.cachedData)
        EXPECT_EQ(resultData(answer)["code"], "ABC");
    else
        EXPECT_TRUE(resultData(answer).is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CachedKindFailures,
    ::testing::Values(
        FailureCase{"RateLimitedWithCopy", true,
                    [](ServiceFixture& f) {
                        // Code 7 is not the usual rate limit code; the words in the message are
                        // enough, in capitals too. The answer then has code 429 along with the old
                        // data, so a caller must not take a non-zero code to mean that there is no
                        // data.
                        f.routes["GET /affiliate"] = [] {
                            return envelope(7, "Slow down: RATE LIMIT reached", nullptr);
                        };
                    },
                    429, kRateLimitedUsingCache, true},
        FailureCase{"RateLimitedWithoutCopy", false,
                    [](ServiceFixture& f) {
                        // With no copy to offer, the service's own message is passed on as it is.
                        f.routes["GET /affiliate"] = [] {
                            return envelope(429, "Too many", nullptr);
                        };
                    },
                    429, "Too many", false},
        FailureCase{"NoToken", false, [](ServiceFixture& f) { f.session.tokenValue.reset(); }, 401,
                    "Authentication required", false},
        FailureCase{"ThrownWithCopy", true, [](ServiceFixture& f) { f.session.failSteps = true; },
                    500, "Failed to fetch affiliate info: storage exploded. Using cached data.",
                    true},
        FailureCase{"ThrownWithoutCopy", false,
                    [](ServiceFixture& f) { f.session.failSteps = true; }, 500,
                    "Failed to fetch affiliate info: storage exploded", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The clock does not move, so the second fetch can only come from the changed token. Losing the
// token altogether is different: it leaves a fresh copy usable.
TEST_F(EndpointServicesTest, SignInToAnotherAccountDropsTheCaches) {
    affiliate();
    session.tokenValue = "token-2";
    affiliate();
    EXPECT_EQ(count("GET /affiliate"), 2);
}

TEST_F(EndpointServicesTest, ConcurrentAuthenticatedLoadsSendOnePair) {
    routes["GET /member"] = [] {
        auto reply = ok(Json{{"status", "active"}, {"expired_at", "2030-01-01T00:00:00Z"}});
        // The delay keeps the first load open while the second starts, so that the second finds it
        // in progress and returns without sending anything.
        reply.delay = 200ms;
        return reply;
    };
    routes["GET /bonus"] = [] { return ok(Json::array({Json{{"name", "welcome_bonus"}}})); };
    auto first = testing_support::startTask(services.loadAuthenticatedData());
    auto second = testing_support::startTask(services.loadAuthenticatedData());
    // Lets ready work run, then jumps to the next timer, so the 200 ms pass in virtual time. The
    // limit of 50 rounds turns a load that never ends into a failed assertion and not a hang.
    for (int i = 0; i < 50 && !(first->done && second->done); ++i) {
        backend_test::settle();
        timers.advanceToNextTimer();
    }
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(resultMessage(*first->value), "Authenticated data loaded");
    EXPECT_EQ(resultMessage(*second->value), "Already loading");
    EXPECT_EQ(count("GET /member"), 1);
    EXPECT_EQ(count("GET /bonus"), 1);
    EXPECT_TRUE(services.authDataLoaded());
    EXPECT_EQ(resultMessage(*run(services.loadAuthenticatedData(true))), "Using cached auth data");
    // The service sent a bare array, but the cached part holds it under "bonuses" inside its data.
    EXPECT_EQ((*services.cachedBonusStatusPart())["data"]["bonuses"][0]["name"], "welcome_bonus");
}

TEST_F(EndpointServicesTest, RateLimitedAuthenticatedLoadKeepsTheEarlierParts) {
    routes["GET /member"] = [] { return ok(Json{{"status", "active"}}); };
    routes["GET /bonus"] = [] { return ok(Json::array()); };
    run(services.loadAuthenticatedData());
    // Ages the loaded set so that the next call goes to the service and meets the 429, whose
    // answer must still carry the earlier membership.
    timers.setWall(timers.wallNow() + 10min);
    routes["GET /member"] = [] { return envelope(429, "Too many", nullptr); };
    ResultMap answer = *run(services.loadAuthenticatedData());
    EXPECT_EQ(resultCode(answer), 429);
    EXPECT_EQ(resultData(answer)["membership"]["data"]["status"], "active");
}

TEST_F(EndpointServicesTest, RuleIsFetchedOncePerProcessAndHandsOverThePriceTables) {
    routes["GET /public/rule"] = [] {
        return ok(Json{{"rule", Json{{"display_prices", Json{{"m1", "9.99"}}}}}});
    };
    Json prices;
    // The sink is set before the first getRule, because the second call is answered without a
    // request.
    services.setPriceTablesSink([&](const Json& display, const Json&) { prices = display; });
    ResultMap first = *run(services.getRule());
    EXPECT_EQ(resultMessage(first), "Rule retrieved") << first.dump();
    EXPECT_EQ(*run(services.getRule()), first);
    EXPECT_EQ(count("GET /public/rule"), 1);
    EXPECT_EQ(prices["m1"], "9.99");
}

TEST_F(EndpointServicesTest, ServersTravelUnderTheirOwnKeyWithAStatus) {
    routes["GET /public/server"] = [] {
        return ok(Json{{"servers", Json::array({Json{{"zone", "JP1"}, {"country", "JP"}}})}});
    };
    ResultMap answer = *run(services.getServers());
    EXPECT_EQ(answer["status"], "success");
    EXPECT_EQ(answer["servers"][0]["zone"], "JP1");
    EXPECT_FALSE(answer.contains("data"));

    // The service is asked again right after a success, so server answers are not reused. Its
    // empty message is replaced by a fixed text, while code 503 is kept.
    routes["GET /public/server"] = [] { return envelope(503, "", nullptr); };
    answer = *run(services.getServers());
    EXPECT_EQ(resultCode(answer), 503);
    EXPECT_EQ(resultMessage(answer), "Failed to get servers");
    EXPECT_EQ(answer["status"], "error");
    EXPECT_TRUE(answer["servers"].is_null());
}

TEST_F(EndpointServicesTest, KeepsTheMembersTheShopReads) {
    routes["POST /public/product"] = [] {
        return ok(Json::array({Json{{"id", "p1"},
                                    {"name", "Month"},
                                    {"price", 100},
                                    {"period", 30},
                                    {"limit", 1},
                                    {"purchase_count", 0}}}));
    };
    routes["GET /member"] = [] {
        return ok(Json{{"status", "active"}, {"status_label", "Active"}});
    };
    ResultMap products = *run(services.getShopProducts());
    EXPECT_EQ(resultData(products)[0]["limit"], 1);
    // A count of zero must arrive as zero and not be dropped as if it were empty.
    EXPECT_EQ(resultData(products)[0]["purchase_count"], 0);
    ResultMap membership = *run(services.getMembershipInfo());
    EXPECT_EQ(resultData(membership)["status_label"], "Active");
}

// Claiming a bonus and loading the authenticated data say "Not authenticated", while the cached
// kinds say "Authentication required"; a caller that matches on the text has to know both.
TEST_F(EndpointServicesTest, NoTokenAnswersOfTheirOwn) {
    session.tokenValue.reset();
    ResultMap claim = *run(services.claimBonus("welcome_bonus"));
    EXPECT_EQ(resultCode(claim), 401);
    EXPECT_EQ(resultMessage(claim), "Not authenticated");
    EXPECT_EQ(claim["status"], "error");
    EXPECT_EQ(resultMessage(*run(services.loadAuthenticatedData())), "Not authenticated");
    EXPECT_TRUE(asked.empty());
}

} // namespace
