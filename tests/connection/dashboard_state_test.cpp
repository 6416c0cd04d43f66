// The dashboard's state in virtual time, over the tunnel controller and a scripted host on
// the real messenger, with fake account, settings and dialog: the connect flow with its two
// checks and one retry, the refusals before a start, the restart after a zone choice, the
// route-mode change, the membership-expiry disconnect and the attention dialog.
#include "connection/dashboard/dashboard_state.h"

#include "connection/bridge/kwt_provider.h"
#include "dashboard_fakes.h"
#include "platform/base64.h"
#include "platform/connectivity.h"
#include "platform/haptics.h"
#include "test_helpers.h"
#include "tunnel_fixture.h"

#include <gtest/gtest.h>

using namespace testing_support;
using namespace std::chrono_literals;
using corvalin::connection::DashboardServices;
using corvalin::connection::DashboardState;
using corvalin::platform::AppLifecycleState;
using corvalin::platform::encodeBase64;
using corvalin::platform::FakeConnectivity;
using corvalin::shell::KwtMessengerType;

namespace {

// Configurations appear in two forms: the account hands out base64 and the host is started with
// the JSON text. Expectations on stored or last configurations use the encoded constants, those on
// started ones the JSON. The encoded constants are built from the texts above them, so this order
// has to stay.
const std::string kStoredJson = R"({"name":"stored"})";
const std::string kFreshJson = R"({"name":"fresh"})";
const std::string kNoCacheJson = R"({"name":"fresh","cache_file":{"enabled":false}})";
const std::string kStored = encodeBase64(kStoredJson);
const std::string kFresh = encodeBase64(kFreshJson);
const std::string kNoCache = encodeBase64(kNoCacheJson);

// Tests script the host first, then call make(), then press(). The state holds pointers to the
// fakes, so a test can change the account or the settings later and the state sees it.
class DashboardTest : public ::testing::Test {
protected:
    TunnelFixture f;
    FakeAccount account;
    FakeSettings settings;
    FakeAttentionDialogs dialogs;
    FakeConnectivity connectivity{{"wifi"}};
    QObject screen;
    std::vector<std::string> locations;
    std::vector<std::pair<std::string, std::optional<std::string>>> prepared;
    std::vector<std::string> cacheFileOff;
    // Declared last so that it is destroyed first, while the provider, the fakes and the screen
    // object it points to still exist.
    std::unique_ptr<DashboardState> state;

    void SetUp() override {
        account.storedConfig = kStored;
        account.freshConfig = kFresh;
    }

    // The host grants the permission, answers the starts in turn (the last one repeats) and
    // stops through "STOPPING".
    void scriptHost(std::vector<FakeTunnelHost::Responder> starts) {
        f.host.answer("checkKwtPermission", true);
        // The responders are moved into the host one after the other, so {fails(), works()}
        // refuses the first start and accepts those after it.
        for (auto& start : starts)
            f.host.respond("startKwt", std::move(start));
        // The whole stop happens inside the one call, with the reply between the two statuses, so
        // stopping takes no virtual time beyond what the flow itself waits for.
        f.host.respond("stopKwt", [this](const engine::MethodCall&, engine::MethodReply reply) {
            f.host.sendStatus("STOPPING");
            reply.success(true);
            f.host.sendStatus("STOPPED");
        });
    }
    FakeTunnelHost::Responder works() { return TunnelFixture::workingStart(f.host); }
    FakeTunnelHost::Responder fails() { return TunnelFixture::failingStart(f.host); }
    // Accepts the start and stays "STARTING" until the test sends more.
    FakeTunnelHost::Responder hangs() {
        // The lambda keeps a pointer to the fixture and is run later, when the host is asked to
        // start.
        return [this](const engine::MethodCall&, engine::MethodReply reply) {
            f.host.sendStatus("STARTING");
            reply.success(true);
        };
    }

