/*
 * Holds the input rules of the sign-in, reset and registration forms. The error functions return
 * the text to show under a field, or nothing when the value is fine. The input filters work
 * earlier, while the user types, and return what the field should hold. The remaining helpers read
 * the invite bonus and prepare or search text. No function keeps state that a caller could notice,
 * so they can be called in any order.
 */
#include "account/account_rules.h"

#include "platform/ascii_text.h"
#include "texts/app_localizations.h"

#include <cmath>
#include <regex>

namespace corvalin::account {
namespace {

// Compares ranges instead of using the locale's classes. Bytes of non-ASCII UTF-8 letters are 0x80
// or above and fail.
bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string text(std::string_view view) {
    return std::string(view);
}

// Characters of UTF-8 text (code points), for the length limits of the fields.
std::size_t codePoints(std::string_view s) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped: "é" is two bytes but counts once.
    for (unsigned char c : s)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The first `limit` code points of UTF-8 text.
std::string firstCodePoints(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Stops at the first byte of the character after the limit, so none is cut in half.
            // With "aéb" and limit 2, "b" at byte 3 ends the loop and the three bytes of "aé" are
            // returned.
            if (count == limit)
                return std::string(s.substr(0, i));
            ++count;
        }
    }
    return std::string(s);
}

} // namespace

// The length is in bytes, which equals characters here because only ASCII passes. "abc12345" is
// accepted; "abc_1234" is not, because of the underscore.
bool isValidUsername(std::string_view value) {
    if (value.size() < 8 || value.size() > kUsernameMaxLength)
        return false;
    for (unsigned char c : value)
        if (!isAsciiAlnum(c))
            return false;
    return true;
}

bool looksLikeEmail(std::string_view value) {
    return value.find('@') != std::string_view::npos;
}

// The whole value must match. The part after the last dot needs two to four characters, so "org"
// fits and "museum" does not.
bool matchesEmailRule(std::string_view value) {
    // std::regex's \w on char is the ASCII word class; built once.
    static const std::regex rule(R"(^[\w.\-]+@([\w\-]+\.)+[\w\-]{2,4}$)");
    return std::regex_match(value.begin(), value.end(), rule);
}

FieldError identifierError(const texts::AppLocalizations& texts, std::string_view value) {
    const std::string trimmedValue = platform::trimmed(value);
    if (trimmedValue.empty())
        return text(texts.enterEmailUsername());
    // A single "@" selects the e-mail rule; without one the value is judged as a user name. Both
    // failures give the same text.
    const bool valid = looksLikeEmail(trimmedValue) ? matchesEmailRule(trimmedValue)
                                                    : isValidUsername(trimmedValue);
    if (valid)
        return std::nullopt;
    return text(texts.enterValidEmailAddressUsername());
}

FieldError signInPasswordError(const texts::AppLocalizations& texts, std::string_view value) {
    if (value.empty())
        return text(texts.enterYourPassword());
    return std::nullopt;
}

FieldError resetEmailError(const texts::AppLocalizations& texts, std::string_view value) {
    const std::string trimmedValue = platform::trimmed(value);
    if (trimmedValue.empty())
        return text(texts.pleaseEnterYourEmail());
    // Tested before the e-mail rule, which a user name would also fail, so that the user learns
    // why no reset is possible and not just that the address is wrong.
    if (!looksLikeEmail(trimmedValue) && isValidUsername(trimmedValue))
        return text(texts.accountRegisteredUsernameHasNo());
    if (!matchesEmailRule(value))
        return text(texts.pleaseEnterAValidEmail());
    return std::nullopt;
}

FieldError registerUsernameError(const texts::AppLocalizations& texts, std::string_view value) {
    const std::string trimmedValue = platform::trimmed(value);
    if (trimmedValue.empty())
        return text(texts.pleaseEnterAUsername());
    if (!isValidUsername(trimmedValue))
        return text(texts.use820CharactersLetters());
    return std::nullopt;
}

