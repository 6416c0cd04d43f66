#include "api/service_clock.h"

#include <utility>

namespace corvalin::api {
namespace {
std::function<Microseconds()>& clockSlot() {
    static std::function<Microseconds()> slot;
    return slot;
}
} // namespace

Microseconds systemNow() {
    if (const auto& override = clockSlot())
        return override();
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

ScopedClockOverride::ScopedClockOverride(std::function<Microseconds()> now)
    : previous_(std::exchange(clockSlot(), std::move(now))) {}

ScopedClockOverride::~ScopedClockOverride() {
    clockSlot() = std::move(previous_);
}

} // namespace corvalin::api