    DashboardState& make() {
        f.makeProvider();
        DashboardServices services;
        services.tunnel = f.provider.get();
        services.account = &account;
        services.settings = &settings;
        services.connectivity = &connectivity;
        services.timers = &f.timers;
        services.lifecycle = &f.lifecycle;
        services.attentionDialogs = &dialogs;
        // Preparation is its own subject; here it passes the text on and records the zone.
        services.prepareConfig =
            [this](std::string config,
                   std::optional<std::string> zone) -> QCoro::Task<std::string> {
            // Noted before returning, so prepared.back() is the latest text and zone that were
            // about to be used.
            prepared.emplace_back(config, zone);
            co_return config;
        };
        // Returns the same constant whatever it is given, and notes its input. A test can so tell
        // which text was passed in and, from the host's calls, that the result was the one
        // started.
        services.disableCacheFile = [this](const std::string& config) {
            cacheFileOff.push_back(config);
            return kNoCache;
        };
        services.navigate = [this](QObject*, const std::string& location) {
            locations.push_back(location);
        };
        state = std::make_unique<DashboardState>(services, &screen);
        state->start();
        f.settle();
        return *state;
    }

    // Runs one press to its end, waiting at most 20 steps of 100 ms, which is 2 s. The attempt can
    // outlive the press: its check comes about five seconds later, and tests advance the clock for
    // that themselves.
    void press() {
        auto outcome = startFlow(state->onConnectPressed());
        f.settle();
        for (int step = 0; step < 20 && !outcome->done; ++step)
            f.advance(100ms);
        // Leaves this helper and not the test when the press has not finished in time.
        ASSERT_TRUE(outcome->done);
        takeOutcome(*outcome);
    }
    // The JSON texts the host was asked to start with, in order.
    std::vector<std::string> startedConfigs() const {
        // Filters the recorded calls by method, so permission and stop requests do not show up.
        // The order is that of the calls, which lets a test tell a first start from its retry.
        std::vector<std::string> configs;
        for (const auto& call : f.host.calls)
            if (call.method == "startKwt")
                if (const engine::Map* map = call.argument.map())
                    if (const std::string* text = map->at(engine::Value("config")).text())
                        configs.push_back(*text);
        return configs;
    }
};

TEST_F(DashboardTest, AConnectThatComesUpStoresTheFetchedConfiguration) {
    scriptHost({works()});
    settings.zone = "de";
    DashboardState& s = make();
    press();
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
    // The press is over but the attempt is not: it stays active, with a check outstanding,
    // although the tunnel is already up.
    EXPECT_FALSE(s.connectPending());
    EXPECT_TRUE(s.connectAttemptActive());
    EXPECT_TRUE(s.recheckPending());
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0].second, std::optional<std::string>("de"));
    EXPECT_EQ(s.lastConfig(), kStored);
    // The check finds the tunnel started. That ends the attempt and is the moment the
    // configuration is stored.
    f.advance(5s);
    EXPECT_FALSE(s.connectAttemptActive());
    EXPECT_EQ(account.stored, std::vector<std::string>{kStored});
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(dialogs.opened, 0);
}

TEST_F(DashboardTest, AFailedFirstStartIsRetriedOnceWithAFreshConfigurationWithoutCacheFile) {
    scriptHost({fails(), works()});
    DashboardState& s = make();
    press();
    EXPECT_EQ(f.provider->tunnelStatus(), "STOPPED");
    EXPECT_EQ(f.messageTexts(), std::vector<std::string>{"Failed to start service"});
    // The retry is not made by the press; it comes from the first check, which finds the tunnel
    // stopped.
    f.advance(5s);
    EXPECT_EQ(account.freshFetches, 1);
    EXPECT_EQ(cacheFileOff, std::vector<std::string>{kFresh});
    // The second start uses the text without the cache file, while lastConfig() below keeps the
    // fresh text as it was fetched.
    EXPECT_EQ(startedConfigs(), (std::vector<std::string>{kStoredJson, kNoCacheJson}));
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
    EXPECT_TRUE(s.retryRecheckPending());
    EXPECT_EQ(s.lastConfig(), kFresh);
    // The permission is asked again for the retry.
    EXPECT_EQ(f.callsOf("checkKwtPermission"), 2);
    // The retry has a check of its own, and nothing is stored until that one has passed.
    f.advance(5s);
    EXPECT_FALSE(s.connectAttemptActive());
    // The fresh text as fetched becomes the stored configuration, not the first one.
    EXPECT_EQ(account.stored, std::vector<std::string>{kFresh});
}

