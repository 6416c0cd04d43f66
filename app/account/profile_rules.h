#pragma once

// The profile page's pure rules: how the account's id is masked, which badge a membership
// shows, how dates and legal documents are read, and which language row is current.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::account {

// "aaaa-bbbb-cccc-dddd-eeee..." -> "aaaa-****-eeee": the first and fifth hyphen-separated parts
// around "-****-"; a key with fewer than five parts is shown as it is.
std::string maskUserId(std::string_view key);

// The badge label ("Member", "Trial", "Expired"; fixed English words), or none while the
// membership is still loading and no record is known (a spinner takes the badge's place).
std::optional<std::string> membershipStatusLabel(const std::optional<Json>& membership,
                                                 bool loading);

// The badge's left-to-right gradient as opaque 0xAARRGGBB colours, chosen by the label.
struct BadgeGradient {
    std::uint32_t from;
    std::uint32_t to;
    bool operator==(const BadgeGradient&) const = default;
};
BadgeGradient membershipBadgeColors(std::string_view label);

// The first ten characters of the registration date (the whole text when shorter); "-" when
// there is none.
std::string registrationDateText(const std::optional<std::string>& date);

// The legal-document entries whose "user_agreement" and "privacy_policy" are both non-empty
// texts, in order; none when the value is not a list.
std::optional<Json> completeLegalDocuments(const Json& value);

enum class LegalDocument { termsOfUse, privacyPolicy };
// The document's field name: "user_agreement" or "privacy_policy".
std::string_view legalDocumentField(LegalDocument document);
// The text of the field in the entry; none when there is no entry or the field is not a
// non-empty text.
std::optional<std::string> legalDocumentText(const std::optional<Json>& entry,
                                             LegalDocument document);

// The language picker's first row: follow the platform, stored as no language at all.
inline constexpr std::string_view kSystemLanguageCode = "system";
// The language's own name for a code of the 27 tables; none for any other code.
std::optional<std::string_view> languageDisplayName(std::string_view code);

// Whether the website address is the placeholder of a build without a website.
bool isPlaceholderWebsite(std::string_view websiteUrl, std::string_view placeholderSuffix);

// Where the homepage entry leads: the "home" website link of the settings, else a placeholder
// under the reserved "invalid" top-level domain.
struct WebsiteSetting {
    std::string url;
    std::string placeholderSuffix;
};
WebsiteSetting websiteSetting();

} // namespace corvalin::account
