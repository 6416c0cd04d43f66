// The keyed task scheduler with bodies completed by hand, in virtual time: lane order,
// coalescing by key, promotion, the high-lane limit, the time-out, leaving before and after
// the start, and the type-erased probe scheduler's typed results.
#include "connection/probing/keyed_task_scheduler.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <map>

namespace {

using corvalin::connection::CancelSignalPtr;
using corvalin::connection::KeyedTaskScheduler;
using corvalin::connection::makeCancelSignal;
using corvalin::connection::ProbeScheduler;
using corvalin::connection::scheduleKeyedTask;
using corvalin::connection::TaskCancelHandlePtr;
using corvalin::platform::ManualTimers;
using corvalin::platform::OneShot;
using namespace std::chrono_literals;

// What a waiter holds once the scheduler gave it none.
const std::optional<std::optional<int>> kNoInt{std::optional<int>()};

void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// Bodies that wait until the test completes them; records which keys started, in order.
class HandBodies {
public:
    KeyedTaskScheduler<int>::Body body(const std::string& key) {
        return [this, key](TaskCancelHandlePtr handle) -> QCoro::Task<int> {
            started.push_back(key);
            handles[key] = handle;
            auto shot = std::make_shared<OneShot<int>>();
            shots[key] = shot;
            everyShot.push_back(shot);
            return wait(shot);
        };
    }
    void complete(const std::string& key, int value) { shots.at(key)->complete(value); }
    // Ends every body still waiting, so no coroutine is left suspended.
    void completeAll() {
        for (auto& shot : everyShot)
            shot->complete(0);
    }

    std::vector<std::string> started;
    std::map<std::string, TaskCancelHandlePtr> handles;

private:
    static QCoro::Task<int> wait(std::shared_ptr<OneShot<int>> shot) {
        std::optional<int> value = co_await shot->wait();
        if (!value)
            throw std::runtime_error("never completed");
        co_return *value;
    }
    std::map<std::string, std::shared_ptr<OneShot<int>>> shots; // the latest body per key
    std::vector<std::shared_ptr<OneShot<int>>> everyShot;
};

class Scheduler : public ::testing::Test {
protected:
    using Outcome = std::shared_ptr<testing_support::TaskOutcome<std::optional<int>>>;

    Outcome request(const std::string& key, bool high = false, CancelSignalPtr signal = {}) {
        return testing_support::startTask(
            scheduler.schedule(signal ? signal : makeCancelSignal(), high, bodies.body(key), key));
    }

    void TearDown() override {
        for (int round = 0; round < 5; ++round) { // finishing starts queued bodies
            bodies.completeAll();
            settle();
        }
    }

    ManualTimers timers;
    KeyedTaskScheduler<int> scheduler{timers, 6, 12s};
    HandBodies bodies;
};

TEST_F(Scheduler, RunsSixAtOnceThenTheRestInRequestOrder) {
    std::vector<Outcome> outcomes;
    for (int i = 1; i <= 8; ++i)
        outcomes.push_back(request("k" + std::to_string(i)));
    EXPECT_EQ(bodies.started, (std::vector<std::string>{"k1", "k2", "k3", "k4", "k5", "k6"}));
    bodies.complete("k1", 1);
    settle();
    EXPECT_EQ(bodies.started.size(), 7u);
    EXPECT_EQ(bodies.started.back(), "k7");
    bodies.complete("k3", 3);
    settle();
    EXPECT_EQ(bodies.started.back(), "k8");
    EXPECT_TRUE(outcomes[0]->done);
    EXPECT_EQ(outcomes[0]->value, std::optional<std::optional<int>>(1));
    EXPECT_EQ(scheduler.runningCount(), 6);
}

TEST_F(Scheduler, HighLaneTakesAtMostFourSlotsWhileNormalWorkWaits) {
    // Every slot busy first, so both lanes fill before anything starts.
    for (int i = 1; i <= 6; ++i)
        request("busy" + std::to_string(i));
    for (int i = 1; i <= 6; ++i)
        request("h" + std::to_string(i), true);
    request("n1");
    request("n2");
    for (int i = 1; i <= 6; ++i) {
        bodies.complete("busy" + std::to_string(i), 0);
        settle();
    }
    // Four high tasks, then both normal ones, though two high ones still wait.
    EXPECT_EQ(std::vector<std::string>(bodies.started.begin() + 6, bodies.started.end()),
              (std::vector<std::string>{"h1", "h2", "h3", "h4", "n1", "n2"}));
    EXPECT_EQ(scheduler.runningHighCount(), 4);
    EXPECT_EQ(scheduler.queuedKeys(true), (std::vector<std::string>{"h5", "h6"}));
    bodies.complete("n1", 0);
    settle();
    // The normal lane is empty now: the high lane may use every slot.
    EXPECT_EQ(bodies.started.back(), "h5");
    EXPECT_EQ(scheduler.runningHighCount(), 5);
}

TEST_F(Scheduler, OneTaskPerKeyAndEveryWaiterGetsItsResult) {
    for (int i = 1; i <= 6; ++i)
        request("busy" + std::to_string(i));
    auto first = request("shared");
    auto second = request("shared");
    EXPECT_EQ(scheduler.queuedKeys(false).size(), 1u);
    bodies.complete("busy1", 0);
    settle();
    bodies.complete("shared", 42);
    settle();
    EXPECT_EQ(std::count(bodies.started.begin(), bodies.started.end(), "shared"), 1);
    EXPECT_EQ(first->value, std::optional<std::optional<int>>(42));
    EXPECT_EQ(second->value, std::optional<std::optional<int>>(42));
    EXPECT_FALSE(scheduler.hasTaskFor("shared"));
}

TEST_F(Scheduler, HighRequestPromotesAQueuedTaskButNotARunningOne) {
    for (int i = 1; i <= 6; ++i)
        request("busy" + std::to_string(i));
    request("h1", true);
    request("n1");
    request("n2");
    request("n1", true);
    EXPECT_EQ(scheduler.queuedKeys(true), (std::vector<std::string>{"h1", "n1"}));
    EXPECT_EQ(scheduler.queuedKeys(false), (std::vector<std::string>{"n2"}));
    // Once running, a high request changes neither its lane nor the counts.
    request("busy2", true);
    EXPECT_EQ(scheduler.runningHighCount(), 0);
    EXPECT_EQ(scheduler.queuedKeys(true).size(), 2u);
}

TEST_F(Scheduler, FiredSignalGivesNoneAtOnceAndMakesNoTask) {
    auto signal = makeCancelSignal();
    signal->fireCancel();
    auto outcome = request("k", false, signal);
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, kNoInt);
    EXPECT_TRUE(bodies.started.empty());
    EXPECT_FALSE(scheduler.hasTaskFor("k"));
}

