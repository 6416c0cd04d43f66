// The real timers over the event loop: a timer fires once, a cancelled one never fires and is
// gone from the event loop at once, and cancelling a timer that already fired never stops a
// later timer (the event loop hands a fired timer's number to the next one).
#include "platform/timers.h"

#include "test_helpers.h"

#include <QAbstractEventDispatcher>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using namespace testing_support;
using corvalin::platform::SystemTimers;
using corvalin::platform::TimerHandle;

namespace {

// Timers of the calling thread's event loop, ours and Qt's alike.
int registeredTimers() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    int count = 0;
    for (QObject* child : dispatcher->findChildren<QObject*>())
        count += static_cast<int>(dispatcher->registeredTimers(child).size());
    return count;
}

TEST(SystemTimers, FiresOnceAndCancelledOnesNever) {
    SystemTimers timers;
    std::vector<int> fired;
    TimerHandle first = timers.schedule(5ms, [&] { fired.push_back(1); });
    TimerHandle cancelled = timers.schedule(5ms, [&] { fired.push_back(2); });
    TimerHandle third = timers.schedule(10ms, [&] { fired.push_back(3); });
    cancelled.cancel();
    ASSERT_TRUE(waitFor([&] { return fired.size() == 2; }));
    drainEvents(30ms);
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
    EXPECT_FALSE(cancelled.active());
}

TEST(SystemTimers, ACancelledTimerLeavesTheEventLoopAtOnce) {
    SystemTimers timers;
    const int before = registeredTimers();
    std::vector<TimerHandle> handles;
    for (int i = 0; i < 50; ++i)
        handles.push_back(timers.schedule(1h, [] { FAIL() << "a cancelled timer fired"; }));
    EXPECT_EQ(registeredTimers(), before + 50);
    for (auto& handle : handles)
        handle.cancel();
    EXPECT_EQ(registeredTimers(), before);
}

TEST(SystemTimers, CancellingAFiredTimerLeavesTheNextOneRunning) {
    SystemTimers timers;
    bool firstFired = false;
    TimerHandle first = timers.schedule(1ms, [&] { firstFired = true; });
    ASSERT_TRUE(waitFor([&] { return firstFired; }));
    // Likely to be given the number the first timer had.
    bool secondFired = false;
    TimerHandle second = timers.schedule(5ms, [&] { secondFired = true; });
    first.cancel();
    EXPECT_TRUE(waitFor([&] { return secondFired; }, 2s));
}

} // namespace
