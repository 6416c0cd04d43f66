#include "community/referral_ranking.h"

#include "api/time_text.h"
#include "community/map_values.h"
#include "community/referral_palette.h"
#include "platform/ascii_text.h"
#include "texts/app_localizations.h"

#include <algorithm>
#include <chrono>

namespace corvalin::community {
namespace {

std::string_view monthAbbreviation(const texts::AppLocalizations& texts, unsigned month) {
    switch (month) {
    case 1:
        return texts.monthJan();
    case 2:
        return texts.monthFeb();
    case 3:
        return texts.monthMar();
    case 4:
        return texts.monthApr();
    case 5:
        return texts.monthMay();
    case 6:
        return texts.monthJun();
    case 7:
        return texts.monthJul();
    case 8:
        return texts.monthAug();
    case 9:
        return texts.monthSep();
    case 10:
        return texts.monthOct();
    case 11:
        return texts.monthNov();
    default:
        return texts.monthDec();
    }
}

} // namespace

std::string referralPeriodLabel(const texts::AppLocalizations& texts, std::string_view period) {
    if (period == "day")
        return std::string(texts.day());
    if (period == "week")
        return std::string(texts.week());
    if (period == "month")
        return std::string(texts.month());
    if (period == "year")
        return std::string(texts.year());
    return platform::asciiUpper(period);
}

std::int64_t earningsFigure(const Json& commissionStats, std::string_view period) {
    return moneyOr(commissionStats, period == "month" ? "this_month" : "total_earned", 0);
}

std::string commissionLevelLabel(const texts::AppLocalizations& texts, std::int64_t level) {
    switch (level) {
    case 1:
        return std::string(texts.d1Label());
    case 2:
        return std::string(texts.d2Label());
    case 3:
        return std::string(texts.d3Label());
    default:
        return "D" + std::to_string(level);
    }
}

std::string commissionDateText(const texts::AppLocalizations& texts, std::string_view createdAt) {
    const auto time = api::tryParseTime(std::string(createdAt));
    if (!time)
        return {};
    using namespace std::chrono;
    // A UTC time reads as its UTC date, a local reading as written: no conversion either way.
    const year_month_day date(floor<days>(time->wall));
    std::string text = std::to_string(static_cast<unsigned>(date.day()));
    text += ' ';
    text += monthAbbreviation(texts, static_cast<unsigned>(date.month()));
    text += ' ';
    std::string yearText = std::to_string(static_cast<int>(date.year()));
    if (yearText.size() < 4)
        yearText.insert(0, 4 - yearText.size(), '0');
    return text + yearText;
}

std::vector<CommissionRow> commissionRows(const texts::AppLocalizations& texts, const Json& history,
                                          std::size_t limit) {
    std::vector<CommissionRow> rows;
    if (!history.is_array())
        return rows;
    for (const Json& record : history) {
        if (rows.size() >= limit)
            break;
        CommissionRow row;
        row.level = integerOr(record, "distance", 1);
        row.levelLabel = commissionLevelLabel(texts, row.level);
        row.color = referralLevelColor(row.level);
        const Json created = record.is_object() ? record.value("created_at", Json()) : Json();
        if (created.is_string())
            row.dateText = commissionDateText(texts, created.get<std::string>());
        row.amountCents = moneyOr(record, "amount", 0);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<RankedMember> rankDownline(const Json& downlineData, std::size_t limit) {
    std::vector<RankedMember> members;
    if (!downlineData.is_object())
        return members;
    const auto levels = downlineData.find("downline");
    if (levels == downlineData.end() || !levels->is_array())
        return members;
    std::int64_t distance = 0;
    for (const Json& level : *levels) {
        ++distance;
        if (!level.is_array())
            continue;
        for (const Json& member : level) {
            RankedMember ranked;
            ranked.distance = distance;
            ranked.commissionCents = moneyOr(member, "commission", 0);
            ranked.count = integerOr(member, "count", 0);
            ranked.color = referralLevelColor(distance);
            members.push_back(ranked);
        }
    }
    const std::size_t kept = std::min(limit, members.size());
    std::partial_sort(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(kept),
                      members.end(), [](const RankedMember& a, const RankedMember& b) {
                          return a.commissionCents > b.commissionCents;
                      });
    members.resize(kept);
    return members;
}

} // namespace corvalin::community
