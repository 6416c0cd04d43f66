#include "platform/haptics.h"

namespace corvalin::platform {

namespace {
std::function<void(HapticFeedback)>& sink() {
    static std::function<void(HapticFeedback)> current;
    return current;
}
} // namespace

void playHaptic(HapticFeedback feedback) {
    if (sink())
        sink()(feedback);
}

void setHapticSink(std::function<void(HapticFeedback)> next) {
    sink() = std::move(next);
}

} // namespace corvalin::platform
