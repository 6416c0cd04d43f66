#include "backend/api_client.h"
#include "backend/cache_store.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/preference_keys.h"
#include "fake_transport.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"
#include "test_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace backend_test {
namespace {

using corvalin::Json;
using namespace corvalin::backend;
using namespace std::chrono_literals;
namespace keys = corvalin::backend::prefs;
using corvalin::platform::PreferencesStore;
using corvalin::platform::SecretKey;
using corvalin::platform::SecretProtector;

class FixedKey final : public corvalin::platform::SecretKeySource {
public:
    std::optional<SecretKey> obtainKey() override { return SecretKey{}; }
};

class CacheStoreTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::filesystem::path file = std::filesystem::path(dir.path()) / "preferences.json";
    corvalin::platform::ManualTimers timers;
    FakeService service{timers};
    HttpClientPool pool{service.factory()};
    ApiClient client{std::make_shared<FixedEndpointSource>("https://api.test/v1"), pool, timers,
                     std::nullopt};
    SecretProtector secrets{std::make_shared<FixedKey>()};
    std::unique_ptr<PreferencesStore> preferences = std::make_unique<PreferencesStore>(file);
    std::string platformLocale = "en_US";

    std::unique_ptr<CacheStore> open() {
        preferences = std::make_unique<PreferencesStore>(file);
        CacheStoreEnvironment environment;
        environment.appVersion = [] { return std::string("2.3.4"); };
        environment.platformLocaleTag = [this] { return platformLocale; };
        auto store =
            std::make_unique<CacheStore>(*preferences, secrets, client, timers, environment);
        EXPECT_FALSE(store->isReady());
        settle();
        EXPECT_TRUE(store->isReady());
        return store;
    }
};

TEST_F(CacheStoreTest, EmptyStoreStartsWithDefaults) {
    client.setRouteModeGlobal(true);
    auto store = open();
    EXPECT_EQ(store->themeMode(), ThemeMode::system);
    EXPECT_FALSE(store->appLanguage());
    EXPECT_EQ(store->currentLocaleTag(), "en_US");
    EXPECT_FALSE(store->routeModeGlobal());
    EXPECT_FALSE(client.routeModeGlobal()) << "copied into the client in every case";
    EXPECT_FALSE(store->showServiceLogs());
    EXPECT_TRUE(store->isMembershipExpired());
    EXPECT_EQ(store->appVersionLabel(), "v2.3.4");
    EXPECT_EQ(store->deviceInfo(), CacheStore::unknownDevice());
    EXPECT_TRUE(runVoidTaskNow(store->ready()));
}

struct ReadCase {
    const char* name;
    std::function<void(PreferencesStore&)> stored;
    std::function<bool(const CacheStore&)> expectation;
};

