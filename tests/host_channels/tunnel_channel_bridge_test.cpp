// The core and status channels, driven through the messenger by an app-side client. The tunnel
// runs in a tunnel service on a thread of the test (the real service code over its socket).
#include "channel_test_support.h"
#include "fake_privilege_backend.h"
#include "fake_tunnel_library.h"
#include "in_process_service.h"
#include "scoped_environment.h"
#include "test_helpers.h"

#include "host_test_hooks.h"
#include "platform/privileges.h"
#include "tunnel_channel_bridge.h"

#include <engine/channels.h>
#include <engine/messenger.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using corvalin::host::kCoreChannelName;
using corvalin::host::kStatusChannelName;
using corvalin::host::TunnelChannelBridge;
using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::platform::PrivilegeOptions;
using corvalin::host::platform::Privileges;
using engine::MethodResult;
using engine::Value;
using testing::ElementsAre;
using testing::HasSubstr;
using namespace testing_support;

namespace {

Value configArgument(Value config) {
    return Value(engine::Map{{Value("config"), std::move(config)}});
}

PrivilegeOptions quietPrivilegeOptions() {
    PrivilegeOptions options;
    options.writeLine = [](std::string_view) {};
    options.writeErrorLine = [](std::string_view) {};
    return options;
}

class TunnelChannels : public testing::Test {
protected:
    void SetUp() override {
        // The debug log starts once per process; each test is a fresh process for it.
        corvalin::host::test_hooks::restartDebugLog();
        corvalin::host::test_hooks::forgetTunnelLibrarySetup();
        fake_tunnel::reset();
        // A machine without an elevation prompt (as CI): a start brings a service up with the
        // window's own rights.
        privilegeState.promptAvailable = false;
        bridge = std::make_unique<TunnelChannelBridge>(
            makeInProcessServiceLink(tunnelLibrary(), serviceScript), privileges);
        bridge->registerChannels(pair.platformEnd());
    }
    void TearDown() override {
        fake_tunnel::release();
        bridge.reset();
    }

    virtual const corvalin::host::TunnelLibrary& tunnelLibrary() { return fake_tunnel::library(); }

    MethodResult call(const std::string& method, Value argument = {}) {
        std::optional<MethodResult> result = runTask(core.invoke(method, std::move(argument)));
        return result ? *result : MethodResult::error("test", "no reply in time");
    }
    // Calls without waiting; the result lands in the returned slot.
    std::shared_ptr<std::optional<MethodResult>> callLater(const std::string& method,
                                                           Value argument = {}) {
        auto slot = std::make_shared<std::optional<MethodResult>>();
        core.invokeMethod(method, argument,
                          [slot](MethodResult result) { *slot = std::move(result); });
        return slot;
    }
    void listen() {
        status.listen({}, {.onEvent = [this](const Value& event) { events.push_back(event); },
                           .onError = {},
                           .onDone = {}});
    }
    // The "data" texts of the status events received so far.
    std::vector<std::string> statuses() const {
        std::vector<std::string> texts;
        for (const Value& event : events) {
            const Value* data = event.find("data");
            texts.push_back(data && data->text() ? *data->text() : "<malformed>");
        }
        return texts;
    }
    bool waitForStatuses(size_t count) {
        return waitFor([&] { return events.size() >= count; });
    }

