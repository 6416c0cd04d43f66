// The tunnel controller against a scripted host on the real messenger, in virtual time: the
// status table, the start and stop with the permission check, the refusals and their
// messages, the late status poll, the route-mode switch and the rule-set refresh of a run.
#include "connection/bridge/kwt_provider.h"

#include "test_helpers.h"
#include "texts/app_localizations.h"
#include "tunnel_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace std::chrono_literals;
using corvalin::connection::KwtProvider;
using corvalin::platform::AppLifecycleState;

namespace {

const auto& english() {
    static const auto table = corvalin::texts::AppLocalizations::forTable("en");
    return *table;
}

struct StatusRow {
    std::string status;
    bool busy;
    std::string label;
    std::string headline;
    std::uint32_t color;
    bool canToggle;
};

TEST(TunnelStatusTable, LabelHeadlineColourAndToggle) {
    using namespace corvalin::connection;
    const std::vector<StatusRow> rows = {
        {"STARTING", false, "Connecting...", "Connecting...", 0xFF9800, false},
        {"STARTING", true, "Connecting...", "Connecting...", 0xFF9800, false},
        {"STOPPING", false, "Disconnecting...", "Disconnecting...", 0xFF9800, false},
        {"STARTED", false, "Disconnect", "Connected", 0x4CAF50, true},
        {"STARTED", true, "Disconnecting...", "Connected", 0x4CAF50, false},
        {"STOPPED", false, "Connect", "Disconnected", 0xF44336, true},
        {"STOPPED", true, "Connecting...", "Disconnected", 0xF44336, false},
        {"INVALID", false, "Connect", "Disconnected", 0xF44336, true},
        {"INVALID", true, "Connecting...", "Disconnected", 0xF44336, false},
        {"ODD", false, "Connect", "Disconnected", 0xF44336, true},
        {"ODD", true, "Disconnecting...", "Disconnected", 0xF44336, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status + (row.busy ? " busy" : " idle"));
        EXPECT_EQ(tunnelStatusLabel(english(), row.status, row.busy), row.label);
        EXPECT_EQ(tunnelStatusHeadline(english(), row.status), row.headline);
        EXPECT_EQ(tunnelStatusColor(row.status), row.color);
        EXPECT_EQ(tunnelCanToggle(row.status, row.busy), row.canToggle);
    }
}

class KwtProviderTest : public ::testing::Test {
protected:
    TunnelFixture f;
    int changes = 0;

    KwtProvider& make() {
        KwtProvider& provider = f.makeProvider();
        QObject::connect(&provider, &KwtProvider::changed, [this] { ++changes; });
        return provider;
    }
    // Runs a toggle to its answer, letting virtual time pass for the elevation pause.
    void toggle(QObject* context, std::optional<std::string> config) {
        auto outcome = startFlow(f.provider->toggleService(context, std::move(config)));
        for (int step = 0; step < 20 && !outcome->done; ++step)
            f.advance(100ms);
        ASSERT_TRUE(outcome->done);
        takeOutcome(*outcome);
    }
};

TEST_F(KwtProviderTest, StartsAndStopsThroughTheStatusEvents) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    ASSERT_EQ(provider.tunnelStatus(), "STOPPED");
    QObject context;
    toggle(&context, "Y29uZmln");
    f.settle();
    EXPECT_EQ(provider.tunnelStatus(), "STARTED");
    EXPECT_FALSE(provider.serviceBusy());
    EXPECT_TRUE(provider.startedAt().has_value());
    EXPECT_EQ(f.callsOf("checkKwtPermission"), 1);
    EXPECT_EQ(f.callsOf("requestKwtPermission"), 0);

    toggle(&context, std::nullopt);
    f.settle();
    EXPECT_EQ(provider.tunnelStatus(), "STOPPED");
    EXPECT_FALSE(provider.serviceBusy());
    EXPECT_FALSE(provider.startedAt().has_value());
    EXPECT_TRUE(f.messages.empty());
}

