// The provider against the running stand-in: a signed-in account gets membership, quota,
// servers, products and a configuration that decodes; the stand-in's quota switch is seen
// after the next membership refresh.
#include "running_standin.h"
#include "service_fixture.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "connection/config_text.h"
#include "platform/preferences_store.h"
#include "platform/secret_protector.h"

using namespace corvalin;
using namespace corvalin::api;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

class ProviderOnStandin : public api_tests::RunningStandin {
protected:
    void signInAs(const std::string& email) {
        const std::string token = signUp(email);
        ASSERT_FALSE(token.empty());
        client().setToken(token);
        const auto profile = runTask(UserApi(client()).getProfile());
        ASSERT_EQ(profile->code, 0) << profile->message;
        session = std::make_unique<api_tests::ScriptedSession>(client(), platform::systemTimers());
        session->signIn(token, profile->data->toJson());
        services = std::make_unique<EndpointServices>(*session);
        preferences = std::make_unique<platform::PreferencesStore>(
            std::filesystem::path(dir.path()) / "preferences.json");
        store = std::make_unique<backend::CacheStore>(*preferences, secrets, client(),
                                                      platform::systemTimers());
        ASSERT_TRUE(runVoidTask(store->ready()));
        provider = std::make_unique<ApiProvider>(*session, *services);
        provider->bindCacheStore(store.get());
        provider->setTunnelControl(&tunnel);
    }

    testing_support::TempDir dir;
    platform::SecretProtector secrets{std::make_shared<api_tests::FixedKey>()};
    StandInTunnelControl tunnel;
    std::unique_ptr<api_tests::ScriptedSession> session;
    std::unique_ptr<EndpointServices> services;
    std::unique_ptr<platform::PreferencesStore> preferences;
    std::unique_ptr<backend::CacheStore> store;
    std::unique_ptr<ApiProvider> provider;
};

TEST_F(ProviderOnStandin, SignedInAccountGetsEveryField) {
    signInAs("provider-e2e@example.test");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(runVoidTask(provider->loadAuthenticatedData()));
    ASSERT_TRUE(runVoidTask(provider->loadServers()));
    ASSERT_TRUE(runVoidTask(provider->loadCatalog()));
    const auto config = runTask(provider->getTunnelConfig());

    ASSERT_TRUE(provider->membership());
    EXPECT_EQ((*provider->membership())["status"], "trial");
    EXPECT_FALSE(provider->isMembershipExpired());
    EXPECT_GT(provider->trafficCapGb(), 0);
    EXPECT_FALSE(provider->overQuota());
    EXPECT_FALSE(provider->servers().empty());
    EXPECT_FALSE(provider->products().empty());
    EXPECT_FALSE(provider->bonuses().empty());
    ASSERT_TRUE(config && *config);
    const auto decoded = connection::decodeConfigText(**config);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(Json::parse(*decoded, nullptr, false).is_object())
        << "the configuration decodes to a JSON object";
    EXPECT_EQ(store->encodedConfig(), **config);
}

TEST_F(ProviderOnStandin, QuotaSwitchIsSeenAfterTheNextRefresh) {
    signInAs("provider-quota@example.test");
    ASSERT_TRUE(provider);
    ASSERT_TRUE(runVoidTask(provider->refreshMembership()));
    EXPECT_FALSE(provider->overQuota());

    const Json answer = control("/control/membership", "POST",
                                Json{{"account", "provider-quota@example.test"},
                                     {"over_quota", true},
                                     {"allowed_countries", Json::array({"SG"})}});
    ASSERT_EQ(answer["code"], 0) << answer.dump();
    EXPECT_FALSE(provider->overQuota()) << "nothing is seen before the refresh";
    ASSERT_TRUE(runVoidTask(provider->refreshMembership()));
    EXPECT_TRUE(provider->overQuota());
    EXPECT_TRUE(provider->isCountryRestricted("JP"));
    EXPECT_FALSE(provider->isCountryRestricted("SG"));

    control("/control/membership", "POST",
            Json{{"account", "provider-quota@example.test"}, {"expired", true}});
    ASSERT_TRUE(runVoidTask(provider->refreshMembership()));
    EXPECT_TRUE(provider->isMembershipExpired());
}

} // namespace