TEST_F(DashboardTest, AStartThatFailsTwiceEndsWithOneFinalMessage) {
    // The last answer repeats, so one failing responder covers the first start and its retry.
    scriptHost({fails()});
    DashboardState& s = make();
    press();
    // Ten seconds cover both checks, the one after the press and the one after the retry.
    f.advance(10s);
    EXPECT_EQ(f.callsOf("startKwt"), 2);
    EXPECT_FALSE(s.connectAttemptActive());
    EXPECT_FALSE(s.recheckPending() || s.retryRecheckPending());
    // Each refused start says so, and the end of the attempt says it once more.
    EXPECT_EQ(f.messageTexts(), std::vector<std::string>(3, "Failed to start service"));
    // A configuration that did not bring the tunnel up is not stored.
    EXPECT_TRUE(account.stored.empty());
    f.advance(20s);
    EXPECT_EQ(f.callsOf("startKwt"), 2); // no second retry
}

TEST_F(DashboardTest, ChecksBeforeTheStartStopTheFlowWithTheirMessage) {
    // One refusal: how to arrange it, the message with its kind, and where the user is sent, which
    // is nowhere when the network is missing.
    struct Case {
        const char* name;
        std::function<void(FakeAccount&, FakeConnectivity&)> arrange;
        std::string message;
        KwtMessengerType type;
        std::vector<std::string> locations;
    };
    const std::vector<Case> cases = {
        {"no network",
         [](FakeAccount&, FakeConnectivity& c) { c.setKinds({"none"}); },
         "No network connection. Please check your Wi-Fi or mobile data.",
         KwtMessengerType::error,
         {}},
        {"signed out",
         [](FakeAccount& a, FakeConnectivity&) { a.authenticated = false; },
         "Please login to continue",
         KwtMessengerType::warning,
         {"/profile?showLoginGuide=true"}},
        {"not a member and expired",
         [](FakeAccount& a, FakeConnectivity&) {
             a.member = false;
             a.membershipExpired = true;
         },
         "Please activate a membership to continue",
         KwtMessengerType::warning,
         {"/shop"}},
        {"membership end still past after the refresh",
         [](FakeAccount& a, FakeConnectivity&) { a.expiresAt = "2025-12-31T00:00:00Z"; },
         "Your membership has expired. Please renew to continue.",
         KwtMessengerType::warning,
         {"/shop"}},
    };
    // The cases share one state, so they also show that a refused press leaves nothing behind that
    // would disturb the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.messages.clear();
        locations.clear();
        // Assigning into the existing object keeps its address, which the state holds, and undoes
        // what the case before it changed.
        account = FakeAccount{};
        account.storedConfig = kStored;
        connectivity.setKinds({"wifi"});
        c.arrange(account, connectivity);
        // Clears the record so that the count of starts below belongs to this case alone.
        f.host.calls.clear();
        // Built once, on the first pass, after that case has been arranged.
        if (!state) {
            scriptHost({works()});
            make();
        }
        press();
        ASSERT_EQ(f.messages.size(), 1u);
        EXPECT_EQ(f.messages[0].text, c.message);
        EXPECT_EQ(f.messages[0].type, c.type);
        EXPECT_EQ(locations, c.locations);
        EXPECT_EQ(f.callsOf("startKwt"), 0);
        EXPECT_FALSE(state->connectAttemptActive());
        EXPECT_FALSE(state->connectPending());
    }
}

TEST_F(DashboardTest, AMembershipRefreshThatFailsLetsTheConnectGoOn) {
    scriptHost({works()});
    // One day before the virtual clock's start at 2026-01-01, so the membership looks expired.
    // With a refresh that works, the same date is refused in the test above; with one that fails,
    // the connect is given the benefit of the doubt.
    account.expiresAt = "2025-12-31T00:00:00Z";
    account.refreshFails = true;
    make();
    press();
    EXPECT_EQ(account.membershipRefreshes, 1);
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
}

TEST_F(DashboardTest, PressingWhileStartedStopsWithoutACheck) {
    scriptHost({works()});
    DashboardState& s = make();
    press();
    f.advance(5s);
    // The status is passed in, so the press acts on what the caller saw. Settling is enough here,
    // because the scripted host stops within the call.
    auto outcome = startFlow(s.onConnectPressed("STARTED"));
    f.settle();
    EXPECT_EQ(f.provider->tunnelStatus(), "STOPPED");
    EXPECT_FALSE(s.recheckPending());
    EXPECT_EQ(f.callsOf("startKwt"), 1);
}

