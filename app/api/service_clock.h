#pragma once

#include "platform/timers.h"

#include <chrono>

namespace corvalin::api {

using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

// The wall clock that record defaults and membership helpers read: the system timers, or the
// timers a test installs with ScopedRecordClock (a ManualTimers with a fixed wall time).
Microseconds systemNow();

class ScopedRecordClock {
public:
    explicit ScopedRecordClock(platform::Timers& timers);
    ~ScopedRecordClock();
    ScopedRecordClock(const ScopedRecordClock&) = delete;
    ScopedRecordClock& operator=(const ScopedRecordClock&) = delete;

private:
    platform::Timers* previous_;
};

} // namespace corvalin::api
