#pragma once

#include <optional>
#include <string>

namespace corvalin::backend {

struct LocaleId {
    std::string languageCode;
    std::optional<std::string> countryCode;
    bool operator==(const LocaleId&) const = default;
};

// "zh_SG" -> zh + SG, "fil" -> fil; parts after the second are ignored. Deprecated subtags
// are replaced by their preferred values ("iw" -> "he", "BU" -> "MM", ...).
LocaleId parseLocaleTag(const std::string& tag);
// "pt_BR", or the language code alone without a country.
std::string localeTag(const LocaleId& locale);

} // namespace corvalin::backend
