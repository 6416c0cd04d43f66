/*
 * Gives record code one replaceable wall clock, read through a single process-wide slot that falls
 * back to the system timers when empty.
 */
#include "api/service_clock.h"

#include <utility>

namespace corvalin::api {
namespace {
platform::Timers*& clockSlot() {
    static platform::Timers* slot = nullptr;
    return slot;
}
} // namespace

Microseconds systemNow() {
    const platform::Timers& timers = clockSlot() ? *clockSlot() : platform::systemTimers();
    return std::chrono::time_point_cast<std::chrono::microseconds>(timers.wallNow());
}

// Nested scopes must end in reverse order to restore the right timers, and the given timers must
// outlive the scope.
ScopedRecordClock::ScopedRecordClock(platform::Timers& timers)
    : previous_(std::exchange(clockSlot(), &timers)) {}

ScopedRecordClock::~ScopedRecordClock() {
    clockSlot() = previous_;
}

} // namespace corvalin::api
