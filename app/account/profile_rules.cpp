#include "account/profile_rules.h"

#include "platform/settings.h"
#include "shell/app_locales.h"

#include <algorithm>
#include <vector>

namespace corvalin::account {

std::string maskUserId(std::string_view key) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t hyphen = key.find('-', start);
        parts.push_back(
            key.substr(start, hyphen == std::string_view::npos ? hyphen : hyphen - start));
        if (hyphen == std::string_view::npos)
            break;
        start = hyphen + 1;
    }
    if (parts.size() < 5)
        return std::string(key);
    return std::string(parts[0]) + "-****-" + std::string(parts[4]);
}

std::optional<std::string> membershipStatusLabel(const std::optional<Json>& membership,
                                                 bool loading) {
    if (!membership || membership->is_null())
        return loading ? std::nullopt : std::optional<std::string>("Expired");
    std::string status = "expired";
    if (membership->is_object()) {
        const auto found = membership->find("status");
        if (found != membership->end() && found->is_string())
            status = found->get<std::string>();
    }
    if (status == "trial")
        return "Trial";
    if (status == "active")
        return "Member";
    return "Expired";
}

BadgeGradient membershipBadgeColors(std::string_view label) {
    std::string lower(label);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "member" || lower == "active")
        return {0xFF062763, 0xFF55BDF6};
    if (lower == "trial")
        return {0xFF1269E8, 0xFF55BDF6};
    return {0xFF78909C, 0xFF546E7A};
}

std::string registrationDateText(const std::optional<std::string>& date) {
    if (!date || date->empty())
        return "-";
    return date->substr(0, std::min<std::size_t>(10, date->size()));
}

namespace {
bool isNonEmptyText(const Json& entry, const char* field) {
    const auto found = entry.find(field);
    return found != entry.end() && found->is_string() && !found->get<std::string>().empty();
}
} // namespace

std::optional<Json> completeLegalDocuments(const Json& value) {
    if (!value.is_array())
        return std::nullopt;
    Json complete = Json::array();
    for (const Json& entry : value) {
        if (entry.is_object() && isNonEmptyText(entry, "user_agreement") &&
            isNonEmptyText(entry, "privacy_policy"))
            complete.push_back(entry);
    }
    return complete;
}

std::string_view legalDocumentField(LegalDocument document) {
    return document == LegalDocument::termsOfUse ? "user_agreement" : "privacy_policy";
}

std::optional<std::string> legalDocumentText(const std::optional<Json>& entry,
                                             LegalDocument document) {
    const std::string field(legalDocumentField(document));
    if (!entry || !entry->is_object() || !isNonEmptyText(*entry, field.c_str()))
        return std::nullopt;
    return entry->at(field).get<std::string>();
}

std::optional<std::string_view> languageDisplayName(std::string_view code) {
    for (const shell::LanguageName& language : shell::supportedLanguageNames()) {
        if (language.tag == code)
            return language.name;
    }
    return std::nullopt;
}

bool isPlaceholderWebsite(std::string_view websiteUrl, std::string_view placeholderSuffix) {
    return !placeholderSuffix.empty() &&
           websiteUrl.find(placeholderSuffix) != std::string_view::npos;
}

WebsiteSetting websiteSetting() {
    // Builds without a website of their own show the local-demo note instead of opening a
    // made-up address.
    static constexpr std::string_view kPlaceholderSuffix = ".corvalin.invalid";
    const auto& links = platform::appSettings().websiteLinks;
    const auto home = links.find("home");
    if (home != links.end() && !home->second.empty())
        return {home->second, std::string(kPlaceholderSuffix)};
    return {"https://www" + std::string(kPlaceholderSuffix), std::string(kPlaceholderSuffix)};
}

} // namespace corvalin::account