TEST_F(KwtProviderTest, TogglesDuringATransitionDoNothing) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    for (const char* status : {"STARTING", "STOPPING"}) {
        f.host.sendStatus(status);
        f.settle();
        const int before = changes;
        const auto callsBefore = f.host.calls.size();
        toggle(nullptr, "Y29uZmln");
        EXPECT_EQ(changes, before) << status;
        EXPECT_EQ(f.host.calls.size(), callsBefore) << status;
    }
}

TEST_F(KwtProviderTest, RefusalsClearTheBusyFlagWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(FakeTunnelHost&)> script;
        std::optional<std::string> config;
        std::string message;
        int starts;
    };
    const std::vector<Case> cases = {
        {"permission refused twice",
         [](FakeTunnelHost& h) {
             h.answer("checkKwtPermission", false);
             h.answer("requestKwtPermission", false);
         },
         "Y29uZmln", "Service permission required", 0},
        {"empty configuration after the permission check",
         [](FakeTunnelHost& h) { h.answer("checkKwtPermission", true); }, "",
         "Service configuration not available", 0},
        {"start refused by the host",
         [](FakeTunnelHost& h) {
             h.answer("checkKwtPermission", true);
             h.respond("startKwt", TunnelFixture::failingStart(h));
         },
         "Y29uZmln", "Failed to start service", 1},
    };
    // Each case with the start asking for itself, and with the answer asked ahead of it (as
    // the connect flow does while it prepares the configuration): one question either way.
    for (const bool ahead : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ahead ? ", asked ahead" : ""));
            TunnelFixture local;
            c.script(local.host);
            KwtProvider& provider = local.makeProvider();
            QObject context;
            KwtProvider::StartPermission asked;
            if (ahead) {
                asked = provider.askStartPermission();
                local.settle();
                EXPECT_EQ(local.callsOf("checkKwtPermission"), 1);
            }
            auto outcome = startFlow(provider.toggleService(&context, c.config, asked));
            for (int step = 0; step < 20 && !outcome->done; ++step)
                local.advance(100ms);
            ASSERT_TRUE(outcome->done);
            local.settle();
            EXPECT_EQ(provider.tunnelStatus(), "STOPPED");
            EXPECT_FALSE(provider.serviceBusy());
            EXPECT_EQ(local.messageTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(local.callsOf("startKwt"), c.starts);
            EXPECT_EQ(local.callsOf("checkKwtPermission"), 1);
        }
}

TEST_F(KwtProviderTest, AnAnswerAskedAheadServesOnlyTheStartItWasHandedTo) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    // Asked, but the flow ended before its start (no configuration, say): dropped.
    provider.askStartPermission();
    f.settle();
    toggle(nullptr, "Y29uZmln");
    f.settle();
    EXPECT_EQ(provider.tunnelStatus(), "STARTED");
    EXPECT_EQ(f.callsOf("checkKwtPermission"), 2);

    // A stop ignores an answer handed to it.
    auto stop =
        startFlow(provider.toggleService(nullptr, std::nullopt, provider.askStartPermission()));
    f.settle();
    EXPECT_TRUE(stop->done);
    EXPECT_EQ(provider.tunnelStatus(), "STOPPED");
    EXPECT_EQ(f.callsOf("stopKwt"), 1);
}

TEST_F(KwtProviderTest, AGrantedElevationWaits800MillisecondsBeforeTheStart) {
    f.host.answer("checkKwtPermission", false);
    f.host.answer("requestKwtPermission", true);
    f.host.respond("startKwt", TunnelFixture::workingStart(f.host));
    KwtProvider& provider = make();
    auto outcome = startFlow(provider.toggleService(nullptr, "Y29uZmln"));
    f.advance(700ms);
    EXPECT_EQ(f.callsOf("startKwt"), 0);
    f.advance(200ms);
    EXPECT_EQ(f.callsOf("startKwt"), 1);
    EXPECT_TRUE(outcome->done);
}

