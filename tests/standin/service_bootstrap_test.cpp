// The switch of the stand-in's bootstrap batch: an endpoint without the route, dropped sections.
#include "service_driver.h"

#include <gtest/gtest.h>

using namespace standin_tests;

namespace {

const Json kAllSections{
    {"sections", {"ed25519_pub", "user", "member", "bonus", "notices_unread", "product", "server"}},
    {"product", Json::object()}};

TEST(StandinBootstrap, TheSwitchDropsSectionsOrTheWholeRoute) {
    ServiceDriver driver;
    const std::string token = driver.signUp("bo@example.test");
    auto& control = driver.service().control();

    control.setBootstrapSwitch(standin::BootstrapSwitch::fromJson(Json{{"drop", {"member"}}}));
    const Json sections = driver.call("POST", "/bootstrap", kAllSections, token).data()["sections"];
    EXPECT_EQ(sections.size(), 6u);
    EXPECT_FALSE(sections.contains("member"));
    EXPECT_EQ(sections["user"]["body"]["data"]["email"], "bo@example.test");

    control.setBootstrapSwitch(standin::BootstrapSwitch::fromJson(Json{{"unsupported", true}}));
    const Answer missing = driver.call("POST", "/bootstrap", kAllSections, token);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.code(), 404);

    control.setBootstrapSwitch(standin::BootstrapSwitch::fromJson(Json::object()));
    EXPECT_EQ(driver.call("POST", "/bootstrap", kAllSections, token).data()["sections"].size(), 7u);

    for (const Json& bad : {Json{{"unsupported", "yes"}}, Json{{"drop", "member"}},
                            Json{{"drop", {1}}}, Json::array()}) {
        EXPECT_THROW(standin::BootstrapSwitch::fromJson(bad), standin::ServiceFailure) << bad;
    }
}

} // namespace
