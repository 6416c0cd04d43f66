// launch, the owner guard and wait-at-most: failures are logged, a gone owner ends a flow
// quietly, and a task that loses its race runs on to its end.
#include "platform/coroutines.h"

#include "../backend/virtual_time.h"
#include "captured_log.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace corvalin::platform;
using namespace std::chrono_literals;
using backend_test::runVirtual;
using backend_test::settle;
using testing_support::CapturedLog;

namespace {

QCoro::Task<int> valueAfter(Timers& timers, std::chrono::milliseconds delay, int value,
                            std::shared_ptr<bool> finished = nullptr) {
    co_await sleepFor(timers, delay);
    if (finished)
        *finished = true;
    co_return value;
}

QCoro::Task<int> failAfter(Timers& timers, std::chrono::milliseconds delay) {
    co_await sleepFor(timers, delay);
    throw std::runtime_error("the service said no");
}

// Moves virtual time in small steps, letting resumed flows schedule their next waits.
void advanceSettled(ManualTimers& timers, std::chrono::milliseconds by) {
    for (auto step = 0ms; step < by; step += 100ms) {
        timers.advance(100ms);
        settle();
    }
}

TEST(Launch, LogsWhatEscapesWithTheOwnersClass) {
    ManualTimers timers;
    CapturedLog log;
    QObject owner;
    owner.setObjectName("accountPage");
    launch(&owner, failAfter(timers, 1s));
    timers.advance(1s);
    settle();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[coroutine] A flow of QObject \"accountPage\" ended with an "
                              "error: the service said no");
}

struct GuardedFlow {
    std::string reached;
    QCoro::Task<> run(QObject* owner, Timers& timers) {
        OwnerGuard guard(owner);
        auto first = co_await guard(valueAfter(timers, 1s, 1));
        reached = "first " + std::to_string(first);
        co_await sleepFor(timers, 1s);
        co_await guard;
        reached = "second";
    }
};

TEST(OwnerGuard, EndsTheFlowQuietlyWhenTheOwnerWentDuringAnAwait) {
    ManualTimers timers;
    CapturedLog log;
    struct Case {
        std::chrono::milliseconds deleteAt;
        std::string reached;
    } cases[] = {{500ms, ""}, {1500ms, "first 1"}, {5s, "second"}};
    for (const auto& c : cases) {
        GuardedFlow flow;
        auto owner = std::make_unique<QObject>();
        launch(owner.get(), flow.run(owner.get(), timers));
        advanceSettled(timers, c.deleteAt);
        owner.reset();
        advanceSettled(timers, 5s);
        EXPECT_EQ(flow.reached, c.reached) << c.deleteAt.count();
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST(WaitAtMost, GivesTheValueInTimeOrNoneAndLetsTheWorkGoOn) {
    ManualTimers timers;
    auto inTime = runVirtual(waitAtMost(timers, 2s, valueAfter(timers, 1s, 7)), timers);
    ASSERT_TRUE(inTime);
    EXPECT_EQ(*inTime, std::optional<int>(7));

    auto finished = std::make_shared<bool>(false);
    auto late = runVirtual(waitAtMost(timers, 2s, valueAfter(timers, 3s, 7, finished)), timers);
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, std::nullopt);
    EXPECT_FALSE(*finished);
    timers.advance(1s);
    settle();
    EXPECT_TRUE(*finished) << "the task that lost the race was not kept alive";
}

TEST(WaitAtMost, RethrowsAFailureInTimeAndLogsOneAfterTheLimit) {
    ManualTimers timers;
    CapturedLog log;
    EXPECT_THROW(runVirtual(waitAtMost(timers, 2s, failAfter(timers, 1s)), timers),
                 std::runtime_error);
    EXPECT_TRUE(log.lines().empty());

    auto late = runVirtual(waitAtMost(timers, 2s, failAfter(timers, 3s)), timers);
    EXPECT_EQ(late, std::optional<std::optional<int>>(std::optional<int>()));
    timers.advance(1s);
    settle();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("the service said no"), std::string::npos);
}

TEST(WaitAtMost, AVoidTaskSaysWhetherItFinishedInTime) {
    ManualTimers timers;
    EXPECT_EQ(runVirtual(waitAtMost(timers, 2s, sleepFor(timers, 1s)), timers), true);
    EXPECT_EQ(runVirtual(waitAtMost(timers, 2s, sleepFor(timers, 3s)), timers), false);
    timers.advance(1s);
    settle();
}

} // namespace
