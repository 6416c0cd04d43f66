#pragma once

// The input rules of the account screens: what counts as a user name and an e-mail address,
// the field validators and the filters the user-name and invite-code fields apply while typing.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

inline constexpr std::size_t kUsernameMaxLength = 20;
inline constexpr std::size_t kInviteCodeMaxLength = 32;
inline constexpr std::size_t kPasswordMinLength = 8;

// 8 to 20 ASCII letters and digits, nothing else.
bool isValidUsername(std::string_view text);
// Contains "@": the identifier is meant as an e-mail address.
bool looksLikeEmail(std::string_view text);
// One or more word characters, dots or hyphens; "@"; one or more labels of word characters or
// hyphens each followed by a dot; a last label of 2 to 4 such characters. Word characters are
// the ASCII letters, digits and "_". Tested on the text exactly as given.
bool matchesEmailRule(std::string_view text);

// A field's error text, none when the value passes.
using FieldError = std::optional<std::string>;

// Sign-in identifier: trimmed; an e-mail address by the rule or a user name.
FieldError identifierError(const texts::AppLocalizations& texts, std::string_view value);
// Sign-in password: anything but the empty text (blanks count).
FieldError signInPasswordError(const texts::AppLocalizations& texts, std::string_view value);
// Password reset e-mail: user-name-shaped entries are refused with their own explanation; the
// rule is tested on the value as typed, so surrounding blanks fail.
FieldError resetEmailError(const texts::AppLocalizations& texts, std::string_view value);
// Registration fields.
FieldError registerUsernameError(const texts::AppLocalizations& texts, std::string_view value);
FieldError registerEmailError(const texts::AppLocalizations& texts, std::string_view value);
FieldError registerPasswordError(const texts::AppLocalizations& texts, std::string_view value);
FieldError registerConfirmationError(const texts::AppLocalizations& texts,
                                     std::string_view password, std::string_view confirmation);

// The reset form's first step, before any call: the passwords must match, then be long enough.
// The message to show, none when the request may go.
std::optional<std::string> resetPasswordsProblem(const texts::AppLocalizations& texts,
                                                 std::string_view password,
                                                 std::string_view confirmation);

// While typing a user name: only ASCII letters and digits pass, then at most 20 characters.
// Answers the text the field keeps (the previous one when the new one is refused).
std::string filterUsernameInput(std::string_view previous, std::string_view typed);
// While typing an invite code: at most 32 characters, then only ASCII letters, digits and "-",
// then upper case.
std::string filterInviteInput(std::string_view previous, std::string_view typed);

// The days of the "refer_bonus" entry of the bonus list, cut to whole days; none without such
// an entry or without its "days".
std::optional<std::int64_t> inviteBonusDays(const Json* bonuses);

// The trimmed text, none when that is empty (optional invite codes).
std::optional<std::string> trimmedOrNone(std::string_view text);

// True when `haystack` contains `needle` in any ASCII letter case.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

} // namespace corvalin::account
