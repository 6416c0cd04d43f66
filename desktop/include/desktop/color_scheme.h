#pragma once

// The desktop's colour-scheme setting and what it means for a window: dark or light.

#include <cstdint>
#include <optional>

namespace corvalin::desktop {

enum class ColorSchemePreference { NoPreference, PreferDark, PreferLight };

// The desktop portal's "color-scheme" value: 0 no preference, 1 dark, 2 light; anything
// else is unreadable.
std::optional<ColorSchemePreference> colorSchemeFromPortalValue(std::uint32_t value);

// True when the desktop asks for dark, false for light or no preference; none when the
// setting could not be read (a window then keeps what it had: the desktop's own title bar,
// the app's fallback).
std::optional<bool> prefersDark(std::optional<ColorSchemePreference> preference);

} // namespace corvalin::desktop
