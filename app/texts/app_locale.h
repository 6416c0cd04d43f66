#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {

// A locale as the localization scope hands it to the delegate: a language code,
// an optional script and an optional region. The accessors give the current
// codes for deprecated ones ("in" -> "id", "jw" -> "jv", region "BU" -> "MM").
class AppLocale {
public:
    explicit AppLocale(std::string language, std::optional<std::string> script = std::nullopt,
                       std::optional<std::string> region = std::nullopt);

    // Reads a tag such as "zh-Hant-TW", "pt_BR" or "en"; parts are told apart by
    // their shape (four letters: script; two letters or three digits: region).
    static AppLocale fromTag(std::string_view tag);

    std::string languageCode() const;
    const std::optional<std::string>& scriptCode() const { return script_; }
    std::optional<std::string> countryCode() const;

    // Language, script and region that are present, joined by "_" ("zh_Hant_TW").
    std::string identifier() const;

    bool operator==(const AppLocale& other) const = default;

private:
    std::string language_;
    std::optional<std::string> script_;
    std::optional<std::string> region_;
};

} // namespace corvalin::texts
