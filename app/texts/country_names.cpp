/*
 * Turns a country name or code into its two-letter code, and from there into a flag or a name in
 * the app's language. Both results start with the same code lookup, whose map and code set are
 * built on first use and shared afterwards. For a name, the locale tag then selects a region-name
 * table. Whatever cannot be found falls back step by step, from the local table to English and
 * finally to the text as given.
 */
#include "texts/country_names.h"

#include "texts/region_names.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace corvalin::texts {
namespace detail {
// The size of the array is unknown in this declaration, so the row count has to come as a separate
// constant.
extern const std::pair<std::string_view, std::string_view> kCountryCodeRows[];
extern const std::size_t kCountryCodeRowCount;
} // namespace detail

namespace {

// Works byte by byte, which suits locale tags; country names take the Unicode-aware route below.
std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Trimmed of every kind of white space (a name copied from elsewhere may carry a no-break
// space) and in full Unicode upper case, so that "Türkiye" finds "TÜRKIYE".
std::string trimmedUpperCased(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .trimmed()
        .toUpper()
        .toStdString();
}

bool isTwoCapitals(std::string_view code) {
    return code.size() == 2 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Writes one code point as one to four bytes, the lead byte giving the length and each later byte
// carrying six bits: U+1F1EF becomes F0 9F 87 AF.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

std::string normalisedTag(std::string_view tag) {
    std::string out(trimmed(tag));
    std::replace(out.begin(), out.end(), '_', '-');
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Expects a normalised tag, since the patterns are in lower case with hyphens. The region must end
// the tag or be followed by a hyphen: "zh-cn-x" matches, "zh-cnx" does not. "zh-hant-cn" does not
// match either and stays Traditional.
bool readsSimplifiedChinese(const std::string& tag) {
    if (tag.find("hans") != std::string::npos) {
        return true;
    }
    for (std::string_view region : {"zh-sg", "zh-cn", "zh-my"}) {
        if (tag == region ||
            (tag.size() > region.size() && tag.starts_with(region) && tag[region.size()] == '-')) {
            return true;
        }
    }
    return false;
}

// The result is dereferenced unchecked, so an "en" table must always exist; it is the last resort
// for every language.
const RegionNameTable& englishTable() {
    return *regionNameTableOf("en");
}

const RegionNameTable& tableForTag(std::string_view localeTag) {
    const std::string language = languageOf(localeTag);
    // Chinese is settled before the general lookup because the language part alone no longer
    // carries the script or region that decides between the two tables.
    if (language == "zh") {
        return *regionNameTableOf(readsSimplifiedChinese(normalisedTag(localeTag)) ? "zh_SG"
                                                                                   : "zh");
    }
    const RegionNameTable* table = regionNameTableFor(language);
    return table != nullptr ? *table : englishTable();
}

} // namespace

const std::unordered_map<std::string_view, std::string_view>& countryCodeTable() {
    // The map holds views, so the row texts must live as long as the program. A local static is
    // initialised once, even when several threads call first.
    static const std::unordered_map<std::string_view, std::string_view> table(
        detail::kCountryCodeRows, detail::kCountryCodeRows + detail::kCountryCodeRowCount);
    return table;
}

const std::unordered_set<std::string_view>& knownCountryCodes() {
    static const std::unordered_set<std::string_view> codes = [] {
        std::unordered_set<std::string_view> out;
        // Several names can share a code; the set keeps each code once.
        for (const auto& [name, code] : countryCodeTable())
            out.insert(code);
        return out;
    }();
    return codes;
}

std::string countryCodeOf(std::string_view name) {
    std::string upper = trimmedUpperCased(name);
    // Handled before the table because the ISO code is GB.
    if (upper == "UK") {
        return "GB";
    }
    const auto found = countryCodeTable().find(upper);
    // An unknown name comes back trimmed and in upper case, not as an error, so callers have to
    // test the result themselves.
    return found != countryCodeTable().end() ? std::string(found->second) : upper;
}

std::string countryFlagEmoji(std::string_view name) {
    const std::string code = countryCodeOf(name);
    std::string out;
    // Only the shape is tested, so an unassigned pair such as "XX" still gives two indicator
    // letters. The check also keeps the offset below within the indicator range.
    if (!isTwoCapitals(code)) {
        appendUtf8(out, U'\U0001F3F3');
        // The variation selector U+FE0F asks for the coloured emoji form of the white flag.
        appendUtf8(out, U'\uFE0F');
        return out;
    }
    for (char letter : code) {
        // The offset maps A to Z onto the regional indicators: 'J' is 74, and 74 + 127397 =
        // 127471, which is U+1F1EF.
        appendUtf8(out, static_cast<char32_t>(letter) + 127397);
    }
    return out;
}

std::string languageOf(std::string_view localeTag) {
    const std::string tag = normalisedTag(localeTag);
    return tag.substr(0, tag.find('-'));
}

const RegionNameTable* regionNameTableFor(std::string_view languageCode) {
    // The 26 language codes; Simplified Chinese is chosen by the tag, not here.
    return languageCode == "zh_SG" ? nullptr : regionNameTableOf(languageCode);
}

std::string localizedCountryName(std::string_view name, std::string_view localeTag) {
    const std::string code = countryCodeOf(name);
    if (!knownCountryCodes().contains(code)) {
        // Returns the caller's spelling, blanks and case included, rather than the upper-cased
        // text of the code lookup.
        return std::string(name);
    }
    const RegionNameTable& table = tableForTag(localeTag);
    const RegionName* localized = lookupRegionName(table, code);
    const RegionName* english = lookupRegionName(englishTable(), code);

    if (code == "HK" || code == "MO") {
        std::optional<std::string_view> shortName =
            localized != nullptr ? localized->shortName : std::nullopt;
        // The English short form is tried before the local full name, so a table without a short
        // form shows English here.
        if (!shortName && english != nullptr) {
            shortName = english->shortName;
        }
        if (shortName && !shortName->empty()) {
            return std::string(*shortName);
        }
    }
    if (localized != nullptr) {
        return std::string(localized->displayName);
    }
    return english != nullptr ? std::string(english->displayName) : std::string(name);
}

} // namespace corvalin::texts
