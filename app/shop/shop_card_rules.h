#pragma once

// What the shop's membership section and bonus cards show, decided without widgets: the face
// of the membership section, its texts and colours, and the bonus offers' order, states and
// texts. The widgets in shop/ui only draw these.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {
struct ServiceTime;
}
namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shop {

enum class MembershipFace { signedOut, none, expired, trial, active };

// Which colour the remaining time takes: the error colour up to 7 days, orange up to 14.
enum class RemainingTone { urgent, soon, calm };

// Everything the membership section shows for one membership map.
struct MembershipView {
    MembershipFace face = MembershipFace::none;
    std::string title;     // "Active Membership"
    std::string subtitle;  // the "status_label", else the displayed status's label
    std::string dateLine;  // "Expires on 3/4/2030" or "Expired on 1/1/1970"
    std::string remaining; // empty when nothing remains
    RemainingTone tone = RemainingTone::calm;
    double progress = 0;    // share of the period still to run, 0..1
    std::string statusIcon; // Material icon name of the displayed status
};

// The face for the session state and membership (absent: none); the times read now.
MembershipView membershipView(const texts::AppLocalizations& texts, bool signedIn,
                              const std::optional<Json>& membership);

std::string membershipStatusLabel(const texts::AppLocalizations& texts, const std::string& status);
std::string membershipStatusIcon(const std::string& status);
std::string statusLabelOf(const texts::AppLocalizations& texts, const Json& membership);
std::string formatShortDate(const api::ServiceTime& date);
RemainingTone remainingTone(std::int64_t remainingDays);

// --- bonus offers -----------------------------------------------------------------------------

enum class BonusState { available, claimed, locked };
enum class BonusKind { welcome, share, other };

struct BonusCardModel {
    std::string name;
    BonusKind kind = BonusKind::other;
    std::string title;
    std::uint32_t accent = 0;
    BonusState state = BonusState::locked;
    std::string pill; // "+12h FREE"
    double days = 0;
};

// Drops "refer_bonus" and puts "share_bonus" offers first, the rest in the service's order.
std::vector<Json> shopBonusOffers(const Json& bonuses);
BonusCardModel bonusCardModel(const texts::AppLocalizations& texts, const Json& offer);
std::string bonusTitle(const texts::AppLocalizations& texts, const std::string& name);
std::string bonusDurationText(const texts::AppLocalizations& texts, double days);
std::string titleCaseWords(const std::string& text);

// The six feature lines the plan picker and the share-bonus details list.
std::vector<std::string> packageFeatureTexts(const texts::AppLocalizations& texts);

} // namespace corvalin::shop
