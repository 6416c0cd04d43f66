#pragma once

// The earnings tab of the referral screen: the earnings card with its period choice, and the
// commission history (its first rows).

#include <QWidget>

#include <functional>
#include <string>

namespace corvalin::community {

class ReferralServices;

// `period` is "month" or "year"; choosing the other calls `onPeriod`.
QWidget* buildEarningsCard(const ReferralServices& services, const std::string& period,
                           std::function<void(std::string)> onPeriod, QWidget* parent);
QWidget* buildCommissionHistory(const ReferralServices& services, QWidget* parent);

} // namespace corvalin::community
