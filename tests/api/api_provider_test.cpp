// The provider frame, membership and configuration supply, servers, zones, catalog and rules,
// against a scripted service in virtual time.
#include "service_fixture.h"

#include "backend/cache_store.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

using namespace corvalin;
using namespace corvalin::api;
using namespace api_tests;

namespace {

const std::string kConfig = "eyJvdXRib3VuZHMiOltdfQ=="; // the service's base64 text

Json membershipData(bool overQuota, std::string expiredAt = "2030-01-01T00:00:00Z") {
    return Json{{"id", "m1"},
                {"status", "active"},
                {"expired_at", std::move(expiredAt)},
                {"paid", true},
                {"usage", Json{{"month_bytes", 1999999999},
                               {"cap_bytes", 50000000000},
                               {"show_warning", false},
                               {"over_quota", overQuota},
                               {"allowed_countries", Json::array({"SG"})},
                               {"resets_at", "2026-02-01T00:00:00Z"}}}};
}

class ApiProviderTest : public ::testing::Test, public ServiceFixture {
protected:
    void SetUp() override {
        routes["POST /member"] = [] { return ok(Json{{"config", kConfig}}); };
    }

    // A provider bound to a cache store over a preferences file in the scratch folder.
    ApiProvider& boundProvider() {
        store = std::make_unique<backend::CacheStore>(*preferences, secrets, client, timers);
        backend_test::settle();
        provider.bindCacheStore(store.get());
        return provider;
    }
    int countChanges(const std::function<void()>& action) {
        return api_tests::countChanges(provider, action);
    }

    testing_support::TempDir dir;
    std::filesystem::path file = std::filesystem::path(dir.path()) / "preferences.json";
    std::unique_ptr<platform::PreferencesStore> preferences =
        std::make_unique<platform::PreferencesStore>(file);
    platform::SecretProtector secrets{std::make_shared<FixedKey>()};
    std::unique_ptr<backend::CacheStore> store;
    StandInTunnelControl tunnel;
    // Signed in before the provider exists, so it holds the session's user map.
    bool signedIn = (session.signIn("token-1"), true);
    ApiProvider provider{session, services};
};

TEST_F(ApiProviderTest, TakesTheRestoredUserAtConstruction) {
    session.user = std::make_shared<Json>(Json{{"id", 3}, {"balance", 250}});
    ApiProvider restored(session, services);
    EXPECT_EQ(restored.user(), session.user) << "the very map the session holds";
    EXPECT_EQ(restored.walletBalance(), 250);
    EXPECT_EQ(restored.accountKey(), "3");
    EXPECT_EQ(restored.deviceLimit(), 10);

    session.tokenValue.reset();
    ApiProvider signedOut(session, services);
    EXPECT_EQ(signedOut.user(), nullptr);
    EXPECT_EQ(signedOut.walletBalance(), 0);
}

TEST_F(ApiProviderTest, EachStreamValueNotifiesOnce) {
    session.userStream.add(std::make_shared<Json>(Json{{"id", 1}, {"balance", 40}}));
    backend_test::settle();
    EXPECT_EQ(provider.walletBalance(), 40);
    const int changes = countChanges([&] {
        session.userStream.add(nullptr);
        session.deviceStream.add(Json::array({Json{{"id", "d1"}}}));
        services.orderListChanges().add(Json::array());
        backend_test::settle();
    });
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(provider.user(), nullptr);
    EXPECT_EQ(provider.walletBalance(), 40) << "none leaves the balance alone";
    EXPECT_EQ(provider.devices().size(), 1u);
}

TEST_F(ApiProviderTest, RefreshMembershipNotifiesAtStartAndEndWithItsBusyFlag) {
    routes["GET /member"] = [] { return ok(membershipData(false)); };
    std::vector<bool> loading;
    QObject::connect(&provider, &ApiProvider::changed,
                     [&] { loading.push_back(provider.membershipLoading()); });
    ASSERT_TRUE(runVoid(provider.refreshMembership()));
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_EQ((*provider.membership())["status"], "active");
    EXPECT_EQ(provider.trafficUsedGb(), 1);
    EXPECT_EQ(provider.trafficCapGb(), 50);
    EXPECT_EQ((*session.user)["is_membership"], true);
    EXPECT_FALSE(provider.isLoading()) << "the membership has its own flag";
}

TEST_F(ApiProviderTest, FailedMembershipRequestMakesTheUserANonMember) {
    routes["GET /member"] = [] { return ok(membershipData(false)); };
    runVoid(provider.refreshMembership());
    routes["GET /member"] = [] { return envelope(500, "down", nullptr); };
    runVoid(provider.refreshMembership());
    EXPECT_FALSE(provider.membership());
    EXPECT_EQ((*session.user)["is_membership"], false);
    EXPECT_EQ((*session.user)["expired_at"], "");
}

TEST_F(ApiProviderTest, SignedOutAuthenticatedLoadDoesNothing) {
    session.tokenValue.reset();
    EXPECT_EQ(countChanges([&] { runVoid(provider.loadAuthenticatedData()); }), 0);
    EXPECT_TRUE(asked.empty());
}

TEST_F(ApiProviderTest, AuthenticatedLoadReusesTheFreshBonusList) {
    routes["GET /member"] = [] { return ok(membershipData(false)); };
    routes["GET /bonus"] = [] { return ok(Json::array({Json{{"name", "welcome_bonus"}}})); };
    runVoid(provider.loadAuthenticatedData());
    EXPECT_EQ(count("GET /bonus"), 1) << "no second bonus request";
    EXPECT_EQ(provider.bonuses()[0]["name"], "welcome_bonus");
    EXPECT_TRUE(provider.bonusesInitialized());
    EXPECT_EQ((*provider.membership())["status"], "active");
}

TEST_F(ApiProviderTest, StoredConfigurationIsFreshForExactlyOneDay) {
    boundProvider();
    runVoid(provider.storeTunnelConfig("stored-config"));
    timers.setWall(timers.wallNow() + 24h);
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), "stored-config");
    EXPECT_EQ(count("POST /member"), 0);

    timers.setWall(timers.wallNow() + 1s);
    routes["POST /member"] = [] { return envelope(503, "down", nullptr); };
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), "stored-config")
        << "a failed fetch falls back to the stale text";
    EXPECT_EQ(count("POST /member"), 1);

    routes["POST /member"] = [] { return ok(Json{{"config", kConfig}}); };
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), kConfig);
    EXPECT_EQ((*session.user)["encoded_config"], kConfig);
}

