#pragma once

#include <chrono>
#include <memory>

namespace corvalin::platform {

// The app's one source of time. Everything that reads the wall clock or measures elapsed
// time asks `appClock()`, so tests can put a manual clock in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
};

// The system's clocks.
class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() const override;
    std::chrono::steady_clock::time_point monotonicNow() const override;
};

// The clock in use: the system clock unless a test installed another.
const Clock& appClock();

// Installs a clock for the life of this object (tests); the previous one returns after it.
class ScopedAppClock {
public:
    explicit ScopedAppClock(const Clock& clock);
    ~ScopedAppClock();
    ScopedAppClock(const ScopedAppClock&) = delete;
    ScopedAppClock& operator=(const ScopedAppClock&) = delete;

private:
    const Clock* previous_;
};

// A clock that only moves when told to (tests).
class ManualClock final : public Clock {
public:
    std::chrono::system_clock::time_point wallNow() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonicNow() const override { return monotonic_; }

    void advance(std::chrono::nanoseconds by) {
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
        monotonic_ += by;
    }
    void setWall(std::chrono::system_clock::time_point wall) { wall_ = wall; }

private:
    std::chrono::system_clock::time_point wall_{};
    std::chrono::steady_clock::time_point monotonic_{};
};

} // namespace corvalin::platform
