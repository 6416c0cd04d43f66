#include "shell/tap_debouncer.h"

#include "platform/test_mode.h"

namespace corvalin::shell {

bool TapDebouncer::allowTap(const std::string& key, std::chrono::milliseconds interval) {
    const auto now = clock_.monotonicNow();
    const auto found = lastTap_.find(key);
    if (found != lastTap_.end() && now - found->second < interval)
        return false;
    lastTap_[key] = now;
    return true;
}

TapDebouncer& TapDebouncer::instance() {
    static TapDebouncer debouncer(platform::systemTimers());
    return debouncer;
}

bool allowTap(const std::string& key, std::chrono::milliseconds interval) {
    return TapDebouncer::instance().allowTap(key, interval);
}

bool animationsEnabled() {
    return !platform::animationsOff();
}

} // namespace corvalin::shell