TEST_F(KwtProviderTest, AStopRefusedClearsBusyWithoutAMessage) {
    f.host.answer("checkKwtPermission", true);
    f.host.respond("startKwt", TunnelFixture::workingStart(f.host));
    f.host.answer("stopKwt", false);
    KwtProvider& provider = make();
    QObject context;
    toggle(&context, "Y29uZmln");
    f.settle();
    ASSERT_EQ(provider.tunnelStatus(), "STARTED");
    toggle(&context, std::nullopt);
    EXPECT_EQ(provider.tunnelStatus(), "STARTED");
    EXPECT_FALSE(provider.serviceBusy());
    EXPECT_TRUE(f.messages.empty());
}

TEST_F(KwtProviderTest, ALateStatusPollIsDroppedAfterAnEvent) {
    KwtProvider& provider = make();
    // The host answers the poll only after it has sent a newer event.
    f.host.respond("getKwtStatus", [this](const engine::MethodCall&, engine::MethodReply reply) {
        f.host.sendStatus("STARTING");
        reply.success(std::string("STOPPED"));
    });
    auto poll = startFlow(provider.refreshStatus());
    f.settle();
    EXPECT_TRUE(poll->done);
    EXPECT_EQ(provider.tunnelStatus(), "STARTING");
    EXPECT_TRUE(provider.serviceBusy());
}

TEST_F(KwtProviderTest, RouteModeAsksTheHostOnlyWhileStarted) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    EXPECT_EQ(runTask(provider.applyRouteMode(true)), false);
    EXPECT_EQ(f.callsOf("selectOutbound"), 0);
    toggle(nullptr, "Y29uZmln");
    f.settle();
    // The host does not implement the switch.
    EXPECT_EQ(runTask(provider.applyRouteMode(true)), false);
    ASSERT_EQ(f.callsOf("selectOutbound"), 1);
    const auto& argument = f.host.calls.back().argument;
    EXPECT_EQ(argument,
              engine::Value(engine::Map{{"groupTag", "DomesticSplit"}, {"outboundTag", "Proxy"}}));
}

TEST_F(KwtProviderTest, EachRunRefreshesItsRuleSetsOnce) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    toggle(nullptr, "Y29uZmln");
    f.settle();
    // A second "STARTED" keeps the first start time.
    const auto firstStart = provider.startedAt();
    f.timers.advance(1min);
    f.host.sendStatus("STARTED");
    f.settle();
    EXPECT_EQ(provider.startedAt(), firstStart);

    // Nine minutes in, a resume (whose poll finds the tunnel running) refreshes nothing.
    f.host.answer("getKwtStatus", std::string("STARTED"));
    f.timers.advance(8min);
    f.lifecycle.setState(AppLifecycleState::hidden);
    f.lifecycle.setState(AppLifecycleState::resumed);
    f.settle();
    EXPECT_EQ(f.ruleSetRefreshes, 0);
    // The timer fires ten minutes after the first "STARTED"; a later resume adds nothing.
    f.timers.advance(1min);
    f.settle();
    EXPECT_EQ(f.ruleSetRefreshes, 1);
    f.lifecycle.setState(AppLifecycleState::hidden);
    f.lifecycle.setState(AppLifecycleState::resumed);
    f.settle();
    EXPECT_EQ(f.ruleSetRefreshes, 1);
}

TEST_F(KwtProviderTest, TheProvidersTunnelControlOnlyStopsARunningTunnel) {
    f.scriptWorkingHost();
    KwtProvider& provider = make();
    corvalin::api::TunnelControl& control = provider;
    runVoidTask(control.toggleService());
    EXPECT_EQ(f.callsOf("checkKwtPermission"), 0);
    toggle(nullptr, "Y29uZmln");
    f.settle();
    ASSERT_EQ(control.status(), "STARTED");
    runVoidTask(control.toggleService());
    f.settle();
    EXPECT_EQ(control.status(), "STOPPED");
    EXPECT_TRUE(f.messages.empty());
}

TEST_F(KwtProviderTest, DisposeClosesTheStreamAndIgnoresLaterEvents) {
    KwtProvider& provider = make();
    provider.dispose();
    f.host.sendStatus("STARTED");
    f.settle();
    EXPECT_EQ(provider.tunnelStatus(), "STOPPED");
}

} // namespace
