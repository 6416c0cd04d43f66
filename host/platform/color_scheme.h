#pragma once

// The dark title bar decision from the desktop's colour-scheme setting.

#include <cstdint>
#include <optional>

namespace corvalin::host::platform {

enum class ColorSchemePreference { NoPreference, PreferDark, PreferLight };

// The desktop portal's "color-scheme" value: 0 no preference, 1 dark, 2 light; anything
// else is unreadable.
std::optional<ColorSchemePreference> colorSchemeFromPortalValue(std::uint32_t value);

// True for a dark title bar, false for the light one; none (leave the title bar as the
// desktop draws it) when the setting could not be read.
std::optional<bool> darkTitleBarFor(std::optional<ColorSchemePreference> preference);

} // namespace corvalin::host::platform
