// The connect flow end to end in one process: the dashboard's state and the tunnel
// controller against the host's real core and status channels over the messenger, with the
// stand-in tunnel library behind them, in real time. A control file makes the library refuse
// a start to drive the retry.
#include "connection/bridge/kwt_provider.h"
#include "connection/config/config_helper.h"
#include "connection/dashboard/dashboard_state.h"

#include "dashboard_fakes.h"
#include "fake_privilege_backend.h"
#include "host_test_hooks.h"
#include "in_process_service.h"
#include "platform/base64.h"
#include "platform/privileges.h"
#include "scoped_environment.h"
#include "shell/user_messages.h"
#include "test_helpers.h"
#include "tunnel_channel_bridge.h"
#include "tunnel_fixture.h"

#include <engine/messenger.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace testing_support;
using namespace std::chrono_literals;
using corvalin::connection::DashboardServices;
using corvalin::connection::DashboardState;
using corvalin::connection::KwtProvider;
using corvalin::host::TunnelChannelBridge;
using corvalin::host::platform::PrivilegeOptions;
using corvalin::host::platform::Privileges;

namespace {

const std::string kConfigJson =
    R"({"experimental":{"cache_file":{"enabled":true}},"outbounds":[{"tag":"direct-out","type":"direct"}]})";

PrivilegeOptions quietOptions() {
    PrivilegeOptions options;
    options.writeLine = [](std::string_view) {};
    options.writeErrorLine = [](std::string_view) {};
    return options;
}

class ConnectEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        corvalin::host::test_hooks::restartDebugLog();
        privilegeState.admin = true;
        host = std::make_unique<TunnelChannelBridge>(
            makeInProcessServiceLink(corvalin::host::linkedTunnelLibrary(), serviceScript),
            privileges);
        host->registerChannels(pair.platformEnd());
        bridge = std::make_unique<corvalin::connection::KwtBridge>(pair.appEnd());
        corvalin::shell::setUserMessageSink(
            [this](const corvalin::shell::UserMessage& m) { messages.push_back(m.text); });
        corvalin::connection::KwtProviderSeams seams;
        seams.refreshRuleSets = []() -> QCoro::Task<> { co_return; };
        provider = std::make_unique<KwtProvider>(*bridge, seams);
        account.storedConfig = corvalin::platform::encodeBase64(kConfigJson);
        account.freshConfig = account.storedConfig;
        DashboardServices services;
        services.tunnel = provider.get();
        services.account = &account;
        services.settings = &settings;
        services.prepareConfig = [](std::string config,
                                    std::optional<std::string>) -> QCoro::Task<std::string> {
            co_return config;
        };
        services.navigate = [](QObject*, const std::string&) {};
        state = std::make_unique<DashboardState>(services, &screen);
        state->start();
    }
    void TearDown() override {
        state.reset();
        if (provider->tunnelStatus() == "STARTED")
            runVoidTask(provider->toggleService(nullptr, std::nullopt));
        waitFor([&] { return provider->tunnelStatus() == "STOPPED"; });
        provider.reset();
        bridge.reset();
        host.reset();
        corvalin::shell::setUserMessageSink({});
    }
    bool reaches(const std::string& status, std::chrono::milliseconds within = 5s) {
        return waitFor([&] { return provider->tunnelStatus() == status; }, within);
    }

    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
    std::string controlPath = dataHome.path() + "/quillnet-control.json";
    ScopedEnvironment controlVariable{"QUILLNET_CONTROL", controlPath};
    engine::MessengerPair pair;
    FakePrivilegeBackend::State privilegeState;
    Privileges privileges{std::make_unique<FakePrivilegeBackend>(privilegeState), quietOptions()};
    InProcessServiceStarter::Script serviceScript;
    std::unique_ptr<TunnelChannelBridge> host;
    std::unique_ptr<corvalin::connection::KwtBridge> bridge;
    std::unique_ptr<KwtProvider> provider;
    FakeAccount account;
    FakeSettings settings;
    QObject screen;
    std::unique_ptr<DashboardState> state;
    std::vector<std::string> messages;
};

TEST_F(ConnectEndToEnd, ConnectSeesStartedAndDisconnects) {
    ASSERT_TRUE(runVoidTask(state->onConnectPressed()));
    ASSERT_TRUE(reaches("STARTED"));
    // The check 5 seconds later keeps the configuration that brought the tunnel up.
    ASSERT_TRUE(waitFor([&] { return !state->connectAttemptActive(); }, 8s));
    EXPECT_EQ(account.stored, std::vector<std::string>{*account.storedConfig});
    // The host's debug log reaches the service log.
    EXPECT_TRUE(waitFor([&] { return !provider->logLines().empty(); }, 3s));

    ASSERT_TRUE(runVoidTask(state->onConnectPressed("STARTED")));
    ASSERT_TRUE(reaches("STOPPED"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConnectEndToEnd, ALibraryFailureLeadsToTheRetryWithTheCacheFileOff) {
    {
        std::ofstream control(controlPath);
        control << R"({"ServiceStart": {"fail": "tun device busy"}})";
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runVoidTask(state->onConnectPressed()));
    ASSERT_TRUE(reaches("STOPPED"));
    EXPECT_EQ(messages, std::vector<std::string>{"Failed to start service"});
    std::filesystem::remove(controlPath);
    // The retry 5 seconds later starts with a fresh configuration and comes up.
    ASSERT_TRUE(reaches("STARTED", 8s));
    EXPECT_EQ(account.freshFetches, 1);
    ASSERT_TRUE(waitFor([&] { return !state->connectAttemptActive(); }, 8s));
    EXPECT_EQ(account.stored, std::vector<std::string>{*account.freshConfig});
    // The host got the retry's text with the cache file switched off.
    const auto retryText = corvalin::platform::decodeBase64Strict(
        corvalin::connection::ConfigHelper::disableCacheFile(*account.freshConfig));
    ASSERT_TRUE(retryText);
    const std::string retryJson(retryText->begin(), retryText->end());
    EXPECT_NE(retryJson.find(R"("enabled":false)"), std::string::npos) << retryJson;
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_NE(lines.find("(length: " + std::to_string(retryJson.size()) + ")"), std::string::npos)
        << lines;
}

} // namespace
