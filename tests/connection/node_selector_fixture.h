/*
 * Runs a node selector for tests without network or real time: its clock, probes, connectivity,
 * breaker storage and log are all fakes held as members. The selector reaches them through two
 * sets of callbacks, one given at construction and one at attach, and reads the members when it
 * calls, so a test changes a member first and then notifies. Time moves only when a test advances
 * the timers, and queued coroutines run only when the event loop is pumped, so the helpers
 * alternate the two.
 */
#pragma once

// A node selector over fakes in virtual time: a controller whose status the test sets, a cache
// store holding one configuration, connectivity kinds, a probe runner that answers per server
// after a chosen delay, the breaker's preference in memory, and the log lines it wrote.

#include "connection/config/config_document.h"
#include "connection/probing/node_selector.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <ctime>
#include <map>

namespace connection_test {

using namespace corvalin::connection;
using corvalin::Json;
using corvalin::platform::ManualTimers;
using namespace std::chrono_literals;

// One pass may run a handler that posts further events, so ten passes are made to let short chains
// finish. Virtual time does not move here.
inline void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// An answer written as {reachableIn(40)} keeps the delay of 10 ms, which is one step of drive().
struct FakeAnswer {
    NodeProbeResult result;
    std::chrono::milliseconds delay{10};
};

inline Json nodeOutbound(const std::string& tag, const std::string& server,
                         std::int64_t port = 443) {
    return Json{{"type", "vless"}, {"tag", tag}, {"server", server}, {"server_port", port}};
}
// Only a "selector" gets a default, its first member. Reordering tests use this to see that such a
// group is left as it was.
inline Json groupOutbound(const std::string& type, const std::string& tag,
                          std::vector<std::string> members) {
    Json group{{"type", type}, {"tag", tag}, {"outbounds", members}};
    if (type == "selector")
        group["default"] = members.empty() ? "" : members.front();
    return group;
}
// The log and route parts give the document content outside "outbounds", so a test can tell
// whether a change stayed within the outbounds.
inline std::string encodedDocument(std::vector<Json> outbounds) {
    Json document{{"log", {{"level", "warn"}}}, {"outbounds", outbounds}};
    document["route"] = Json{{"final", "Proxy"}};
    return encodeConfigDocument(document);
}

class SelectorFixture : public ::testing::Test {
protected:
    // The time zone is fixed because breaker times are logged in local time and compared as text.
    SelectorFixture() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        selector = std::make_unique<NodeSelector>(collaborators());
    }
    ~SelectorFixture() override {
        // The selector goes first, while the members its callbacks use still exist. The 30 s then
        // let sleeping fakes wake and end before those members are destroyed; the longest delay a
        // test here sets is 3 s.
        selector.reset();
        drive(30s);
    }

    // May be called again for a second selector. Both then share the same fakes, so a stored
    // breaker time outlives the first selector as it would a restart.
    NodeSelectorCollaborators collaborators() {
        NodeSelectorCollaborators made;
        made.schedulerOf = [this]() -> ProbeScheduler& { return scheduler; };
        made.probeRunner = [this](OutboundNode node, TaskCancelHandlePtr handle) {
            return answer(std::move(node), std::move(handle));
        };
        made.clock = &timers;
        made.connectivityCheck = [this]() -> QCoro::Task<corvalin::platform::ConnectionKinds> {
            co_return corvalin::platform::ConnectionKinds(kinds);
        };
        made.connectivityChanges = nullptr; // tests call onSelectorNetworkChange themselves
        made.breakerLoader = [this]() -> QCoro::Task<std::optional<std::int64_t>> {
            co_return storedBreakerMs;
        };
        made.breakerStore = [this](std::int64_t ms) -> QCoro::Task<> {
            storedBreakerMs = ms;
            co_return;
        };
        made.logLine = [this](const std::string& line) { lines.push_back(line); };
        return made;
    }

    // The tag is recorded before the wait, so `probed` counts probes that were started, including
    // those cancelled later.
    QCoro::Task<NodeProbeResult> answer(OutboundNode node, TaskCancelHandlePtr handle) {
        probed.push_back(node.tag);
        // Looked up by server, not by tag, and copied before the sleep: changing `answers`
        // afterwards does not affect a probe already running.
        FakeAnswer fake = answers.count(node.server)
                              ? answers[node.server]
                              : FakeAnswer{{std::nullopt, std::nullopt, "tcp_error"}, 10ms};
        co_await corvalin::platform::sleepFor(timers, fake.delay);
        // Cancellation is seen only after the sleep, so a cancelled probe still takes its whole
        // delay and then reports "aborted".
        if (handle->cancelled())
            co_return NodeProbeResult{std::nullopt, std::nullopt, "aborted"};
        co_return fake.result;
    }

