/*
 * Chooses the text table for a locale by its current language code, so a deprecated code finds the
 * table of its successor. The region matters for Chinese alone. A language outside the list raises
 * an error that carries the locale's identifier.
 */
#include "texts/localization_delegate.h"

#include <algorithm>

namespace corvalin::texts {
namespace {

// Each code needs a table of the same name: the lookup below passes on the null that forTable
// gives for an unknown one.
constexpr std::string_view kSupportedLanguages[] = {
    "ar", "bn", "de", "en", "es", "fa", "fil", "fr", "hi", "id", "it", "ja", "jv",
    "km", "ko", "ms", "my", "pt", "ru", "ta",  "te", "th", "tr", "ur", "vi", "zh"};

std::string unsupportedLocaleText(const AppLocale& locale) {
    return "AppLocalizations.delegate failed to load unsupported locale \"" + locale.identifier() +
           "\". This is likely an issue with the localizations generation tool. Please file an "
           "issue on GitHub "
           "with a reproducible sample app and the gen-l10n configuration that was used.";
}

} // namespace

UnsupportedLocaleError::UnsupportedLocaleError(const AppLocale& locale)
    : std::runtime_error(unsupportedLocaleText(locale)) {}

std::span<const std::string_view> supportedLanguageCodes() {
    return kSupportedLanguages;
}

bool isSupportedLanguage(const AppLocale& locale) {
    const std::string language = locale.languageCode();
    return std::find(std::begin(kSupportedLanguages), std::end(kSupportedLanguages), language) !=
           std::end(kSupportedLanguages);
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
    const std::string language = locale.languageCode();
    // Comes before the general path, which would pick "zh" by language alone. The region must be
    // in upper case, as fromTag leaves it; a locale without one does not match.
    if (language == "zh" && locale.countryCode() == "SG") {
        return AppLocalizations::forTable("zh_SG");
    }
    if (!isSupportedLanguage(locale)) {
        throw UnsupportedLocaleError(locale);
    }
    return AppLocalizations::forTable(language);
}

} // namespace corvalin::texts
