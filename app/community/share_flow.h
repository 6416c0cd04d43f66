#pragma once

// The share sheet's operation without its widgets: find the user's code and links, share the
// invitation through the chosen target, and claim the share bonus after a share that counts.

#include "community/referral_links.h"
#include "platform/json.h"

#include <QPointer>

#include <QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

class ReferralServices;

// The sheet's targets, in their order: the system share, WhatsApp, Telegram.
struct ShareTarget {
    std::string_view templateKey; // "" for the system share
    std::string_view name;        // "" for the system share (its name is localized)
    std::string_view icon;        // Material icon name
    std::uint32_t color;
};
const std::array<ShareTarget, 3>& shareTargets();
// The shown name of a target.
std::string shareTargetName(const texts::AppLocalizations& texts, int target);

// The bonus that a share claims: the offer's "name", else "share_bonus".
std::string shareBonusName(const Json& offer);

// The user's code: the provider's after a refresh (its failure ignored), else the user
// record's "code" or "referral_code"; "" when none. The loading placeholder counts as none.
QCoro::Task<std::string> loadReferralCodeForShare(QPointer<ReferralServices> services);
// The links after a refresh of the referral domains (its failure ignored).
QCoro::Task<ReferralShareLinks> loadReferralShareLinks(QPointer<ReferralServices> services,
                                                       std::string code, std::string webAddress);

// What the operation needs of the sheet and the app's messenger.
struct ShareSheetHooks {
    std::function<bool()> mounted;    // the sheet is still open
    std::function<void()> closeSheet; // closes it (the operation goes on)
    // Messages shown without a screen, since the sheet has closed by then.
    std::function<void(const std::string&)> showError;
    std::function<void(const std::string&)> showSuccess;
};

// The share button's operation for the target. The texts are the sheet's language table;
// the operation keeps its own copy, since it outlives the sheet.
QCoro::Task<> shareToTarget(QPointer<ReferralServices> services,
                            const texts::AppLocalizations& texts, Json offer, int target,
                            ShareSheetHooks hooks, std::string webAddress);

// Claims the bonus after a share and shows the outcome.
QCoro::Task<> claimShareBonus(QPointer<ReferralServices> services,
                              std::shared_ptr<const texts::AppLocalizations> texts,
                              std::string bonusName, ShareSheetHooks hooks);

} // namespace corvalin::community