    NodeSelectorContext context() {
        NodeSelectorContext made;
        made.statusText = [this] { return status; };
        made.isBusy = [this] { return busy; };
        // There is one slot per kind of listener: a new registration replaces the last, and
        // stopping empties the slot.
        made.listenToController = [this](std::function<void()> onChange) {
            controllerListener = std::move(onChange);
            return StopListening([this] { controllerListener = nullptr; });
        };
        made.encodedConfig = [this] { return storedConfig; };
        made.selectedZone = [this] { return selectedZone; };
        made.settingsReady = []() -> QCoro::Task<> { co_return; };
        made.listenToCacheStore = [this](std::function<void()> onChange) {
            cacheListener = std::move(onChange);
            return StopListening([this] { cacheListener = nullptr; });
        };
        made.isCountryRestricted = [this](const std::string& code) {
            return restrictedCountries.count(code) > 0;
        };
        made.fetchNativeStatus = [this]() -> QCoro::Task<std::string> {
            // Counted before the wait, so a question still open is included.
            ++nativeQuestions;
            co_await corvalin::platform::sleepFor(timers, nativeDelay);
            co_return std::string(nativeStatus); // a member would be moved out
        };
        return made;
    }

    // Attaches and lets the first sweep ("app-open") schedule and finish its probes.
    void attach() {
        selector->attach(context());
        drive(1s);
    }

    // Runs queued work and moves virtual time `by` in steps of 10 ms.
    void drive(std::chrono::milliseconds by) {
        // Queued work runs first so that its sleeps start at the present time, and again after
        // each step so that a woken coroutine can start its next one. A span that is no multiple
        // of 10 ms is rounded up: 15 ms advances 20 ms.
        settle();
        for (auto passed = 0ms; passed < by; passed += 10ms) {
            timers.advance(10ms);
            settle();
        }
    }

    // The controller notifies with a new status.
    void setStatus(const std::string& text, bool isBusy = false) {
        // Both values must be in place before the listener runs, since the selector reads them
        // back through the context.
        status = text;
        busy = isBusy;
        if (controllerListener)
            controllerListener();
        settle();
    }

    // Advances time only until the task is done, so the clock afterwards shows how long the
    // decision took. A task still open after `budget` fails the test.
    std::string reorder(const std::string& text, std::optional<std::string> tag = {},
                        std::chrono::milliseconds budget = 2s) {
        auto outcome = testing_support::startTask(selector->reorderForConnect(text, tag));
        for (auto passed = 0ms; passed < budget && !outcome->done; passed += 10ms) {
            settle();
            // Asked again because settle() may have finished the task; advancing regardless would
            // add 10 ms to the measured time.
            if (!outcome->done)
                timers.advance(10ms);
        }
        settle();
        EXPECT_TRUE(outcome->done);
        return outcome->value.value_or("<did not finish>");
    }

    // Starts a task without a value and lets queued work run; it may still be waiting.
    void runVoid(QCoro::Task<> task) {
        // The task is passed by value so that the coroutine's own frame holds it while it waits,
        // after this function has returned.
        auto runner = [](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); };
        runner(std::move(task));
        settle();
    }

    // Keeps the order of writing, so [1] is the second matching line.
    std::vector<std::string> linesWith(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.find(part) != std::string::npos)
                found.push_back(line);
        return found;
    }
    std::string lastLine() const { return lines.empty() ? "" : lines.back(); }

    // Declared before the scheduler, which is built on it and is therefore destroyed earlier.
    ManualTimers timers;
    ProbeScheduler scheduler{timers, 6, 12s};
    std::unique_ptr<NodeSelector> selector;

    std::map<std::string, FakeAnswer> answers; // by server
    std::vector<std::string> probed;
    corvalin::platform::ConnectionKinds kinds{"wifi"};
    std::optional<std::int64_t> storedBreakerMs;
    std::vector<std::string> lines;

    std::string status = "STOPPED";
    bool busy = false;
    std::function<void()> controllerListener;
    std::function<void()> cacheListener;
    std::optional<std::string> storedConfig;
    std::optional<std::string> selectedZone;
    std::set<std::string> restrictedCountries;
    std::string nativeStatus = "STOPPED";
    std::chrono::milliseconds nativeDelay{0};
    int nativeQuestions = 0;
};

inline NodeProbeResult reachableIn(std::int64_t ms) {
    return {ms, std::nullopt, std::nullopt};
}
inline NodeProbeResult unreachable() {
    return {std::nullopt, std::nullopt, "tcp_error"};
}

} // namespace connection_test
