#include "platform/ui_language.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace corvalin::host::platform {
namespace {

std::optional<std::string> nonEmpty(const EnvironmentReader& environment, const char* name) {
    auto value = environment(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

bool isPosixLocale(std::string_view locale) {
    const auto base = locale.substr(0, locale.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Sub-language of Chinese by region ("cn", "tw", ...) or, without one, by script.
LanguageId chineseSubLanguage(std::string_view region, std::string_view script) {
    if (region == "cn")
        return kSubChineseSimplified;
    if (region == "sg")
        return kSubChineseSingapore;
    if (region == "tw")
        return 0x01;
    if (region == "hk")
        return 0x03;
    if (region == "mo")
        return 0x05;
    if (script == "hans")
        return kSubChineseSimplified;
    if (script == "hant")
        return 0x1F; // traditional Chinese without a region
    return 0x00;     // neutral Chinese
}

} // namespace

EnvironmentReader processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

std::string uiLocaleName(const EnvironmentReader& environment) {
    std::string locale = "C";
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = nonEmpty(environment, name)) {
            locale = *value;
            break;
        }
    }
    if (isPosixLocale(locale))
        return locale;
    if (auto languages = nonEmpty(environment, "LANGUAGE")) {
        std::string_view list = *languages;
        while (!list.empty()) {
            const auto end = list.find(':');
            const auto entry = list.substr(0, end);
            if (!entry.empty())
                return std::string(entry);
            if (end == std::string_view::npos)
                break;
            list.remove_prefix(end + 1);
        }
    }
    return locale;
}

LanguageId languageIdForLocale(std::string_view locale) {
    if (isPosixLocale(locale))
        return 0;
    // Drop the codeset and modifier, then split "ll[_-]Ssss[_-]RR" into its subtags.
    const std::string name = lower(locale.substr(0, locale.find_first_of(".@")));
    std::string_view rest = name;
    std::string_view language;
    std::string_view script;
    std::string_view region;
    bool first = true;
    while (!rest.empty()) {
        const auto end = rest.find_first_of("_-");
        const auto tag = rest.substr(0, end);
        if (first) {
            language = tag;
            first = false;
        } else if (tag.size() == 4 && script.empty()) {
            script = tag;
        } else if ((tag.size() == 2 || tag.size() == 3) && region.empty()) {
            region = tag;
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    if (language == "zh")
        return makeLanguageId(kPrimaryChinese, chineseSubLanguage(region, script));
    if (language == "en")
        return 0x0409;
    return 0;
}

std::string titleForLanguage(LanguageId id) {
    const LanguageId primary = id & 0x3FF;
    const LanguageId sub = id >> 10;
    if (primary != kPrimaryChinese)
        return "Corvalin";
    if (sub == kSubChineseSimplified || sub == kSubChineseSingapore)
        return "柯瓦林";
    return "柯瓦霖";
}

std::string windowTitleFromEnvironment(const EnvironmentReader& environment) {
    return titleForLanguage(languageIdForLocale(uiLocaleName(environment)));
}

} // namespace corvalin::host::platform
