#pragma once

// The referral tiers: the five tier styles, the level entries of the user's current tier and
// the progress towards the next tier by members and by commission. Widget-free, so the
// rewards tab only draws what `tierProgress` computes.

#include "platform/json.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

struct ReferralTierStyle {
    std::string_view name;
    std::string_view icon; // Material icon name
    std::uint32_t color;
    std::uint32_t gradientFrom;
    std::uint32_t gradientTo;
};

// Bronze, Silver, Gold, Platinum, Diamond.
const std::array<ReferralTierStyle, 5>& referralTierStyles();
// The tier number (1 for the first tier) as an index of the styles and the tier list: minus
// one, kept within 0..4.
std::size_t referralTierIndex(std::int64_t tier);
// The icon of a style's icon name; any name outside the table gives the award icon.
std::string_view referralTierIcon(std::string_view iconName);
// The localized name of the five tier names; any other name unchanged.
std::string localizedTierName(const texts::AppLocalizations& texts, std::string_view name);

// One unlocked commission level of the current tier (position 0 is level 1).
struct ReferralLevelEntry {
    std::string name;
    std::int64_t members = 0;
    std::int64_t newThisMonth = 0;
    double commissionCents = 0;
    Json commissionRate; // the rate as the service wrote it (10 gives "10%")
    std::string icon;    // Material icon name
    std::uint32_t color = 0;
};

// The rate in its own number form followed by "%".
std::string ratePercentText(const Json& rate);

struct NextTierProgress {
    std::size_t styleIndex = 0; // into referralTierStyles()
    std::string name;           // localized
    std::int64_t totalMembers = 0;
    std::int64_t memberTarget = 50;
    std::int64_t totalEarned = 0;
    double commissionTarget = 50000;
    bool memberReached = false;
    bool commissionReached = false;
    double memberFraction = 0;     // 0..1; a target of 0 counts as complete
    double commissionFraction = 0; // 0..1
};

struct TierProgress {
    bool noTiers = false;                   // only the "empty response" text is shown
    std::vector<ReferralLevelEntry> levels; // the level cards shown, in order
    std::optional<NextTierProgress> next;   // the next-tier card, when due
};

struct TierInputs {
    std::int64_t tier = 1;
    Json tiers = Json::array();
    std::int64_t tierCount = 0;
    std::map<std::int64_t, std::int64_t> countsByLevel;
    std::map<std::int64_t, std::int64_t> countsInPeriod;
    Json commissionStats = Json::object();
};

TierProgress tierProgress(const texts::AppLocalizations& texts, const TierInputs& inputs);

// A progress fraction: total ÷ target within 0..1; complete for a target of 0 or less.
double progressFraction(double total, double target);

} // namespace corvalin::community
