/*
 * Splits a locale tag into language, script and region and joins the parts again into an
 * identifier. Parsing adjusts letter case but keeps deprecated codes as written; they are swapped
 * only when an accessor or the identifier reads them. Two locales made from "iw" and "he"
 * therefore report the same language yet compare unequal, since equality looks at the stored
 * parts.
 */
#include "texts/app_locale.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace corvalin::texts {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kReplacedLanguages{{
    {"in", "id"},
    {"iw", "he"},
    {"ji", "yi"},
    {"jw", "jv"},
    {"mo", "ro"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReplacedRegions{{
    {"BU", "MM"},
    {"DD", "DE"},
    {"FX", "FR"},
    {"TP", "TL"},
    {"YD", "YE"},
    {"ZR", "CD"},
}};

// The comparison is case-sensitive, so languages must arrive in lower case and regions in upper
// case; a code without a row comes back unchanged.
template <std::size_t N>
std::string replaced(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                     std::string code) {
    for (const auto& [old, current] : table) {
        if (code == old) {
            return std::string(current);
        }
    }
    return code;
}

// Empty text fails the test. The bytes pass as unsigned char because the cctype functions are
// undefined for negative values.
bool allOf(std::string_view text, int (*test)(int)) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [test](unsigned char c) { return test(c) != 0; });
}

} // namespace

AppLocale::AppLocale(std::string language, std::optional<std::string> script,
                     std::optional<std::string> region)
    : language_(std::move(language)), script_(std::move(script)), region_(std::move(region)) {}

AppLocale AppLocale::fromTag(std::string_view tag) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : tag) {
        if (c == '-' || c == '_') {
            parts.push_back(std::move(current));
            current.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            current.push_back(c);
        }
    }
    // The last part has no separator behind it. An empty tag also yields one empty part here,
    // which keeps parts.front() below valid.
    parts.push_back(std::move(current));

    std::optional<std::string> script;
    std::optional<std::string> region;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // A script counts only before the region, and the first match of each wins: "zh-TW-Hant"
        // keeps TW and drops Hant. Parts of other shapes are ignored.
        if (!script && !region && part.size() == 4 && allOf(part, std::isalpha)) {
            script = part;
        } else if (!region && ((part.size() == 2 && allOf(part, std::isalpha)) ||
                               (part.size() == 3 && allOf(part, std::isdigit)))) {
            region = part;
        }
    }
    std::string language = parts.front();
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (region) {
        std::transform(region->begin(), region->end(), region->begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    }
    return AppLocale(std::move(language), std::move(script), std::move(region));
}

std::string AppLocale::languageCode() const {
    return replaced(kReplacedLanguages, language_);
}

std::optional<std::string> AppLocale::countryCode() const {
    if (!region_) {
        return std::nullopt;
    }
    return replaced(kReplacedRegions, *region_);
}

std::string AppLocale::identifier() const {
    std::string out = languageCode();
    if (script_) {
        out += "_" + *script_;
    }
    if (const auto region = countryCode()) {
        out += "_" + *region;
    }
    return out;
}

} // namespace corvalin::texts
