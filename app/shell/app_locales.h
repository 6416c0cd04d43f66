#pragma once

#include "texts/app_locale.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shell {

struct LanguageName {
    std::string_view tag;  // "en", "zh_SG"
    std::string_view name; // in its own script
};

// The 27 languages of the app, in the order of the supported locales. English, the first, is
// the last resort when nothing matches. "zh" is Traditional Chinese, "zh_SG" Simplified.
std::span<const LanguageName> supportedLanguageNames();

// "zh_SG" -> language zh, country SG; "fil" -> language only; a third part is ignored. Read by
// hand: a toolkit locale would make plain "zh" Simplified Chinese.
texts::AppLocale localeFromTag(std::string_view tag);

// localeFromTag of every supported tag, in table order.
const std::vector<texts::AppLocale>& supportedAppLocales();

// The Chinese rule: a Chinese locale goes to zh_SG (script Hans, or country CN, SG or MY) or to
// zh (every other); none for any other language, which then takes the standard matching.
std::optional<texts::AppLocale> resolveAppLocale(const std::optional<texts::AppLocale>& preferred,
                                                 std::span<const texts::AppLocale> supported);

// The standard matching among the supported locales: language and country, then language, then
// the first supported locale.
texts::AppLocale matchSupportedLocale(const std::optional<texts::AppLocale>& preferred,
                                      std::span<const texts::AppLocale> supported);

// The locale the app shows: the chosen one when set, else the system's first preferred one,
// through resolveAppLocale and then the standard matching.
texts::AppLocale pickAppLocale(const std::optional<texts::AppLocale>& chosen,
                               const std::optional<texts::AppLocale>& systemPreferred);

// Arabic, Persian and Urdu lay the app out right to left.
bool isRightToLeft(const texts::AppLocale& locale);

// The prefix of a price: the code and a blank when the table names the currency in its own
// words (a non-empty code other than the default), else the symbol.
std::string currencyPrefix(std::string_view code, std::string_view symbol,
                           std::string_view defaultCode);

// The process-wide currency display values that price texts read, refreshed on every content
// build of the app root.
struct CurrencyDisplay {
    std::string mainCode = "AUD";
    std::optional<std::string> usdCode; // none until the first content build
    std::string mainPrefix = "A$";
    std::string usdPrefix = "US$";
};
const CurrencyDisplay& currencyDisplay();
// Recomputes the values from a language table (none: the codes count as absent).
void refreshCurrencyDisplay(const texts::AppLocalizations* texts);

} // namespace corvalin::shell
