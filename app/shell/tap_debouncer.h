#pragma once

// Drops repeated taps on one button: one process-wide table from a key (naming the button)
// to the time of its last accepted tap. Time is monotonic, so a wall clock set back never
// locks taps out.

#include "platform/timers.h"

#include <chrono>
#include <string>
#include <unordered_map>

namespace corvalin::shell {

class TapDebouncer {
public:
    explicit TapDebouncer(const platform::Timers& clock) : clock_(clock) {}

    // False when the key's last accepted tap lies less than `interval` ago (the stored time is
    // left as it was); otherwise stores now for the key and answers true.
    bool allowTap(const std::string& key,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(500));

    // The process-wide table over the system clock.
    static TapDebouncer& instance();

private:
    const platform::Timers& clock_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastTap_;
};

// `TapDebouncer::instance().allowTap(key, interval)`.
bool allowTap(const std::string& key,
              std::chrono::milliseconds interval = std::chrono::milliseconds(500));

// False under the toolkit's test mode (CORVALIN_TEST_MODE, `platform::animationsOff`):
// animations then finish at once and still run their end actions.
bool animationsEnabled();

} // namespace corvalin::shell
