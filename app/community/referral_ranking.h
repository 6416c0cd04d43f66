#pragma once

// What the earnings and network tabs show, computed from the provider's maps: the earnings
// card's figure, the first commission records as rows, and the downline ranked by commission.

#include "platform/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

inline constexpr std::size_t kShownCommissionRows = 10;
inline constexpr std::size_t kShownRankedMembers = 10;

// "day", "week", "month", "year" by their localized labels; any other key upper-cased.
std::string referralPeriodLabel(const texts::AppLocalizations& texts, std::string_view period);

// The earnings card's figure in cents: "this_month" for the period "month", else the
// all-time "total_earned" (the statistics have no yearly figure); 0 when missing.
std::int64_t earningsFigure(const Json& commissionStats, std::string_view period);

// "D1", "D2", "D3" from the texts, "D<n>" for any other level.
std::string commissionLevelLabel(const texts::AppLocalizations& texts, std::int64_t level);

// "5 Mar 2025": the day without a leading zero, the month's abbreviation and the year, read
// from an ISO 8601 date-time as written (no zone conversion); "" when the text is no date.
std::string commissionDateText(const texts::AppLocalizations& texts, std::string_view createdAt);

struct CommissionRow {
    std::int64_t level = 1;
    std::string levelLabel;
    std::uint32_t color = 0;
    std::string dateText;
    std::int64_t amountCents = 0;
};

// The rows of the first records, in list order.
std::vector<CommissionRow> commissionRows(const texts::AppLocalizations& texts, const Json& history,
                                          std::size_t limit = kShownCommissionRows);

struct RankedMember {
    std::int64_t distance = 1; // 1 for a direct referral
    std::int64_t commissionCents = 0;
    std::int64_t count = 0;
    std::uint32_t color = 0;
};

// The downline's members of every level, highest commission first, the first `limit` only.
// Only the kept members are copied, so a large downline costs one partial sort.
std::vector<RankedMember> rankDownline(const Json& downlineData,
                                       std::size_t limit = kShownRankedMembers);

} // namespace corvalin::community