TEST_F(DashboardTest, AZoneChoiceWhileConnectedRestartsWithTheNewConfiguration) {
    scriptHost({works()});
    DashboardState& s = make();
    press();
    f.advance(5s);
    // A different stored text from now on, so the restart can be told from the first start by its
    // configuration.
    account.storedConfig = kFresh;
    // The zone comes first in the choice. The loop below gives the stop and the new start up to 50
    // steps of 100 ms, which is 5 s.
    auto outcome = startFlow(s.restartWithNewConfig({"jp", false, false, true}));
    for (int step = 0; step < 50 && !outcome->done; ++step)
        f.advance(100ms);
    ASSERT_TRUE(outcome->done);
    takeOutcome(*outcome);
    EXPECT_EQ(settings.zone, std::optional<std::string>("jp"));
    EXPECT_EQ(prepared.back(), std::make_pair(kFresh, std::optional<std::string>("jp")));
    EXPECT_EQ(f.callsOf("stopKwt"), 1);
    EXPECT_EQ(startedConfigs(), (std::vector<std::string>{kStoredJson, kFreshJson}));
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
    EXPECT_EQ(s.lastConfig(), kFresh);
}

TEST_F(DashboardTest, AZoneChoiceWhileStoppedOnlyStoresItAndRefreshesTheLastConfiguration) {
    scriptHost({works()});
    DashboardState& s = make();
    // An empty zone is the automatic choice. Nothing runs, so nothing is restarted, yet the last
    // configuration is filled in for the next connect.
    runVoidTask(s.restartWithNewConfig({std::nullopt, false, false, true}));
    EXPECT_EQ(settings.zone, std::nullopt);
    EXPECT_EQ(s.lastConfig(), kStored);
    EXPECT_EQ(f.callsOf("startKwt"), 0);
    EXPECT_EQ(f.callsOf("stopKwt"), 0);
}

TEST_F(DashboardTest, ARouteModeChangeWhileConnectedSwitchesWithoutRestarting) {
    scriptHost({works()});
    settings.zone = "de";
    DashboardState& s = make();
    press();
    f.advance(5s);
    auto outcome = startFlow(s.changeRouteMode(true));
    // Checked before settling: the flow has run up to its first wait and has already marked the
    // change as under way.
    EXPECT_TRUE(s.routeModeChanging());
    f.settle();
    ASSERT_TRUE(outcome->done);
    takeOutcome(*outcome);
    EXPECT_TRUE(settings.global);
    // The running tunnel is switched through selectOutbound. The forced refresh then prepares the
    // fresh text with the zone kept, and neither step stops the tunnel.
    EXPECT_EQ(f.callsOf("selectOutbound"), 1);
    EXPECT_EQ(account.forcedRefreshes, 1);
    EXPECT_EQ(prepared.back(), std::make_pair(kFresh, std::optional<std::string>("de")));
    EXPECT_EQ(f.callsOf("stopKwt"), 0);
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
    EXPECT_FALSE(s.routeModeChanging());
    // The same mode again changes nothing.
    runVoidTask(s.changeRouteMode(true));
    EXPECT_EQ(account.forcedRefreshes, 1);
}

TEST_F(DashboardTest, AnExpiryPassingWhileConnectedStopsOnceWithOneNotice) {
    scriptHost({works()});
    // The virtual wall clock starts at 2026-01-01T00:00:00Z and moves with virtual time; no
    // zone designator means UTC.
    account.expiresAt = "2026-01-01T00:03:30";
    DashboardState& s = make();
    press();
    f.advance(5s);
    f.messages.clear();
    // Five seconds plus three minutes bring the clock to about 00:03:05, some 25 seconds before
    // the membership ends, so the tunnel has to be still up.
    for (int minute = 0; minute < 3; ++minute) {
        f.advance(1min, 1s);
    }
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTED");
    // The clock goes on to about 00:04:05. The end at 00:03:30 now lies behind it, and the check
    // within this minute closes the connection.
    f.advance(1min, 100ms);
    EXPECT_EQ(f.provider->tunnelStatus(), "STOPPED");
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0].text, "Your membership has expired, so the connection was closed. "
                                  "Please renew to reconnect.");
    // The notice has no context object, so it is not tied to the dashboard's screen.
    EXPECT_EQ(f.messages[0].context, nullptr);
    EXPECT_EQ(f.messages[0].duration, 3s);
    EXPECT_TRUE(s.expiryMessageShown());
    EXPECT_EQ(account.membershipRefreshes, 1);
    // Later checks while stopped stop nothing and say nothing more.
    f.advance(2min, 1s);
    EXPECT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.callsOf("stopKwt"), 1);
}

