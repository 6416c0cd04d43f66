#pragma once

#include "texts/app_locale.h"
#include "texts/app_localizations.h"

#include <memory>
#include <stdexcept>
#include <string_view>

namespace corvalin::texts {

// Raised for a locale whose language has no table.
class UnsupportedLocaleError : public std::runtime_error {
public:
    explicit UnsupportedLocaleError(const AppLocale& locale);
};

// The 26 supported language codes in the order they are compared ("ar" ... "zh").
std::span<const std::string_view> supportedLanguageCodes();

// True when the locale's current language code is one of the 26; script and
// region are not looked at.
bool isSupportedLanguage(const AppLocale& locale);

// A new table for the locale: "zh" with region "SG" gives Simplified Chinese
// ("zh_SG"), any other Chinese locale Traditional ("zh"), every other supported
// language the table of its code. Throws UnsupportedLocaleError otherwise.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// What the localization scope asks to pick a table for a locale. Stateless;
// the tables are constants, so loading completes at once.
class AppLocalizationsDelegate {
public:
    bool isSupported(const AppLocale& locale) const { return isSupportedLanguage(locale); }
    std::unique_ptr<AppLocalizations> load(const AppLocale& locale) const {
        return lookupAppLocalizations(locale);
    }
    // Tables never change while the app runs.
    bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

} // namespace corvalin::texts
