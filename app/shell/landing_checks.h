#pragma once

// The landing screen's four readiness checks, in display order.

#include <array>
#include <string_view>

namespace corvalin::shell {

enum class LandingCheckId { app, account, privacy, simulation };

// One readiness check: its id (also the end of its key "landing-check-<id>"), the Material
// icon drawn in its circle, and the label shown when no app texts are available.
struct LandingCheck {
    LandingCheckId id;
    std::string_view key;
    std::string_view icon;
    std::string_view fallbackLabel;
};

inline constexpr std::array<LandingCheck, 4> kLandingChecks{{
    {LandingCheckId::app, "app", "flight", "App ready"},
    {LandingCheckId::account, "account", "person_outline", "Account service"},
    {LandingCheckId::privacy, "privacy", "security", "Public configuration"},
    {LandingCheckId::simulation, "simulation", "offline_bolt", "Connection engine"},
}};

inline const LandingCheck& landingCheck(LandingCheckId id) {
    return kLandingChecks[static_cast<std::size_t>(id)];
}

} // namespace corvalin::shell
