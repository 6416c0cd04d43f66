#pragma once

#include <chrono>
#include <functional>

namespace corvalin::api {

using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

// The wall clock that record defaults and membership helpers read. Tests replace it through
// ScopedClockOverride so "now" is a fixed instant.
Microseconds systemNow();

class ScopedClockOverride {
public:
    explicit ScopedClockOverride(std::function<Microseconds()> now);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    std::function<Microseconds()> previous_;
};

} // namespace corvalin::api
