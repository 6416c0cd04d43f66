#pragma once

// The platform's haptic feedback. Desktops have none, so playing is a no-op unless a sink is
// installed (tests record what was played).

#include <functional>

namespace corvalin::platform {

enum class HapticFeedback { lightImpact, mediumImpact, heavyImpact, selectionClick };

void playHaptic(HapticFeedback feedback);

// Replaces the sink for the whole process; an empty function restores the no-op.
void setHapticSink(std::function<void(HapticFeedback)> sink);

} // namespace corvalin::platform