    TempDir dataHome;
    ScopedEnvironment dataHomeVariable{"XDG_DATA_HOME", dataHome.path()};
    engine::MessengerPair pair;
    QObject appContext;
    FakePrivilegeBackend::State privilegeState;
    Privileges privileges{std::make_unique<FakePrivilegeBackend>(privilegeState),
                          quietPrivilegeOptions()};
    InProcessServiceStarter::Script serviceScript;
    std::unique_ptr<TunnelChannelBridge> bridge;
    engine::MethodChannel core{pair.appEnd(), kCoreChannelName, &appContext};
    engine::EventChannel status{pair.appEnd(), kStatusChannelName, &appContext};
    std::vector<Value> events;
};

struct CoreCase {
    const char* name;
    const char* method;
    Value argument;
    MethodResult expected;
};
void PrintTo(const CoreCase& c, std::ostream* out) {
    *out << c.name;
}

class CoreCalls : public TunnelChannels, public testing::WithParamInterface<CoreCase> {};

TEST_P(CoreCalls, AnswerAsTheMethodTableSays) {
    EXPECT_TRUE(sameResult(call(GetParam().method, GetParam().argument), GetParam().expected));
}

const MethodResult kNotAMap = MethodResult::error("INVALID_ARGS", "Arguments must be a map");
const MethodResult kNoConfig = MethodResult::error("INVALID_CONFIG", "Configuration is required");
const MethodResult kConfigNotText =
    MethodResult::error("INVALID_CONFIG", "Configuration must be a string");

INSTANTIATE_TEST_SUITE_P(
    Table, CoreCalls,
    testing::Values(
        CoreCase{"StartWithoutArgument", "startKwt", Value(), kNotAMap},
        CoreCase{"StartWithList", "startKwt", Value(engine::List{Value("config")}), kNotAMap},
        CoreCase{"StartWithText", "startKwt", Value("{}"), kNotAMap},
        CoreCase{"StartWithoutConfig", "startKwt",
                 Value(engine::Map{{Value("configuration"), Value("{}")}}), kNoConfig},
        CoreCase{"StartWithNumberConfig", "startKwt", configArgument(Value(std::int32_t(5))),
                 kConfigNotText},
        CoreCase{"StartWithNullConfig", "startKwt", configArgument(Value()), kConfigNotText},
        CoreCase{"StopWhenStopped", "stopKwt", Value(), MethodResult::success(true)},
        CoreCase{"StatusWhenStopped", "getKwtStatus", Value(), MethodResult::success("STOPPED")},
        CoreCase{"SelectOutbound", "selectOutbound", Value("proxy-1"),
                 MethodResult::notImplemented()},
        CoreCase{"UnknownMethod", "startkwt", Value(), MethodResult::notImplemented()},
        CoreCase{"AdminCheck", "checkKwtPermission", Value(), MethodResult::success(false)},
        CoreCase{"UacCheck", "isUACEnabled", Value(), MethodResult::success(false)}),
    [](const testing::TestParamInfo<CoreCase>& info) { return std::string(info.param.name); });

TEST_F(TunnelChannels, EmptyConfigurationIsAccepted) {
    EXPECT_TRUE(
        sameResult(call("startKwt", configArgument(Value(""))), MethodResult::success(true)));
}

TEST_F(TunnelChannels, FoldersAreTheHostsOwnInTheUsersDataFolder) {
    const std::string hostFolder = dataHome.path() + "/com.orvendel.corvalin";
    EXPECT_TRUE(
        sameResult(call("getLogFilePath"), MethodResult::success(hostFolder + "/debug.log")));
    EXPECT_TRUE(std::filesystem::is_regular_file(hostFolder + "/debug.log"));
    EXPECT_TRUE(sameResult(call("getRuleSetDir"), MethodResult::success(hostFolder + "/rules")));
    EXPECT_TRUE(std::filesystem::is_directory(hostFolder + "/rules"));
}

TEST_F(TunnelChannels, RuleSetFolderThatCannotBeCreatedAnswersNull) {
    const std::string hostFolder = dataHome.path() + "/com.orvendel.corvalin";
    std::filesystem::create_directories(hostFolder);
    std::ofstream(hostFolder + "/rules") << "not a folder";
    EXPECT_TRUE(sameResult(call("getRuleSetDir"), MethodResult::success(Value())));
}

TEST_F(TunnelChannels, ListenBeforeAnyStartGivesOneStoppedEvent) {
    listen();
    ASSERT_TRUE(waitForStatuses(1));
    call("getKwtStatus"); // replies travel behind the events sent before them
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], Value(engine::Map{{Value("type"), Value("status")},
                                           {Value("data"), Value("STOPPED")}}));
}

TEST_F(TunnelChannels, StartAndStopReportEveryStatusInOrder) {
    listen();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(sameResult(call("startKwt", configArgument(Value("{\"a\":1}"))),
                           MethodResult::success(true)));
    ASSERT_TRUE(waitForStatuses(3));
    EXPECT_TRUE(sameResult(call("getKwtStatus"), MethodResult::success("STARTED")));
    EXPECT_TRUE(sameResult(call("stopKwt"), MethodResult::success(true)));
    ASSERT_TRUE(waitForStatuses(5));
    const std::string lines = testing::internal::GetCapturedStdout();

    EXPECT_THAT(statuses(), ElementsAre("STOPPED", "STARTING", "STARTED", "STOPPING", "STOPPED"));
    EXPECT_THAT(lines, HasSubstr("Starting Windows service with config (length: 7)\n"));
    EXPECT_THAT(lines, HasSubstr("Stopping Windows service\n"));

    // A stop on the stopped tunnel answers true and reports nothing.
    EXPECT_TRUE(sameResult(call("stopKwt"), MethodResult::success(true)));
    drainEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(events.size(), 5u);
}