// A save time from the file that lies before any the clock can hold (a damaged file) makes the
// stored configuration stale; nothing wraps around.
TEST_F(ApiProviderTest, AStoredSaveTimeFarInThePastIsStale) {
    boundProvider();
    runVoid(provider.storeTunnelConfig("stored-config"));
    preferences->setInt(backend::prefs::kEncodedConfigSavedAt,
                        std::numeric_limits<std::int64_t>::min());
    boundProvider(); // a cache store that reads the file again
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), kConfig);
    EXPECT_EQ(count("POST /member"), 1);
}

TEST_F(ApiProviderTest, OverQuotaWhileRunningRefreshesOnceTheTunnelStops) {
    boundProvider();
    provider.setTunnelControl(&tunnel);
    runVoid(provider.storeTunnelConfig("stored-config"));
    tunnel.setStatus("STARTED");
    routes["GET /member"] = [] { return ok(membershipData(true)); };
    runVoid(provider.refreshMembership());
    EXPECT_TRUE(provider.pendingConfigRefresh());
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), "stored-config");
    EXPECT_EQ(count("POST /member"), 0);

    tunnel.setStatus("STOPPED");
    EXPECT_EQ(run(provider.getTunnelConfig())->value(), kConfig);
    EXPECT_FALSE(provider.pendingConfigRefresh());
    run(provider.getTunnelConfig());
    EXPECT_EQ(count("POST /member"), 1);
}

