/*
 * Turns the portal's raw number into a preference, then into a dark-or-not answer. An unlisted
 * number such as 3 becomes nullopt, which prefersDark passes on instead of answering false.
 */
#include "desktop/color_scheme.h"

namespace corvalin::desktop {

std::optional<ColorSchemePreference> colorSchemeFromPortalValue(std::uint32_t value) {
    switch (value) {
    case 0:
        return ColorSchemePreference::NoPreference;
    case 1:
        return ColorSchemePreference::PreferDark;
    case 2:
        return ColorSchemePreference::PreferLight;
    default:
        return std::nullopt;
    }
}

std::optional<bool> prefersDark(std::optional<ColorSchemePreference> preference) {
    if (!preference)
        return std::nullopt;
    return *preference == ColorSchemePreference::PreferDark;
}

} // namespace corvalin::desktop