struct FailingStartCase {
    const char* name;
    fake_tunnel::Behaviour behaviour;
};
void PrintTo(const FailingStartCase& c, std::ostream* out) {
    *out << c.name;
}

class FailingStart : public TunnelChannels, public testing::WithParamInterface<FailingStartCase> {};

TEST_P(FailingStart, AnswersStartFailedAfterStartingAndStopped) {
    fake_tunnel::reset(GetParam().behaviour);
    listen();
    EXPECT_TRUE(sameResult(call("startKwt", configArgument(Value("{}"))),
                           MethodResult::error("START_FAILED", "Failed to start service")));
    ASSERT_TRUE(waitForStatuses(3));
    EXPECT_THAT(statuses(), ElementsAre("STOPPED", "STARTING", "STOPPED"));
    EXPECT_TRUE(sameResult(call("getKwtStatus"), MethodResult::success("STOPPED")));
}

INSTANTIATE_TEST_SUITE_P(
    LibraryFailures, FailingStart,
    testing::Values(FailingStartCase{"NewServiceFails", {.failNewService = true}},
                    FailingStartCase{"ServiceStartFails", {.startError = "tun device busy"}}),
    [](const testing::TestParamInfo<FailingStartCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(TunnelChannels, FailingStopAnswersStopFailedAndEndsStopped) {
    listen();
    ASSERT_TRUE(
        sameResult(call("startKwt", configArgument(Value("{}"))), MethodResult::success(true)));
    fake_tunnel::reset({.closeError = "device gone"});

    EXPECT_TRUE(
        sameResult(call("stopKwt"), MethodResult::error("STOP_FAILED", "Failed to stop service")));
    ASSERT_TRUE(waitForStatuses(5));
    EXPECT_THAT(statuses(), ElementsAre("STOPPED", "STARTING", "STARTED", "STOPPING", "STOPPED"));
    EXPECT_TRUE(sameResult(call("getKwtStatus"), MethodResult::success("STOPPED")));
}

TEST_F(TunnelChannels, StartDuringAStartWaitsAndAnswersAlreadyRunning) {
    fake_tunnel::reset({.holdNewService = true});
    auto first = callLater("startKwt", configArgument(Value("{}")));
    ASSERT_TRUE(fake_tunnel::waitUntilHeld());
    auto second = callLater("startKwt", configArgument(Value("{}")));
    fake_tunnel::release();

    ASSERT_TRUE(waitFor([&] { return first->has_value() && second->has_value(); }));
    EXPECT_TRUE(sameResult(**first, MethodResult::success(true)));
    EXPECT_TRUE(
        sameResult(**second, MethodResult::error("ALREADY_RUNNING", "Service is already running")));
}

TEST_F(TunnelChannels, NewListenerLearnsTheCurrentStatusAndCancelledOneHearsNothing) {
    ASSERT_TRUE(
        sameResult(call("startKwt", configArgument(Value("{}"))), MethodResult::success(true)));
    listen();
    ASSERT_TRUE(waitFor([&] { return !events.empty() && statuses().back() == "STARTED"; }));
    // The listener hears the bridge's last status at once and then every later change, in
    // order and once each. The status hand-over may still be on its way after the reply, so
    // the first status can be any of the start's.
    const std::vector<std::string> start = {"STOPPED", "STARTING", "STARTED"};
    const std::vector<std::string> heardOnListen = statuses();
    ASSERT_LE(heardOnListen.size(), start.size());
    EXPECT_TRUE(std::equal(heardOnListen.rbegin(), heardOnListen.rend(), start.rbegin()))
        << testing::PrintToString(heardOnListen);

    status.cancel();
    const size_t heard = events.size();
    EXPECT_TRUE(sameResult(call("stopKwt"), MethodResult::success(true)));
    drainEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(events.size(), heard);

    listen();
    ASSERT_TRUE(waitFor([&] { return events.size() > heard && statuses().back() == "STOPPED"; }));
}

struct PermissionCase {
    const char* name;
    bool admin;
    bool promptAvailable;
    ElevatedStartOutcome startOutcome;
    bool expectedUac;
    bool expectedRequest;
    bool expectedCheckAfter; // "checkKwtPermission" once the request has been answered
    int expectedElevatedStarts;
};
void PrintTo(const PermissionCase& c, std::ostream* out) {
    *out << c.name;
}

class Permissions : public TunnelChannels, public testing::WithParamInterface<PermissionCase> {};

TEST_P(Permissions, AnswerFromTheElevationDecisionsAndTheService) {
    const PermissionCase& c = GetParam();
    privilegeState.admin = c.admin;
    privilegeState.promptAvailable = c.promptAvailable;
    serviceScript.elevatedOutcome = c.startOutcome;
    testing::internal::CaptureStdout();

    EXPECT_TRUE(sameResult(call("checkKwtPermission"), MethodResult::success(c.admin)));
    EXPECT_TRUE(sameResult(call("isUACEnabled"), MethodResult::success(c.expectedUac)));
    EXPECT_TRUE(sameResult(call("requestKwtPermission"), MethodResult::success(c.expectedRequest)));
    EXPECT_TRUE(
        sameResult(call("checkKwtPermission"), MethodResult::success(c.expectedCheckAfter)));
    const std::string lines = testing::internal::GetCapturedStdout();

    EXPECT_THAT(lines, HasSubstr(std::string("Check permission - Running as admin: ") +
                                 (c.admin ? "Yes" : "No") + "\n"));
    EXPECT_THAT(lines, HasSubstr("Request permission called\n"));
    EXPECT_EQ(serviceScript.elevatedStarts, c.expectedElevatedStarts);
    EXPECT_EQ(serviceScript.ownRightsStarts, 0) << "a permission question started a service";
}

INSTANTIATE_TEST_SUITE_P(
    Flows, Permissions,
    testing::Values(PermissionCase{"Administrator", true, true, ElevatedStartOutcome::Started, true,
                                   true, true, 0},
                    PermissionCase{"NoElevationMechanism", false, false,
                                   ElevatedStartOutcome::Started, false, true, false, 0},
                    PermissionCase{"PromptDeclined", false, true, ElevatedStartOutcome::Declined,
                                   true, false, false, 1},
                    // The service runs with the rights now; the window still has none of its own.
                    PermissionCase{"PromptAccepted", false, true, ElevatedStartOutcome::Started,
                                   true, true, true, 1}),
    [](const testing::TestParamInfo<PermissionCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(TunnelChannels, WithAPromptOnlyTheRequestStartsAServiceAndTheTunnelRunsThere) {
    privilegeState.promptAvailable = true;
    EXPECT_TRUE(sameResult(call("startKwt", configArgument(Value("{}"))),
                           MethodResult::error("NO_SERVICE", "Service not initialized")));
    EXPECT_EQ(serviceScript.ownRightsStarts, 0);

    EXPECT_TRUE(sameResult(call("requestKwtPermission"), MethodResult::success(true)));
    EXPECT_TRUE(
        sameResult(call("startKwt", configArgument(Value("{}"))), MethodResult::success(true)));
    EXPECT_TRUE(sameResult(call("getKwtStatus"), MethodResult::success("STARTED")));
    EXPECT_EQ(serviceScript.elevatedStarts, 1);
    EXPECT_EQ(serviceScript.ownRightsStarts, 0);
    // A second request finds the service running with its rights: no second prompt.
    EXPECT_TRUE(sameResult(call("requestKwtPermission"), MethodResult::success(true)));
    EXPECT_EQ(serviceScript.elevatedStarts, 1);
}

// What the app hears, events and replies in one journal: a start's or stop's status events
// come before its reply, so the app never sees a finished call followed by its own "STARTING".
TEST_F(TunnelChannels, EventsOfAStartOrStopComeBeforeItsReply) {
    std::vector<std::string> journal;
    status.listen({}, {.onEvent =
                           [&](const Value& event) {
                               const Value* data = event.find("data");
                               journal.push_back(data && data->text() ? *data->text() : "?");
                           },
                       .onError = {},
                       .onDone = {}});
    ASSERT_TRUE(waitFor([&] { return journal.size() == 1; }));
    auto ask = [&](const std::string& method, Value argument = {}) {
        bool answered = false;
        core.invokeMethod(method, std::move(argument), [&](const MethodResult& result) {
            journal.push_back(result.isSuccess() ? "reply" : "error " + result.errorInfo().code);
            answered = true;
        });
        EXPECT_TRUE(waitFor([&] { return answered; }));
        drainEvents(std::chrono::milliseconds(20)); // nothing may trail the reply
    };

    ask("startKwt", configArgument(Value("{}")));
    ask("stopKwt");
    fake_tunnel::reset({.startError = "tun device busy"});
    ask("startKwt", configArgument(Value("{}")));

    EXPECT_THAT(journal,
                ElementsAre("STOPPED", "STARTING", "STARTED", "reply", "STOPPING", "STOPPED",
                            "reply", "STARTING", "STOPPED", "error START_FAILED"));
}

TEST_F(TunnelChannels, ClosingDuringAStartWaitsForItAndSendsNothingMore) {
    fake_tunnel::reset({.holdNewService = true});
    listen();
    ASSERT_TRUE(waitForStatuses(1));
    auto start = callLater("startKwt", configArgument(Value("{}")));
    ASSERT_TRUE(fake_tunnel::waitUntilHeld());

    // The start finishes while the shutdown waits for it, or, on a slow machine, just before
    // the shutdown begins; then its reply and events were owed before the shutdown.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fake_tunnel::release();
    });
    bridge->shutdownBridge();
    releaser.join();
    drainEvents(std::chrono::milliseconds(100));

    // Nothing of the shutdown's own stop reaches the app, and the start never fails.
    if (start->has_value()) {
        EXPECT_TRUE(sameResult(**start, MethodResult::success(true)));
    }
    const std::vector<std::string> heard = statuses();
    const std::vector<std::string> startStatuses = {"STOPPED", "STARTING", "STARTED"};
    EXPECT_TRUE(!heard.empty() && heard.size() <= startStatuses.size() &&
                std::equal(heard.begin(), heard.end(), startStatuses.begin()))
        << testing::PrintToString(heard);
    // The tunnel that the start brought up was closed again.
    EXPECT_THAT(fake_tunnel::calls(), ElementsAre("NewService", "ServiceStart", "ServiceClose"));
    // A call after the shutdown finds no handler.
    EXPECT_TRUE(sameResult(call("getKwtStatus"), MethodResult::notImplemented()));
}

TEST_F(TunnelChannels, WorkerThatOutlivesTheBridgeAnswersNothing) {
    std::promise<void> entered;
    std::promise<void> proceed;
    std::shared_future<void> proceedSignal = proceed.get_future().share();
    privilegeState.duringAdminQuery = [&entered, proceedSignal] {
        entered.set_value();
        proceedSignal.wait();
    };
    auto answer = callLater("checkKwtPermission");
    entered.get_future().wait();

    bridge->shutdownBridge();
    proceed.set_value();
    // Takes the check's lock, so the worker is past the check when this returns.
    EXPECT_FALSE(privileges.isRunningAsAdmin());
    drainEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(answer->has_value());

    // As the window does: the bridge goes, then the engine, which closes the messenger. The
    // call the bridge never answered gets the engine's empty reply, which no longer arrives.
    bridge.reset();
    pair.close();
    drainEvents(std::chrono::milliseconds(50));
    EXPECT_FALSE(answer->has_value());
}

// The stand-in tunnel library as the program links it.
class TunnelChannelsWithTheLinkedLibrary : public TunnelChannels {
protected:
    const corvalin::host::TunnelLibrary& tunnelLibrary() override {
        return corvalin::host::linkedTunnelLibrary();
    }
};

TEST_F(TunnelChannelsWithTheLinkedLibrary, RefusedConfigurationAnswersStartFailed) {
    listen();
    EXPECT_TRUE(sameResult(call("startKwt", configArgument(Value("not a configuration"))),
                           MethodResult::error("START_FAILED", "Failed to start service")));
    ASSERT_TRUE(waitForStatuses(3));
    EXPECT_THAT(statuses(), ElementsAre("STOPPED", "STARTING", "STOPPED"));
}

} // namespace