TEST_F(ApiProviderTest, OverQuotaWhileStoppedRefreshesExactlyOnce) {
    boundProvider();
    provider.setTunnelControl(&tunnel);
    routes["GET /member"] = [] { return ok(membershipData(true)); };
    runVoid(provider.refreshMembership());
    backend_test::settle();
    EXPECT_EQ(count("POST /member"), 1);
    runVoid(provider.refreshMembership());
    backend_test::settle();
    EXPECT_EQ(count("POST /member"), 1) << "still over quota: no new turn";
    EXPECT_FALSE(provider.pendingConfigRefresh());
}

TEST_F(ApiProviderTest, CachedConfigurationNeverReachesThePreferencesFileInClear) {
    boundProvider();
    run(provider.refreshTunnelConfig());
    ASSERT_EQ(store->encodedConfig(), kConfig);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty());
    EXPECT_EQ(text.str().find(kConfig), std::string::npos);
    EXPECT_EQ(text.str().find("eyJvdXRib3VuZHMi"), std::string::npos);
}

TEST_F(ApiProviderTest, CountryRestrictionFollowsTheQuota) {
    provider.applyMembership(membershipData(true));
    EXPECT_FALSE(provider.isCountryRestricted("SG"));
    EXPECT_TRUE(provider.isCountryRestricted("sg"));
    EXPECT_FALSE(provider.isCountryRestricted(""));
    Json open = membershipData(true);
    open["usage"]["allowed_countries"] = Json::array();
    provider.applyMembership(open);
    EXPECT_FALSE(provider.isCountryRestricted("JP"));
}

TEST_F(ApiProviderTest, ZoneChoiceStripsTheAutoSuffixAndFallsBackWhenBlocked) {
    boundProvider();
    EXPECT_EQ(provider.selectedCountry(), "Auto");
    provider.selectZone("JP_Auto");
    EXPECT_EQ(provider.selectedCountry(), "JP");
    EXPECT_FALSE(provider.autoZoneSelected());
    EXPECT_EQ(store->selectedZone(), "JP");

    provider.applyMembership(membershipData(true));
    provider.selectZone("JP");
    EXPECT_TRUE(provider.autoZoneSelected());
    EXPECT_EQ(provider.selectedCountry(), "Auto");
    EXPECT_FALSE(store->selectedZone());
}

TEST_F(ApiProviderTest, MembershipTextsAroundTheEnd) {
    const auto start = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
    timers.setWall(start);
    const auto end = start + 90min;
    provider.applyMembership(membershipData(false, "2026-01-01T01:30:00Z"));
    EnglishRemainingTimeMessages messages;
    EXPECT_FALSE(provider.isMembershipExpired());
    EXPECT_EQ(provider.membershipRemainingText(messages), "1h remaining");
    timers.setWall(end - 1s);
    EXPECT_FALSE(provider.isMembershipExpired());
    EXPECT_EQ(provider.membershipRemainingText(messages), "0m remaining");
    timers.setWall(end + 1s);
    EXPECT_TRUE(provider.isMembershipExpired());
}

// A lifetime membership ends after the clock's last nanosecond (2262): it stays unexpired, and
// an end before the clock's first one (1677) has passed.
TEST_F(ApiProviderTest, EndsBeyondTheClocksYearsKeepTheirOrder) {
    timers.setWall(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
    for (const char* end : {"2999-01-01T00:00:00", "9999-12-31T23:59:59Z"}) {
        provider.applyMembership(membershipData(true, end));
        EXPECT_FALSE(provider.isMembershipExpired()) << end;
    }
    provider.applyMembership(membershipData(true, "1600-01-01T00:00:00Z"));
    EXPECT_TRUE(provider.isMembershipExpired());
}

TEST_F(ApiProviderTest, TiersFollowTheDefaultRatesUpToFive) {
    const Json three = buildReferralTiers({0.2, 0.1, 0.05}, {1, 5, 10, 20, 50}, {0, 1000.7});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2]["name"], "Gold");
    EXPECT_EQ(three[1]["direct_commission"], 20);
    EXPECT_EQ(three[1]["indirect_commission"], Json::array({10, 5}));
    EXPECT_EQ(three[1]["threshold"], (Json{{"member", 5}, {"commission", 1000}}));
    EXPECT_EQ(three[2]["threshold"]["commission"], 0);
    EXPECT_EQ(buildReferralTiers({0.3, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1}, {}, {}).size(), 5u);
}

