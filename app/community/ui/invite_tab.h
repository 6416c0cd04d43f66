#pragma once

// The invitation tab of the referral screen: the invite card (code, current tier, links) and
// the poster card (the share card with the QR code of the referral link).

#include "platform/timers.h"

#include <QWidget>

#include <string>

namespace corvalin::community {

class ReferralActions;
class ReferralServices;

QWidget* buildInviteCard(const ReferralServices& services, ReferralActions& actions,
                         QWidget* parent);
// One link row: its title and subtitle over the link box with copy and share buttons.
QWidget* buildLinkRow(const std::string& code, const std::string& link, const QString& title,
                      const QString& subtitle, ReferralActions& actions, QWidget* parent);
// None when the reward days are 0 or less. The share card made inside becomes the actions'
// capture boundary.
QWidget* buildPosterCard(const ReferralServices& services, ReferralActions& actions,
                         platform::Timers& timers, QWidget* parent);

} // namespace corvalin::community
