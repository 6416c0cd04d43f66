// The tunnel event monitor: which tunnel statuses, network changes and lifecycle changes
// reset the shared HTTP client, and the one-second spacing of resets (dropped, not delayed).
#include "connection/probing/tunnel_event_monitor.h"

#include "platform/connectivity.h"
#include "test_helpers.h"
#include "tunnel_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace std::chrono_literals;
using corvalin::connection::TunnelEventMonitor;
using corvalin::platform::AppLifecycleState;
using corvalin::platform::FakeConnectivity;

namespace {

class MonitorTest : public ::testing::Test {
protected:
    TunnelFixture f;
    FakeConnectivity connectivity{{"wifi"}};
    int resets = 0;
    std::unique_ptr<TunnelEventMonitor> monitor;

    void attach() {
        f.makeProvider();
        TunnelEventMonitor::Seams seams;
        seams.connectivity = &connectivity;
        seams.resetAction = [this] { ++resets; };
        seams.timers = &f.timers;
        seams.lifecycle = &f.lifecycle;
        monitor = std::make_unique<TunnelEventMonitor>(seams);
        auto* provider = f.provider.get();
        monitor->attachTunnelMonitor(provider, [provider] { return provider->tunnelStatus(); });
        f.settle(); // the stream's first report
    }
    void status(const std::string& text) {
        f.host.sendStatus(text);
        f.settle();
    }
    void network(const std::vector<std::string>& kinds) {
        connectivity.emitKinds(kinds);
        f.settle();
    }
};

TEST_F(MonitorTest, ANormalStartResetsOnceAtStartedAndAStopAtStopped) {
    attach();
    f.timers.advance(2s);
    status("STARTING");
    // The first change was not STOPPED to STARTED, so STARTED resets.
    status("STARTED");
    EXPECT_EQ(resets, 1);
    f.timers.advance(2s);
    status("STOPPING");
    EXPECT_EQ(resets, 1);
    status("STOPPED");
    EXPECT_EQ(resets, 2);
}

TEST_F(MonitorTest, ATunnelFoundRunningDoesNotResetButItsStopDoes) {
    attach();
    status("STARTED");
    EXPECT_EQ(resets, 0);
    f.timers.advance(2s);
    status("STOPPED");
    EXPECT_EQ(resets, 1);
}

TEST_F(MonitorTest, BusyChangesAndLogLinesNeverReset) {
    attach();
    f.host.answer("checkKwtPermission", false);
    f.host.answer("requestKwtPermission", false);
    runVoidTask(f.provider->toggleService(nullptr, "Y29uZmln")); // busy on and off
    runVoidTask(f.provider->clearServiceLogs());
    EXPECT_EQ(resets, 0);
}

TEST_F(MonitorTest, NetworkSetChangesResetButAVpnComingDoesNot) {
    attach(); // first report: wifi, never resets
    EXPECT_EQ(resets, 0);
    network({"wifi", "vpn"});
    EXPECT_EQ(resets, 0);
    network({"ethernet"});
    EXPECT_EQ(resets, 1);
    f.timers.advance(2s);
    network({"wifi"});
    EXPECT_EQ(resets, 2);
}

TEST_F(MonitorTest, ResetsInsideOneSecondAreDropped) {
    attach();
    status("STARTING");
    status("STARTED");
    ASSERT_EQ(resets, 1);
    // A stop that ends in STOPPED and a network change 300 ms later give one reset.
    f.timers.advance(2s);
    status("STOPPED");
    f.timers.advance(300ms);
    network({"ethernet"});
    EXPECT_EQ(resets, 2);
    // Dropped, not delayed: nothing fires when the second has passed.
    f.timers.advance(2s);
    f.settle();
    EXPECT_EQ(resets, 2);
    monitor->requestClientReset();
    EXPECT_EQ(resets, 3);
}

TEST_F(MonitorTest, OnlyAResumeAfterTheBackgroundResets) {
    attach();
    f.lifecycle.setState(AppLifecycleState::inactive);
    f.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(resets, 0);
    f.lifecycle.setState(AppLifecycleState::paused);
    f.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(resets, 1);
    f.timers.advance(2s);
    f.lifecycle.setState(AppLifecycleState::hidden);
    f.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(resets, 2);
    f.settle(); // the controller's own status polls on resume
}

TEST_F(MonitorTest, DetachStopsEveryListener) {
    attach();
    monitor->detachTunnelMonitor();
    status("STARTING");
    status("STOPPED");
    network({"ethernet"});
    network({"wifi"});
    f.lifecycle.setState(AppLifecycleState::paused);
    f.lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(connectivity.subscribers(), 0u);
    f.settle();
}

} // namespace