FieldError registerEmailError(const texts::AppLocalizations& texts, std::string_view value) {
    if (!value.empty() && matchesEmailRule(value))
        return std::nullopt;
    return text(texts.enterValidEmailShort());
}

FieldError registerPasswordError(const texts::AppLocalizations& texts, std::string_view value) {
    // Counts characters and not bytes, so accented letters do not make a password look longer.
    if (codePoints(value) < kPasswordMinLength)
        return text(texts.passwordMinLengthShort());
    return std::nullopt;
}

FieldError registerConfirmationError(const texts::AppLocalizations& texts,
                                     std::string_view password, std::string_view confirmation) {
    // An empty confirmation is an error even when the password is empty too.
    if (!confirmation.empty() && confirmation == password)
        return std::nullopt;
    return text(texts.passwordsDoNotMatchShort());
}

std::optional<std::string> resetPasswordsProblem(const texts::AppLocalizations& texts,
                                                 std::string_view password,
                                                 std::string_view confirmation) {
    // Mismatch is reported first; past this check both are equal, so measuring one is enough.
    if (password != confirmation)
        return text(texts.passwordsDoNotMatch());
    if (codePoints(password) < kPasswordMinLength)
        return text(texts.passwordMinLength());
    return std::nullopt;
}

std::string filterUsernameInput(std::string_view previous, std::string_view typed) {
    std::string kept;
    for (unsigned char c : typed)
        if (isAsciiAlnum(c))
            kept.push_back(static_cast<char>(c));
    // When the field was already full, the old text stays, so a letter typed in the middle does
    // not push out the last one. A long paste into a field that was not full is cut instead.
    // Cutting by bytes is fine, since only ASCII is left in kept.
    if (kept.size() > kUsernameMaxLength)
        return previous.size() == kUsernameMaxLength ? std::string(previous)
                                                     : kept.substr(0, kUsernameMaxLength);
    return kept;
}

std::string filterInviteInput(std::string_view previous, std::string_view typed) {
    std::string limited(typed);
    // The limit applies before unwanted characters are dropped, so those count towards it too,
    // unlike in filterUsernameInput(). Within the limit, "ab c-1" becomes "ABC-1".
    if (codePoints(typed) > kInviteCodeMaxLength)
        limited = codePoints(previous) == kInviteCodeMaxLength
                      ? std::string(previous)
                      : firstCodePoints(typed, kInviteCodeMaxLength);
    std::string kept;
    for (unsigned char c : limited)
        if (isAsciiAlnum(c) || c == '-')
            kept.push_back(static_cast<char>(c));
    return platform::asciiUpper(kept);
}

// The first entry named "refer_bonus" decides: if its days are missing or not a number, the result
// is none and later entries are not tried. Entries that are not objects or have other names are
// skipped.
std::optional<std::int64_t> inviteBonusDays(const Json* bonuses) {
    if (bonuses == nullptr || !bonuses->is_array() || bonuses->empty())
        return std::nullopt;
    for (const Json& entry : *bonuses) {
        if (!entry.is_object())
            continue;
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string() || name->get<std::string>() != "refer_bonus")
            continue;
        const auto days = entry.find("days");
        if (days == entry.end() || !days->is_number())
            return std::nullopt;
        const double value = days->get<double>();
        // Converting infinity or NaN to an integer is undefined, so such values end here.
        // Fractions are cut towards zero: 7.9 gives 7.
        if (!std::isfinite(value))
            return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(value));
    }
    return std::nullopt;
}

// Lets an optional field left blank be sent as absent and not as an empty string.
std::optional<std::string> trimmedOrNone(std::string_view value) {
    std::string t = platform::trimmed(value);
    if (t.empty())
        return std::nullopt;
    return t;
}

// Only ASCII letters are folded, so "É" and "é" stay different. An empty needle is found in any
// text.
bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    return platform::asciiLower(haystack).find(platform::asciiLower(needle)) != std::string::npos;
}

} // namespace corvalin::account