TEST_F(DashboardTest, AttentionOpensAtFiveSecondsAndClosesWhenTheAttemptEnds) {
    scriptHost({hangs()});
    DashboardState& s = make();
    press();
    EXPECT_EQ(f.provider->tunnelStatus(), "STARTING");
    // 4.8 s is just short of the limit; the further 300 ms make 5.1 s and pass it.
    f.advance(4800ms);
    EXPECT_EQ(dialogs.opened, 0);
    f.advance(300ms);
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_TRUE(corvalin::connection::attentionDialogOpen());
    // The attempt ends while the dialog is open, so the state closes it, and the fake counts that
    // apart from a close by the user.
    f.host.sendStatus("STARTED");
    f.settle();
    EXPECT_FALSE(dialogs.isOpen);
    EXPECT_EQ(dialogs.closedByWatcher, 1);
    // This flag is a free function's and not the state's, so a dialog left open here would carry
    // over into the tests that follow.
    EXPECT_FALSE(corvalin::connection::attentionDialogOpen());
    EXPECT_FALSE(s.attention().attentionDialogShown());
}

TEST_F(DashboardTest, AttentionWaitsForTheForegroundAndOpensOncePerAttempt) {
    scriptHost({hangs()});
    make();
    press();
    // The app is hidden before the five seconds are up. The limit passes at some point in the next
    // 7 s, but the dialog is held back and not dropped: one second after the return it opens.
    f.lifecycle.setState(AppLifecycleState::hidden);
    f.advance(7s);
    EXPECT_EQ(dialogs.opened, 0);
    f.lifecycle.setState(AppLifecycleState::resumed);
    f.advance(1s);
    EXPECT_EQ(dialogs.opened, 1);
    // The user closes it; the attempt goes on: no second dialog.
    dialogs.userCloses();
    // Twenty more seconds are four times the limit, so a dialog that could open again in the same
    // attempt would show up here.
    f.advance(20s);
    EXPECT_EQ(dialogs.opened, 1);
}

TEST_F(DashboardTest, NoAttentionWhenTheTunnelComesUpInTime) {
    scriptHost({hangs()});
    make();
    press();
    // Up after four seconds, one before the limit. The ten seconds that follow go well past it, so
    // a timer left running would be noticed.
    f.advance(4s);
    f.host.sendStatus("STARTED");
    f.advance(10s);
    EXPECT_EQ(dialogs.opened, 0);
}

TEST(ConnectionAttentionRule, StatusBusyAndPendingPress) {
    using corvalin::connection::needsConnectionAttention;
    // The arguments are the status, busy and a pending press. Started and stopping rule attention
    // out even when both flags are set.
    EXPECT_FALSE(needsConnectionAttention("STARTED", true, true));
    EXPECT_FALSE(needsConnectionAttention("STOPPING", true, true));
    EXPECT_TRUE(needsConnectionAttention("STOPPED", false, true));
    // Starting is enough by itself, while a stopped tunnel needs one of the two flags.
    EXPECT_TRUE(needsConnectionAttention("STARTING", false, false));
    EXPECT_FALSE(needsConnectionAttention("STOPPED", false, false));
    EXPECT_TRUE(needsConnectionAttention("STOPPED", true, false));
    EXPECT_TRUE(needsConnectionAttention("INVALID", true, false));
    // A status the rule does not know gives no attention although busy is set, unlike "INVALID"
    // above, which is treated like stopped.
    EXPECT_FALSE(needsConnectionAttention("ODD", true, false));
}

} // namespace
