#include "hostile_json.h"
#include "platform/settings.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using corvalin::Json;
using namespace corvalin::platform;

TEST(Settings, BuiltInDefaultsCommitNoDeploymentValues) {
    const AppSettings settings = builtInSettings();
    EXPECT_FALSE(settings.apiBase);
    EXPECT_FALSE(settings.roomId);
    EXPECT_FALSE(settings.cardProviderKey);
    EXPECT_TRUE(settings.fallbackSeedLabels.empty());
    EXPECT_TRUE(settings.hostMappings.empty());
}

TEST(Settings, OverridesApplyKnownMembersOfTheRightKind) {
    std::vector<std::string> problems;
    const Json overrides = {
        {"apiBase", "https://api.test/v1"},
        {"roomId", 5},
        {"hostMappings", {{"api.test", "127.0.0.1:8443"}}},
        {"proxyMirrorBases", {"https://m1", 2}},
        {"fallbackSeedLabels", {"YQ==", "Yg=="}},
        {"mystery", true},
    };
    const AppSettings settings = applySettingsOverrides(builtInSettings(), overrides, &problems);
    EXPECT_EQ(settings.apiBase, "https://api.test/v1");
    EXPECT_FALSE(settings.roomId);
    EXPECT_EQ(settings.hostMappings.at("api.test"), "127.0.0.1:8443");
    EXPECT_TRUE(settings.proxyMirrorBases.empty());
    EXPECT_EQ(settings.fallbackSeedLabels.size(), 2u);
    EXPECT_EQ(problems.size(), 3u);
}

TEST(Settings, FileFromTheEnvironment) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/settings.json";
    std::ofstream(path) << R"({"supportAddress": "help@example.test"})";
    ::setenv("CORVALIN_SETTINGS", path.c_str(), 1);
    EXPECT_EQ(loadSettingsFromEnvironment().supportAddress, "help@example.test");
    std::ofstream(path, std::ios::trunc) << "{not json";
    EXPECT_FALSE(loadSettingsFromEnvironment().supportAddress);
    // Nested far deeper than any settings, yet under the size cap: refused before parsing.
    std::ofstream(path, std::ios::trunc) << R"({"supportAddress": "help@example.test", "x": )"
                                         << testing_support::deeplyNestedJson() << "}";
    EXPECT_FALSE(loadSettingsFromEnvironment().supportAddress);
    ::setenv("CORVALIN_SETTINGS", (dir.path() + "/missing.json").c_str(), 1);
    EXPECT_FALSE(loadSettingsFromEnvironment().supportAddress);
    ::unsetenv("CORVALIN_SETTINGS");
}

} // namespace
