// The contract of the core and status channels: the app's KwtBridge against the host's real
// TunnelChannelBridge over the messenger, so a name or shape that one side changes alone fails
// here rather than in the field.
#include "fake_privilege_backend.h"
#include "fake_tunnel_library.h"
#include "in_process_service.h"
#include "scoped_environment.h"
#include "test_helpers.h"

#include "connection/kwt_bridge.h"
#include "host_test_hooks.h"
#include "platform/base64.h"
#include "platform/privileges.h"
#include "tunnel_channel_bridge.h"

#include <engine/messenger.h>

#include <gtest/gtest.h>

#include <QObject>

#include <string>
#include <vector>

using corvalin::connection::KwtBridge;
using corvalin::host::TunnelChannelBridge;
using corvalin::host::platform::PrivilegeOptions;
using corvalin::host::platform::Privileges;
using namespace testing_support;

namespace {

PrivilegeOptions quietOptions() {
    PrivilegeOptions options;
    options.writeLine = [](std::string_view) {};
    options.writeErrorLine = [](std::string_view) {};
    return options;
}

class KwtContract : public testing::Test {
protected:
    void SetUp() override {
        corvalin::host::test_hooks::restartDebugLog();
        corvalin::host::test_hooks::forgetTunnelLibrarySetup();
        fake_tunnel::reset();
        privilegeState.admin = true;
        host = std::make_unique<TunnelChannelBridge>(
            makeInProcessServiceLink(fake_tunnel::library(), serviceScript), privileges);
        host->registerChannels(pair.platformEnd());
        bridge = std::make_unique<KwtBridge>(pair.appEnd());
    }
    void TearDown() override {
        bridge.reset();
        fake_tunnel::release();
        host.reset();
    }

    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
    engine::MessengerPair pair;
    FakePrivilegeBackend::State privilegeState;
    Privileges privileges{std::make_unique<FakePrivilegeBackend>(privilegeState), quietOptions()};
    InProcessServiceStarter::Script serviceScript;
    std::unique_ptr<TunnelChannelBridge> host;
    std::unique_ptr<KwtBridge> bridge;
};

TEST_F(KwtContract, PermissionQuestionsReachTheHostsDecisions) {
    // No rights, with an elevation mechanism: "isUACEnabled" answers true, which is not the
    // bridge's fallback (false), so only the host's own answer can give it.
    privilegeState.admin = false;
    privilegeState.promptAvailable = true;
    privilegeState.promptAvailable = true;
    EXPECT_EQ(runTask(bridge->checkKwtPermission()), false);
    EXPECT_EQ(runTask(bridge->isUACEnabled()), true);
    EXPECT_EQ(privilegeState.promptQueries.load() > 0, true);
}

TEST_F(KwtContract, StartStatusAndStopTravelBothWays) {
    QObject context;
    std::vector<std::string> seen;
    auto subscription = bridge->statusStream().listen(
        &context, {[&](const std::string& status) { seen.push_back(status); }});
    // The listen answers with the current status first; only what follows is the round trip.
    ASSERT_TRUE(waitFor([&] { return !seen.empty(); }));
    seen.clear();
    testing::internal::CaptureStdout();
    const std::string config = R"({"outbounds":[]})";
    EXPECT_EQ(runTask(bridge->startKwt(corvalin::platform::encodeBase64(config))), true);
    EXPECT_EQ(runTask(bridge->getKwtStatus()), std::optional<std::string>("STARTED"));
    EXPECT_EQ(runTask(bridge->stopKwt()), true);
    // A call's status events come before its reply.
    const std::vector<std::string> expected{"STARTING", "STARTED", "STOPPING", "STOPPED"};
    drainEvents(std::chrono::milliseconds(20));
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("(length: " + std::to_string(config.size()) + ")"), std::string::npos)
        << "the host did not get the decoded configuration text";
    EXPECT_EQ(seen, expected);
}

TEST_F(KwtContract, PathQuestionsAnswerTheHostsFolders) {
    const auto logPath = runTask(bridge->getLogFilePath());
    ASSERT_TRUE(logPath && *logPath);
    EXPECT_FALSE((*logPath)->empty());
    const auto rules = runTask(bridge->getRuleSetDir());
    ASSERT_TRUE(rules && *rules);
    EXPECT_EQ((*rules)->rfind(dataHome.path(), 0), 0u) << **rules;
}

} // namespace
