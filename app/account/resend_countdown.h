#pragma once

// The 60 s wait before a verification code may be asked for again. It ticks once a second on
// the timer seam; the link comes back on the tick that reaches 0 and the timer stops on the
// tick after.

#include "platform/timers.h"

#include <functional>

namespace corvalin::account {

class ResendCountdown {
public:
    static constexpr int kSeconds = 60;

    ResendCountdown(platform::Timers& timers, std::function<void()> onChange);
    ~ResendCountdown();
    ResendCountdown(const ResendCountdown&) = delete;
    ResendCountdown& operator=(const ResendCountdown&) = delete;

    // Back to 60 and ticking from now (a running countdown starts over).
    void start();
    void cancel();

    int seconds() const { return seconds_; }
    // Below 1 second left: the resend link is offered.
    bool linkOffered() const { return seconds_ < 1; }
    bool running() const { return timer_.active(); }

private:
    void scheduleTick();
    void tick();

    platform::Timers& timers_;
    std::function<void()> onChange_;
    int seconds_ = 0;
    platform::TimerHandle timer_;
};

} // namespace corvalin::account