TEST_F(Scheduler, AWaiterThatLeavesGetsNoneTheOtherTheResult) {
    auto leaving = makeCancelSignal();
    auto left = request("k", false, leaving);
    auto staying = request("k");
    leaving->fireCancel();
    settle();
    EXPECT_EQ(left->value, kNoInt);
    EXPECT_FALSE(staying->done);
    EXPECT_FALSE(bodies.handles.at("k")->cancelled());
    bodies.complete("k", 7);
    settle();
    EXPECT_EQ(staying->value, std::optional<std::optional<int>>(7));
}

TEST_F(Scheduler, LastWaiterLeavingAQueuedTaskDropsIt) {
    for (int i = 1; i <= 6; ++i)
        request("busy" + std::to_string(i));
    auto signal = makeCancelSignal();
    request("queued", false, signal);
    signal->fireCancel();
    EXPECT_FALSE(scheduler.hasTaskFor("queued"));
    EXPECT_TRUE(scheduler.queuedKeys(false).empty());
    bodies.complete("busy1", 0);
    settle();
    EXPECT_EQ(std::count(bodies.started.begin(), bodies.started.end(), "queued"), 0);
}

TEST_F(Scheduler, LastWaiterLeavingARunningTaskFiresItsHandleAndFreesTheKey) {
    auto signal = makeCancelSignal();
    request("k", false, signal);
    auto handle = bodies.handles.at("k");
    signal->fireCancel();
    EXPECT_TRUE(handle->cancelled());
    EXPECT_EQ(scheduler.runningCount(), 1); // the slot is kept until the body ends
    auto again = request("k");
    EXPECT_EQ(std::count(bodies.started.begin(), bodies.started.end(), "k"), 2);
    EXPECT_NE(bodies.handles.at("k"), handle);
}

TEST_F(Scheduler, ABodyPastItsTimeOutGivesNoneAndFreesItsSlot) {
    auto slow = request("slow");
    timers.advance(6s);
    for (int i = 1; i <= 6; ++i)
        request("k" + std::to_string(i));
    EXPECT_EQ(scheduler.queuedKeys(false), (std::vector<std::string>{"k6"}));
    timers.advance(5999ms);
    settle();
    EXPECT_FALSE(slow->done);
    timers.advance(1ms);
    settle();
    EXPECT_TRUE(slow->done);
    EXPECT_EQ(slow->value, kNoInt);
    EXPECT_TRUE(bodies.handles.at("slow")->cancelled());
    EXPECT_EQ(bodies.started.back(), "k6");
    // Its late result changes nothing.
    bodies.complete("slow", 1);
    settle();
    EXPECT_EQ(scheduler.runningCount(), 6);
}

TEST_F(Scheduler, AFailingBodyGivesNone) {
    auto failing = [](TaskCancelHandlePtr) -> QCoro::Task<int> {
        throw std::runtime_error("broken");
        co_return 0;
    };
    auto outcome =
        testing_support::startTask(scheduler.schedule(makeCancelSignal(), false, failing, "k"));
    settle();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, kNoInt);
    EXPECT_EQ(scheduler.runningCount(), 0);
}

TEST(ProbeSchedulerTypes, AWaiterExpectingAnotherTypeGetsNone) {
    ManualTimers timers;
    ProbeScheduler scheduler(timers, 6, 12s);
    auto gate = std::make_shared<OneShot<bool>>();
    std::function<QCoro::Task<int>(TaskCancelHandlePtr)> number =
        [gate](TaskCancelHandlePtr) -> QCoro::Task<int> {
        co_await gate->wait();
        co_return 5;
    };
    std::function<QCoro::Task<std::string>(TaskCancelHandlePtr)> text =
        [](TaskCancelHandlePtr) -> QCoro::Task<std::string> { co_return "unused"; };
    auto asNumber = testing_support::startTask(
        scheduleKeyedTask<int>(scheduler, makeCancelSignal(), false, number, "k"));
    // Same key while the first runs: its body is ignored and the number is no text.
    auto asText = testing_support::startTask(
        scheduleKeyedTask<std::string>(scheduler, makeCancelSignal(), false, text, "k"));
    gate->complete(true);
    settle();
    EXPECT_EQ(asNumber->value, std::optional<std::optional<int>>(5));
    EXPECT_TRUE(asText->done);
    EXPECT_EQ(asText->value,
              std::optional<std::optional<std::string>>(std::optional<std::string>()));
}

} // namespace
