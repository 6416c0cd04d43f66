#pragma once

// The network tab of the referral screen: the downline's members ranked by commission.

#include <QWidget>

namespace corvalin::community {

class ReferralServices;

QWidget* buildDownlineList(const ReferralServices& services, QWidget* parent);

} // namespace corvalin::community
