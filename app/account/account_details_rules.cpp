/*
 * Turns the account port's getters into the plain data the account page draws, without touching a
 * widget. accountDetailsOf() reads the port once and fills the guest flag, avatar letter,
 * membership flags and card rows in display order. The helpers take plain values, so they can be
 * called without a port. Nothing is kept between calls, so a change in the port shows only after
 * the page asks again.
 */
#include "account/account_details_rules.h"

#include "account/account_details_port.h"
#include "account/profile_rules.h"
#include "texts/app_localizations.h"

#include <QString>

namespace corvalin::account {
namespace {

// The alpha byte comes first: 0x26 is 38 of 255, about 15 %, and 0x4D about 30 %. The initialisers
// are positional, so the order must follow the struct's fields.
constexpr MembershipCardStyle kActive{
    0xFFFFD700, 0xFFFFA500, {0xFFFFD700, 0xFFFFA500}, {0x26FFD700, 0x1AFFA500},
    0x4DFFD700, 0x4DFFD700};
constexpr MembershipCardStyle kTrial{
    0xFF2196F3, 0xFF03A9F4, {0xFF2196F3, 0xFF03A9F4}, {0x1A2196F3, 0x0D03A9F4},
    0x4D2196F3, 0x262196F3};
constexpr MembershipCardStyle kExpired{
    0xFF9E9E9E, 0xFF757575, {0xFF9E9E9E, 0xFF757575}, {0x1A9E9E9E, 0x0D757575},
    0x339E9E9E, 0x1A000000};

std::string str(std::string_view text) {
    return std::string(text);
}

} // namespace

// The pointer leads to a constant that lives as long as the program, so the caller never frees it.
// The match is exact and case-sensitive, and null must be handled for any other status.
const MembershipCardStyle* membershipCardStyle(std::string_view status) {
    if (status == "active")
        return &kActive;
    if (status == "trial")
        return &kTrial;
    if (status == "expired")
        return &kExpired;
    return nullptr;
}

bool membershipIsActive(const std::optional<Json>& membership) {
    if (!membership || !membership->is_object())
        return false;
    const auto found = membership->find("status");
    return found != membership->end() && found->is_string() &&
           found->get<std::string>() == "active";
}

// Works in UTF-16, where a character outside the basic plane takes two units. Taking one unit of
// such a pair would leave half a character that has no valid UTF-8 form, so both are kept.
std::string avatarLetterOf(const std::string& displayName) {
    const QString name = QString::fromStdString(displayName);
    if (name.isEmpty())
        return "U";
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper().toStdString();
}

AccountDetails accountDetailsOf(const AccountDetailsPort& port, const texts::AppLocalizations& t) {
    AccountDetails details;
    details.guest = port.isGuest();
    // A guest's name comes from the texts and not from the port, and the first row below shows the
    // same value.
    details.displayName = details.guest ? str(t.guest()) : port.displayName();
    details.avatarLetter = details.guest ? std::string() : avatarLetterOf(details.displayName);
    details.membershipActive = membershipIsActive(port.membership());
    details.starBadge = details.membershipActive && !details.guest;

    const bool withUsername = port.hasUsername();
    std::string identity;
    // The guest check goes first, so a guest never shows a user name or address, whatever the port
    // holds.
    if (details.guest) {
        identity = str(t.notAvailable());
    } else if (withUsername) {
        identity = port.username().value_or("");
    } else {
        identity = port.email().value_or("");
    }

    auto& rows = details.rows;
    rows.push_back({"account-row-name", DetailIcon::person, str(t.name()), details.displayName});
    rows.push_back({"account-row-identity",
                    withUsername ? DetailIcon::person : DetailIcon::envelope,
                    str(withUsername ? t.username() : t.email()), identity});
    const std::string key = port.accountKey();
    // The row shows the masked key, but its copy button gets the whole one.
    rows.push_back({"account-row-uid", DetailIcon::key, str(t.uid()), maskUserId(key),
                    DetailTone::plain, key, str(t.uidCopiedToClipboard())});
    rows.push_back({"account-row-registered", DetailIcon::calendar, str(t.registered()),
                    registrationDateText(port.registrationDate())});
    // An empty referral code leaves the row out, so the card has five or six rows; find a row by
    // its key, not by its position.
    if (const std::string referral = port.referralCode(); !referral.empty()) {
        rows.push_back({"account-row-referral", DetailIcon::referral, str(t.referral()), referral,
                        DetailTone::primary, referral, str(t.codeCopied())});
    }
    // Only "active" gives the active text; "trial", like a missing membership, gives the other one
    // in the muted tone.
    rows.push_back({"account-row-membership", DetailIcon::membership, str(t.membershipStatus()),
                    str(details.membershipActive ? t.active() : t.expired()),
                    details.membershipActive ? DetailTone::primary : DetailTone::muted});
    return details;
}

} // namespace corvalin::account
