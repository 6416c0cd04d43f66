#pragma once

// What the account page ("/user") shows, worked out without a widget: the avatar, the rows of
// the details card with their copy actions, and the membership colour sets.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

class AccountDetailsPort;

// The colour set of a membership status, 0xAARRGGBB: the avatar's ring takes "border_color",
// its shadow "shadow_color", the star badge "primary".
struct MembershipCardStyle {
    std::uint32_t primary;
    std::uint32_t secondary;
    std::uint32_t gradient[2];
    std::uint32_t cardGradient[2];
    std::uint32_t borderColor;
    std::uint32_t shadowColor;
};
// The sets of "active", "trial" and "expired"; none for any other status.
const MembershipCardStyle* membershipCardStyle(std::string_view status);

// True when the membership map's "status" is "active"; a missing status reads as "expired",
// and no map is not active.
bool membershipIsActive(const std::optional<Json>& membership);

enum class DetailIcon { person, envelope, key, calendar, referral, membership };
enum class DetailTone { plain, primary, muted };

struct AccountDetailRow {
    std::string key; // the row's element key
    DetailIcon icon = DetailIcon::person;
    std::string label;
    std::string value;
    DetailTone tone = DetailTone::plain;
    // What the copy button puts on the clipboard (the whole text, never the shown form), and
    // the message after it; none for a row without a copy button.
    std::optional<std::string> copyText;
    std::string copiedMessage;
};

struct AccountDetails {
    bool guest = false;
    std::string displayName;
    // The avatar's letter: the display name's first character in upper case, "U" for an empty
    // name; empty for a guest (who gets the person icon).
    std::string avatarLetter;
    bool membershipActive = false;
    // The star badge: an active membership of an account that is not a guest.
    bool starBadge = false;
    std::vector<AccountDetailRow> rows;
};

// The page's content from the port's getters at this moment.
AccountDetails accountDetailsOf(const AccountDetailsPort& port, const texts::AppLocalizations& t);

// The display name's first character (a whole code point) in upper case; "U" when empty.
std::string avatarLetterOf(const std::string& displayName);

} // namespace corvalin::account
