#include "community/referral_tiers.h"

#include "community/map_values.h"
#include "community/referral_palette.h"
#include "texts/app_localizations.h"

#include <algorithm>

namespace corvalin::community {
namespace {

constexpr std::array<ReferralTierStyle, 5> kStyles{{
    {"Bronze", "workspace_premium", 0xFF8B6914, 0xFF8B6914, 0xFFCD7F32},
    {"Silver", "military_tech", 0xFF607D8B, 0xFF607D8B, 0xFF90A4AE},
    {"Gold", "emoji_events", 0xFFD4AF37, 0xFFD4AF37, 0xFFF4E19B},
    {"Platinum", "stars", 0xFF9C27B0, 0xFF9C27B0, 0xFFE1BEE7},
    {"Diamond", "diamond", 0xFF00BCD4, 0xFF00BCD4, 0xFF80DEEA},
}};

constexpr std::int64_t kDefaultMemberTarget = 50;
constexpr double kDefaultCommissionTarget = 50000;

std::string levelName(const texts::AppLocalizations& texts, std::size_t position) {
    switch (position) {
    case 0:
        return std::string(texts.directReferral());
    case 1:
        return std::string(texts.secondaryReferral());
    case 2:
        return std::string(texts.tertiaryReferral());
    case 3:
        return std::string(texts.quaternaryReferral());
    case 4:
        return std::string(texts.quinaryReferral());
    default:
        return std::string(texts.directReferral()) + " L" + std::to_string(position + 1);
    }
}

std::string levelIcon(std::size_t position) {
    static constexpr std::array<std::string_view, 5> kIcons{"person_outline", "people", "groups",
                                                            "handshake", "public"};
    return std::string(position < kIcons.size() ? kIcons[position] : "public");
}

std::int64_t countAt(const std::map<std::int64_t, std::int64_t>& counts, std::size_t position) {
    const auto found = counts.find(static_cast<std::int64_t>(position));
    return found == counts.end() ? 0 : found->second;
}

double byDistanceCents(const Json& stats, std::size_t levelNumber) {
    if (!stats.is_object())
        return 0;
    const auto byDistance = stats.find("by_distance");
    if (byDistance == stats.end() || !byDistance->is_object())
        return 0;
    const auto found = byDistance->find(std::to_string(levelNumber));
    return found != byDistance->end() && found->is_number() ? found->get<double>() : 0;
}

} // namespace

const std::array<ReferralTierStyle, 5>& referralTierStyles() {
    return kStyles;
}

std::size_t referralTierIndex(std::int64_t tier) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(tier - 1, 0, 4));
}

std::string_view referralTierIcon(std::string_view iconName) {
    for (const ReferralTierStyle& style : kStyles) {
        if (style.icon == iconName)
            return style.icon;
    }
    return "verified";
}

std::string localizedTierName(const texts::AppLocalizations& texts, std::string_view name) {
    if (name == "Bronze")
        return std::string(texts.bronze());
    if (name == "Silver")
        return std::string(texts.silver());
    if (name == "Gold")
        return std::string(texts.gold());
    if (name == "Platinum")
        return std::string(texts.platinum());
    if (name == "Diamond")
        return std::string(texts.diamond());
    return std::string(name);
}

std::string ratePercentText(const Json& rate) {
    if (rate.is_number() || rate.is_string())
        return (rate.is_string() ? rate.get<std::string>() : rate.dump()) + "%";
    return "0%";
}

double progressFraction(double total, double target) {
    if (target <= 0)
        return 1.0;
    return std::clamp(total / target, 0.0, 1.0);
}

TierProgress tierProgress(const texts::AppLocalizations& texts, const TierInputs& inputs) {
    TierProgress progress;
    const Json& tiers = inputs.tiers;
    if (!tiers.is_array() || tiers.empty()) {
        progress.noTiers = true;
        return progress;
    }
    const std::size_t index = referralTierIndex(inputs.tier);
    const Json& current = index < tiers.size() ? tiers[index] : tiers.back();

    std::vector<Json> rates;
    rates.push_back(current.is_object() && current.contains("direct_commission")
                        ? current["direct_commission"]
                        : Json(0));
    if (current.is_object()) {
        const auto indirect = current.find("indirect_commission");
        if (indirect != current.end() && indirect->is_array())
            rates.insert(rates.end(), indirect->begin(), indirect->end());
    }

    std::int64_t totalMembers = 0;
    for (const auto& [level, count] : inputs.countsByLevel)
        totalMembers += count;
    const std::int64_t totalEarned = moneyOr(inputs.commissionStats, "total_earned", 0);

    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (static_cast<std::int64_t>(i) >= inputs.tier)
            break;
        ReferralLevelEntry entry;
        entry.name = levelName(texts, i);
        entry.members = countAt(inputs.countsByLevel, i);
        entry.newThisMonth = countAt(inputs.countsInPeriod, i);
        entry.commissionCents = byDistanceCents(inputs.commissionStats, i + 1);
        entry.commissionRate = rates[i];
        entry.icon = levelIcon(i);
        entry.color = referralLevelColor(static_cast<std::int64_t>(i) + 1);
        progress.levels.push_back(std::move(entry));
    }

    const bool hasNext = index + 1 < tiers.size();
    if (!hasNext || inputs.tier <= 1 || inputs.tier >= inputs.tierCount)
        return progress;
    const Json& nextEntry = tiers[index + 1];
    NextTierProgress next;
    next.styleIndex = std::min<std::size_t>(index + 1, kStyles.size() - 1);
    const Json name = nextEntry.is_object() ? nextEntry.value("name", Json("")) : Json("");
    next.name = localizedTierName(texts, name.is_string() ? name.get<std::string>() : "");
    const Json threshold = nextEntry.is_object() ? nextEntry.value("threshold", Json()) : Json();
    if (threshold.is_object()) {
        next.memberTarget = integerOr(threshold, "member", kDefaultMemberTarget);
        const auto commission = threshold.find("commission");
        next.commissionTarget = commission != threshold.end() && commission->is_number()
                                    ? commission->get<double>()
                                    : kDefaultCommissionTarget;
    } else if (threshold.is_number_integer()) {
        next.memberTarget = threshold.get<std::int64_t>();
    }
    next.totalMembers = totalMembers;
    next.totalEarned = totalEarned;
    next.memberReached =
        static_cast<double>(totalMembers) >= static_cast<double>(next.memberTarget);
    next.commissionReached = static_cast<double>(totalEarned) >= next.commissionTarget;
    next.memberFraction =
        progressFraction(static_cast<double>(totalMembers), static_cast<double>(next.memberTarget));
    next.commissionFraction =
        progressFraction(static_cast<double>(totalEarned), next.commissionTarget);
    progress.next = next;
    return progress;
}

} // namespace corvalin::community
