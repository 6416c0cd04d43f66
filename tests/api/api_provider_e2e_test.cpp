// The provider against the running stand-in: a signed-in account gets membership, quota,
// servers, products and a configuration that decodes; the stand-in's quota switch is seen
// after the next membership refresh.
#include "provider_on_standin.h"

#include "connection/config_text.h"

using namespace corvalin;
using namespace corvalin::api;
using testing_support::runTask;
using testing_support::runVoidTask;

namespace {

using api_tests::ProviderOnStandin;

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
