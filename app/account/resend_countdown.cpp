/*
 * Counts down by a chain of timers in which each tick books the next. Destruction cancels the
 * pending one, as its callback captures this.
 */
#include "account/resend_countdown.h"

namespace corvalin::account {

ResendCountdown::ResendCountdown(platform::Timers& timers, std::function<void()> onChange)
    : timers_(timers), onChange_(std::move(onChange)) {}

ResendCountdown::~ResendCountdown() {
    cancel();
}

// The listener runs before the new timer is booked, so it should read seconds(), already 60, and
// not running().
void ResendCountdown::start() {
    seconds_ = kSeconds;
    if (onChange_)
        onChange_();
    cancel();
    scheduleTick();
}

void ResendCountdown::cancel() {
    timer_.cancel();
}

void ResendCountdown::scheduleTick() {
    timer_ = timers_.schedule(std::chrono::seconds(1), [this] { tick(); });
}

void ResendCountdown::tick() {
    if (seconds_ < 1) {
        cancel();
        return;
    }
    --seconds_;
    scheduleTick();
    if (onChange_)
        onChange_();
}

} // namespace corvalin::account