TEST_F(ApiProviderTest, ReferralRulesNameTheMissingKey) {
    routes["GET /public/rule"] = [] {
        return ok(Json{{"rule", Json{{"default_commission_rates", Json::array({0.125})}}}});
    };
    runVoid(provider.loadReferralRules());
    EXPECT_EQ(provider.lastError(), "API missing: referral_requirements");
    EXPECT_TRUE(provider.referralTiers().empty());
    EXPECT_EQ(count("GET /commission"), 1) << "the statistics are still loaded";
}

TEST_F(ApiProviderTest, ReferralRulesFillTiersPayoutAndOffset) {
    routes["GET /public/rule"] = [] {
        return ok(Json{{"rule", Json{{"default_commission_rates", Json::array({0.125, 0.05})},
                                     {"referral_requirements", Json::array({0, 3})},
                                     {"revenue_requirements", Json::array({0, 500})},
                                     {"server_count_per_region_offset", 12.9}}}});
    };
    boundProvider();
    runVoid(provider.loadReferralRules());
    EXPECT_EQ(provider.referralTierCount(), 2);
    EXPECT_EQ(provider.commissionRatePercent(), 13);
    EXPECT_EQ(provider.serverCountOffset(), 12);
    EXPECT_EQ(provider.serviceRules()["min_withdraw_config"], 50000);
    EXPECT_EQ(provider.serviceRules()["supported_currencies"], Json::array({"HKD", "AUD", "CNY"}));
    ASSERT_TRUE(store->referralRules());
    EXPECT_EQ((*store->referralRules())["server_count_offset"], 12);
}

TEST_F(ApiProviderTest, CatalogLoadsOncePerFiveMinutesUnlessForced) {
    routes["POST /public/product"] = [] { return ok(Json::array()); };
    routes["GET /bonus"] = [] { return ok(Json::array()); };
    runVoid(provider.loadCatalog());
    runVoid(provider.loadCatalog());
    EXPECT_EQ(count("POST /public/product"), 1);
    runVoid(provider.loadCatalog(true));
    EXPECT_EQ(count("POST /public/product"), 2);
    EXPECT_EQ(count("GET /bonus"), 2);
}

TEST_F(ApiProviderTest, ServerMapsAreBuiltFromTheServiceList) {
    routes["GET /public/server"] = [] {
        return ok(Json{
            {"servers",
             Json::array({Json{
                 {"zone", "JP1"}, {"city", "Tokyo"}, {"country", "JP"}, {"premium", true}}})}});
    };
    EXPECT_EQ(countChanges([&] { runVoid(provider.loadServers()); }), 2);
    ASSERT_EQ(provider.servers().size(), 1u);
    EXPECT_EQ(provider.servers()[0], (Json{{"id", "JP1"},
                                           {"country", "JP"},
                                           {"city", "Tokyo"},
                                           {"zone", "JP1"},
                                           {"addr", ""},
                                           {"premium", true},
                                           {"name", "Tokyo, JP"}}));
}

TEST_F(ApiProviderTest, BusyWrapperTurnsThrowsAndTimeOutsIntoFailures) {
    auto throwing = []() -> QCoro::Task<int> {
        throw std::runtime_error("bad thing");
        co_return 1;
    };
    auto result =
        *run(provider.runApiCallWithBusyFlag<int>(throwing(), {}, BusySetter::ordinary, false));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "bad thing");
    EXPECT_FALSE(provider.isLoading());

    auto slow = [](platform::Timers& t) -> QCoro::Task<int> {
        co_await platform::sleepFor(t, 31s);
        co_return 1;
    };
    result =
        *run(provider.runApiCallWithBusyFlag<int>(slow(timers), {}, BusySetter::ordinary, false));
    EXPECT_EQ(result.error, "Request timed out. Please try again.");
    EXPECT_FALSE(provider.isLoading());
    timers.advance(2s); // the call itself goes on in the background and ends later
    backend_test::settle();
}

} // namespace
