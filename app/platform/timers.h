#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace corvalin::platform {

// A wall time as whole milliseconds since the epoch: how the app holds every time it reads from
// the service or from storage. 64-bit milliseconds reach some 292 million years either way,
// while the clock's own nanoseconds end in 1677 and 2262: a time read from outside is never
// converted into the clock's type; the clock's "now" is converted into this one instead.
using WallMillis = std::chrono::sys_time<std::chrono::milliseconds>;

inline WallMillis wallMillis(std::chrono::system_clock::time_point time) {
    return std::chrono::floor<std::chrono::milliseconds>(time);
}

// `time` in the clock's own type, for a time the app set from its clock and stored: a stored
// value beyond the clock's years (a damaged file) becomes the clock's first or last instant
// instead of wrapping around.
inline std::chrono::system_clock::time_point clockTimeOf(WallMillis time) {
    using std::chrono::system_clock;
    constexpr WallMillis first =
        std::chrono::ceil<std::chrono::milliseconds>(system_clock::time_point::min());
    constexpr WallMillis last =
        std::chrono::floor<std::chrono::milliseconds>(system_clock::time_point::max());
    if (time <= first)
        return system_clock::time_point::min();
    if (time >= last)
        return system_clock::time_point::max();
    return system_clock::time_point(time);
}

// Cancels a scheduled callback; copies share the same timer. A default handle holds none.
class TimerHandle {
public:
    TimerHandle() = default;
    // `release`, when given, runs on the first cancel and frees the timer at once, so a
    // cancelled wait does not stay registered with the event loop until its time is up.
    explicit TimerHandle(std::shared_ptr<bool> cancelled, std::function<void()> release = {})
        : cancelled_(std::move(cancelled)), release_(std::move(release)) {}
    void cancel() {
        if (!cancelled_ || *cancelled_)
            return;
        *cancelled_ = true;
        if (release_)
            release_();
    }
    // Holds a timer that was not cancelled (it may have fired already).
    bool active() const { return cancelled_ && !*cancelled_; }

private:
    std::shared_ptr<bool> cancelled_;
    std::function<void()> release_;
};

// The time and timer seam of the backend: every wait whose length decides behaviour
// (time-outs, retry pauses, the start-up gate, entry lifetimes) goes through it, so tests
// run those waits in virtual time with `ManualTimers`.
class Timers {
public:
    virtual ~Timers() = default;
    virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    // Runs `fire` once on this thread's event loop after `delay`, unless cancelled first.
    virtual TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Real time over the Qt event loop.
class SystemTimers final : public Timers {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;
};

// The process-wide real timers.
Timers& systemTimers();

// Virtual time for tests: nothing fires until the test advances the clock.
class ManualTimers final : public Timers {
public:
    std::chrono::steady_clock::time_point monotonicNow() const override { return monotonic_; }
    std::chrono::system_clock::time_point wallNow() const override { return wall_; }
    TimerHandle schedule(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Moves time forward by `by`, firing every timer that falls due on the way, in order.
    // Finer steps than a millisecond serve stopwatches that round what they read.
    void advance(std::chrono::nanoseconds by);
    // Moves time to the earliest pending timer and fires it; false when none is pending.
    bool advanceToNextTimer();
    std::size_t pendingTimers() const;
    void setWall(std::chrono::system_clock::time_point wall) { wall_ = wall; }

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::shared_ptr<bool> cancelled;
        std::function<void()> fire;
    };
    void moveTo(std::chrono::steady_clock::time_point to);
    void prune();

    std::chrono::steady_clock::time_point monotonic_{std::chrono::hours(1)};
    std::chrono::system_clock::time_point wall_{
        std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
    std::uint64_t nextOrder_ = 0;
    std::vector<Pending> pending_;
};

} // namespace corvalin::platform
