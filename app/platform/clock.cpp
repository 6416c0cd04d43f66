#include "platform/clock.h"

namespace corvalin::platform {

namespace {
const Clock*& installedClock() {
    static const Clock* clock = nullptr;
    return clock;
}
} // namespace

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

std::chrono::steady_clock::time_point SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

const Clock& appClock() {
    static const SystemClock systemClock;
    const Clock* installed = installedClock();
    return installed ? *installed : systemClock;
}

ScopedAppClock::ScopedAppClock(const Clock& clock) : previous_(installedClock()) {
    installedClock() = &clock;
}

ScopedAppClock::~ScopedAppClock() {
    installedClock() = previous_;
}

} // namespace corvalin::platform
