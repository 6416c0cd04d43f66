#pragma once

// The rewards tab of the referral screen: the first-payment commission card, one card per
// unlocked level of the user's tier and the next-tier card with its two progress bars.

#include <QWidget>

#include <cstdint>
#include <vector>

namespace corvalin::community {

class ReferralServices;
struct NextTierProgress;
struct ReferralLevelEntry;

QWidget* buildCommissionRateCard(std::int64_t percent, QWidget* parent);
QWidget* buildLevelCard(std::size_t position, const ReferralLevelEntry& level, QWidget* parent);
QWidget* buildNextTierCard(const NextTierProgress& next, QWidget* parent);
// The level cards and, when due, the next-tier card; or the empty-tiers text.
std::vector<QWidget*> buildTierProgress(const ReferralServices& services, QWidget* parent);

} // namespace corvalin::community