class DefensiveReads : public CacheStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(DefensiveReads, TreatWhatCannotBeReadAsAbsent) {
    GetParam().stored(*preferences);
    auto store = open();
    EXPECT_TRUE(GetParam().expectation(*store));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefensiveReads,
    ::testing::Values(
        ReadCase{"ProductsAsObject", [](auto& p) { p.setString(keys::kCachedProducts, "{}"); },
                 [](const auto& s) { return !s.products(); }},
        ReadCase{"ServerListWithANumber",
                 [](auto& p) { p.setString(keys::kServerList, R"([{"a":1},2])"); },
                 [](const auto& s) { return !s.serverList(); }},
        ReadCase{"ServerListOk", [](auto& p) { p.setString(keys::kServerList, R"([{"a":1}])"); },
                 [](const auto& s) { return s.serverList() == Json::parse(R"([{"a":1}])"); }},
        ReadCase{"MembershipAsList", [](auto& p) { p.setString(keys::kCachedMembership, "[]"); },
                 [](const auto& s) { return !s.membership(); }},
        ReadCase{"MembershipNotJson",
                 [](auto& p) { p.setString(keys::kCachedMembership, "{oops"); },
                 [](const auto& s) { return !s.membership(); }},
        ReadCase{"MembershipAsNumber", [](auto& p) { p.setInt(keys::kCachedMembership, 3); },
                 [](const auto& s) { return !s.membership(); }},
        ReadCase{"RouteModeAsText", [](auto& p) { p.setString(keys::kRouteModeGlobal, "true"); },
                 [](const auto& s) { return !s.routeModeGlobal(); }},
        ReadCase{"ThemeWithoutPreference",
                 [](auto& p) { p.setString(keys::kThemeMode, "ThemeMode.dark"); },
                 [](const auto& s) { return s.themeMode() == ThemeMode::system; }},
        ReadCase{"ThemeWithPreference",
                 [](auto& p) {
                     p.setString(keys::kThemeMode, "ThemeMode.dark");
                     p.setBool(keys::kHasThemePreference, true);
                 },
                 [](const auto& s) { return s.themeMode() == ThemeMode::dark; }},
        ReadCase{"ThemeAnyTextWithLight",
                 [](auto& p) {
                     p.setString(keys::kThemeMode, "my-light-theme");
                     p.setBool(keys::kHasThemePreference, true);
                 },
                 [](const auto& s) { return s.themeMode() == ThemeMode::light; }},
        ReadCase{"EmptyZone", [](auto& p) { p.setString(keys::kSelectedZone, ""); },
                 [](const auto& s) { return !s.selectedZone(); }},
        ReadCase{"SeenTimesAsList",
                 [](auto& p) { p.setString(keys::kSupportTicketLastSeen, "[]"); },
                 [](const auto& s) { return s.ticketSeenTimes().empty(); }},
        ReadCase{"TamperedConfig",
                 [](auto& p) {
                     p.setString(keys::kEncodedConfig, "cvsec1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
                 },
                 [](const auto& s) { return !s.encodedConfig(); }},
        ReadCase{
            "LanguageTag", [](auto& p) { p.setString(keys::kAppLanguage, "zh_SG"); },
            [](const auto& s) {
                return s.appLanguage() == LocaleId{"zh", "SG"} && s.currentLocaleTag() == "zh_SG";
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CacheStoreTest, ThemeWritesOnlyOnChange) {
    auto store = open();
    store->setThemeMode(ThemeMode::system);
    EXPECT_FALSE(store->hasThemePreference());
    EXPECT_FALSE(preferences->contains(keys::kThemeMode));
    store->toggleTheme();
    EXPECT_EQ(preferences->getString(keys::kThemeMode), "ThemeMode.dark");
    EXPECT_EQ(preferences->getBool(keys::kHasThemePreference), true);
    EXPECT_TRUE(store->isDarkMode(false));
    store->toggleTheme();
    EXPECT_EQ(store->themeMode(), ThemeMode::light);
}

TEST_F(CacheStoreTest, LanguageTags) {
    auto store = open();
    store->setAppLanguage("zh_SG");
    EXPECT_EQ(preferences->getString(keys::kAppLanguage), "zh_SG");
    store->setAppLanguage("fil");
    EXPECT_EQ(store->appLanguage(), (LocaleId{"fil", std::nullopt}));
    store->setAppLanguage("iw");
    EXPECT_EQ(store->currentLocaleTag(), "he");
    store->setAppLanguage("pt_BR");
    EXPECT_EQ(store->currentLocaleTag(), "pt_BR");
    store->setAppLanguage(std::nullopt);
    EXPECT_FALSE(preferences->contains(keys::kAppLanguage));
    platformLocale = "in_BU";
    EXPECT_EQ(store->currentLocaleTag(), "id_MM");
}

TEST_F(CacheStoreTest, RouteModeReachesTheClientAndTheFile) {
    auto store = open();
    store->setRouteModeGlobal(true);
    EXPECT_TRUE(client.routeModeGlobal());
    EXPECT_EQ(preferences->getBool(keys::kRouteModeGlobal), true);
}

TEST_F(CacheStoreTest, MembershipExpiry) {
    timers.setWall(std::chrono::sys_days{std::chrono::year{2026} / 6 / 1});
    auto store = open();
    store->saveMembership(Json{{"plan", "a"}, {"expired_at", "2026-07-01T00:00:00Z"}});
    EXPECT_FALSE(store->isMembershipExpired());
    store->saveMembership(Json{{"plan", "b"}});
    EXPECT_EQ(store->membershipExpiry(), "2026-07-01T00:00:00Z") << "kept without expired_at";
    EXPECT_EQ(preferences->getString(keys::kMembershipExpiredAt), "2026-07-01T00:00:00Z");
    store->saveMembership(Json{{"expired_at", "2026-05-01 10:00:00.123456+02:00"}});
    EXPECT_TRUE(store->isMembershipExpired());
    store->saveMembership(Json{{"expired_at", "next tuesday"}});
    EXPECT_TRUE(store->isMembershipExpired());
    // Beyond the clock's nanoseconds (2262) an end stays in the future; before them, past.
    for (const char* lifetime : {"2999-01-01T00:00:00", "9999-12-31T23:59:59Z"}) {
        store->saveMembership(Json{{"expired_at", lifetime}});
        EXPECT_FALSE(store->isMembershipExpired()) << lifetime;
    }
    store->saveMembership(Json{{"expired_at", "1000-01-01T00:00:00Z"}});
    EXPECT_TRUE(store->isMembershipExpired());
    store->clearMembership();
    EXPECT_FALSE(preferences->contains(keys::kCachedMembership));
    EXPECT_FALSE(store->hasCachedMembership());
}

TEST_F(CacheStoreTest, EncodedConfigIsStoredProtectedWithItsSaveTime) {
    auto store = open();
    store->saveEncodedConfig("Y29uZmln");
    const auto first = store->encodedConfigSavedAt();
    timers.advance(5s);
    store->saveEncodedConfig("Y29uZmln");
    EXPECT_EQ(store->encodedConfigSavedAt(), first);
    timers.advance(5s);
    store->saveEncodedConfig("bmV3");
    EXPECT_GT(*store->encodedConfigSavedAt(), *first);
    const auto onDisk = preferences->getString(keys::kEncodedConfig);
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(SecretProtector::isProtectedForm(*onDisk));
    EXPECT_EQ(onDisk->find("bmV3"), std::string::npos);
    store.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->encodedConfig(), "bmV3");
    EXPECT_EQ(reopened->encodedConfigSavedAt(), first.value() + 10s);
}

TEST_F(CacheStoreTest, SaveTimesBeyondTheClocksYearsReadBackUnchanged) {
    using namespace std::chrono;
    for (const auto saved : {sys_days{year{2999} / 1 / 1}, sys_days{year{1000} / 1 / 1}}) {
        const std::int64_t ms = duration_cast<milliseconds>(saved.time_since_epoch()).count();
        preferences->setInt(keys::kEncodedConfigSavedAt, ms);
        auto store = open();
        ASSERT_TRUE(store->encodedConfigSavedAt());
        EXPECT_EQ(store->encodedConfigSavedAt()->time_since_epoch().count(), ms);
    }
}

TEST_F(CacheStoreTest, TicketSeenTimesOnlyMoveForward) {
    auto store = open();
    store->markTicketSeen("7", "2026-01-02T00:00:00");
    store->markTicketSeen("7", "2026-01-01T00:00:00");
    EXPECT_EQ(store->ticketSeenTimes().at("7"), "2026-01-02T00:00:00");
    store->markTicketSeen("7", "garbage");
    store->markTicketSeen("", "2026-01-03T00:00:00");
    EXPECT_EQ(store->ticketSeenTimes().size(), 1u);
    preferences->setString(keys::kSupportTicketLastSeen, R"({"8":"not a time"})");
    auto reopened = open();
    reopened->markTicketSeen("8", "2020-01-01T00:00:00Z");
    EXPECT_EQ(reopened->ticketSeenTimes().at("8"), "2020-01-01T00:00:00Z");
}

TEST_F(CacheStoreTest, FiveQuickTapsRevealTheServiceLog) {
    auto store = open();
    for (int i = 0; i < 4; ++i)
        store->registerServiceLogTap();
    timers.advance(2100ms);
    store->registerServiceLogTap();
    EXPECT_EQ(store->serviceLogTapCount(), 1);
    EXPECT_FALSE(store->showServiceLogs());
    for (int i = 0; i < 4; ++i) {
        timers.advance(1900ms);
        store->registerServiceLogTap();
    }
    EXPECT_TRUE(store->showServiceLogs());
    EXPECT_EQ(preferences->getBool(keys::kShowServiceLogs), true);
    timers.advance(10s);
    EXPECT_EQ(store->serviceLogTapCount(), 5);
}

TEST_F(CacheStoreTest, LegalDocuments) {
    auto store = open();
    EXPECT_FALSE(store->saveLegalDocuments(Json::array()));
    EXPECT_FALSE(store->saveLegalDocuments(
        Json::parse(R"([{"user_agreement":"a","privacy_policy":"  "}])")));
    EXPECT_FALSE(store->loadLegalDocuments());
    const Json docs = Json::parse(R"([{"user_agreement":"a","privacy_policy":"b","hash":" h1 "}])");
    EXPECT_TRUE(store->saveLegalDocuments(docs));
    EXPECT_EQ(store->loadLegalDocuments(), docs);
    EXPECT_EQ(preferences->getString(keys::kLegalDocumentsHash), "h1");
    EXPECT_TRUE(preferences->getInt(keys::kLegalDocumentsSyncedAt));
}

// The next account on this computer sees nothing of the previous one, its referral figures
// and ticket seen times included; the settings stay.
TEST_F(CacheStoreTest, ClearUserDataKeepsOnlyTheSettings) {
    auto store = open();
    store->saveEncodedConfig("Y29uZmln");
    store->saveMembership(Json{{"expired_at", "2030-01-01T00:00:00Z"}});
    store->saveProducts(Json::array({Json::object()}));
    store->saveReferralStats(Json{{"n", 1}});
    store->saveDownline(Json{{"members", 2}});
    store->saveCommissionStats(Json{{"total", 3}});
    store->saveCommissionHistory(Json::array({Json{{"id", 4}}}));
    store->saveReferralRules(Json{{"r", 1}});
    store->markTicketSeen("1", "2026-01-01T00:00:00Z");
    store->setThemeMode(ThemeMode::dark);
    preferences->setBool(keys::kHasPurchasedProduct, true);
    const int writesBefore = preferences->writeCount();
    store->clearUserData();
    EXPECT_EQ(preferences->writeCount(), writesBefore + 1) << "a sign-out is one write";
    for (const char* gone :
         {keys::kEncodedConfig, keys::kEncodedConfigSavedAt, keys::kCachedMembership,
          keys::kMembershipExpiredAt, keys::kCachedProducts, keys::kCachedReferralRules,
          keys::kHasPurchasedProduct, keys::kCachedReferralStats, keys::kCachedDownlineData,
          keys::kCachedCommissionStats, keys::kCachedCommissionHistory,
          keys::kSupportTicketLastSeen}) {
        EXPECT_FALSE(preferences->contains(gone)) << gone;
    }
    EXPECT_TRUE(preferences->contains(keys::kThemeMode));
    EXPECT_FALSE(store->encodedConfig());
    EXPECT_FALSE(store->referralStats() || store->downline() || store->commissionStats() ||
                 store->commissionHistory());
    EXPECT_TRUE(store->ticketSeenTimes().empty());
}

// A screen repaints only for what it shows: each change reaches its own part's signal alone.
TEST_F(CacheStoreTest, EachPartSignalsOnlyItsOwnChanges) {
    auto store = open();
    std::vector<std::string> heard;
    auto listen = [&](auto* sender, auto signal, const char* name) {
        QObject::connect(sender, signal, [&heard, name] { heard.push_back(name); });
    };
    auto& data = store->serviceData();
    listen(&store->settings(), &AppSettingsCache::changed, "settings");
    listen(&data, &ServiceDataCache::connectionChanged, "connection");
    listen(&data, &ServiceDataCache::membershipChanged, "membership");
    listen(&data, &ServiceDataCache::shopChanged, "shop");
    listen(&data, &ServiceDataCache::supportChanged, "support");
    listen(&data, &ServiceDataCache::referralChanged, "referral");
    int any = 0;
    QObject::connect(store.get(), &CacheStore::changed, [&] { ++any; });

    const std::pair<std::function<void()>, std::vector<std::string>> cases[] = {
        {[&] { store->setThemeMode(ThemeMode::dark); }, {"settings"}},
        {[&] { store->setAppLanguage("de"); }, {"settings"}},
        {[&] { store->setRouteModeGlobal(true); }, {"settings"}},
        {[&] { store->saveServerList(Json::array()); }, {"connection"}},
        {[&] { store->setSelectedZone("eu"); }, {"connection"}},
        {[&] { store->saveMembership(Json::object()); }, {"membership"}},
        {[&] { store->saveProducts(Json::array()); }, {"shop"}},
        {[&] { store->markTicketSeen("1", "2026-01-01T00:00:00Z"); }, {"support"}},
        {[&] { store->saveDownline(Json::object()); }, {"referral"}},
    };
    for (const auto& [change, expected] : cases) {
        heard.clear();
        any = 0;
        change();
        EXPECT_EQ(heard, expected) << expected.front();
        EXPECT_EQ(any, 1) << expected.front();
    }
    heard.clear();
    any = 0;
    store->clearUserData();
    EXPECT_EQ(any, 1) << "a sign-out is one change for whoever shows everything";
}

TEST(PreferenceKeys, NoticePopupKeyPerAccount) {
    EXPECT_EQ(keys::noticePopupSeenIdsKey(std::nullopt),
              "orvendel.corvalin.v1.notice_popup_seen_ids");
    EXPECT_EQ(keys::noticePopupSeenIdsKey("u-42"),
              "orvendel.corvalin.v1.notice_popup_seen_ids.u-42");
    EXPECT_EQ(std::string(keys::kRouteModeGlobal), "orvendel.corvalin.v1.route_mode_global");
    EXPECT_EQ(keys::rulesetEtagKey("geoip.srs"), "ruleset_etag_geoip.srs");
}

} // namespace
} // namespace backend_test
