#include "shell/app_locales.h"

#include "texts/app_localizations.h"

#include <algorithm>
#include <array>

namespace corvalin::shell {
namespace {

constexpr std::array<LanguageName, 27> kLanguages{{
    {"en", "English"},
    {"fil", "Filipino"},
    {"fr", "Français"},
    {"de", "Deutsch"},
    {"id", "Bahasa Indonesia"},
    {"it", "Italiano"},
    {"jv", "Basa Jawa"},
    {"ms", "Bahasa Melayu"},
    {"pt", "Português"},
    {"es", "Español"},
    {"tr", "Türkçe"},
    {"vi", "Tiếng Việt"},
    {"zh", "繁體中文"},
    {"zh_SG", "简体中文(新加坡)"},
    {"bn", "বাংলা"},
    {"my", "မြန်မာ"},
    {"km", "ភាសាខ្មែរ"},
    {"hi", "हिन्दी"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"ru", "Русский"},
    {"ta", "தமிழ்"},
    {"te", "తెలుగు"},
    {"th", "ไทย"},
    {"ar", "العربية"},
    {"fa", "فارسی"},
    {"ur", "اردو"},
}};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

CurrencyDisplay& mutableCurrencyDisplay() {
    static CurrencyDisplay values;
    return values;
}

} // namespace

std::span<const LanguageName> supportedLanguageNames() {
    return kLanguages;
}

texts::AppLocale localeFromTag(std::string_view tag) {
    const std::size_t first = tag.find('_');
    if (first == std::string_view::npos) {
        return texts::AppLocale(std::string(tag));
    }
    std::string_view country = tag.substr(first + 1);
    country = country.substr(0, country.find('_'));
    return texts::AppLocale(std::string(tag.substr(0, first)), std::nullopt,
                            country.empty() ? std::nullopt
                                            : std::optional<std::string>(std::string(country)));
}

const std::vector<texts::AppLocale>& supportedAppLocales() {
    static const std::vector<texts::AppLocale> locales = [] {
        std::vector<texts::AppLocale> all;
        for (const LanguageName& language : kLanguages) {
            all.push_back(localeFromTag(language.tag));
        }
        return all;
    }();
    return locales;
}

std::optional<texts::AppLocale> resolveAppLocale(const std::optional<texts::AppLocale>& preferred,
                                                 std::span<const texts::AppLocale>) {
    if (!preferred) {
        return std::nullopt;
    }
    // The accessors give the current codes for deprecated ones.
    if (lower(preferred->languageCode()) != "zh") {
        return std::nullopt;
    }
    const std::string script = lower(preferred->scriptCode().value_or(""));
    std::string country = preferred->countryCode().value_or("");
    std::transform(country.begin(), country.end(), country.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (script == "hans" || country == "CN" || country == "SG" || country == "MY") {
        return localeFromTag("zh_SG");
    }
    return localeFromTag("zh");
}

texts::AppLocale matchSupportedLocale(const std::optional<texts::AppLocale>& preferred,
                                      std::span<const texts::AppLocale> supported) {
    if (supported.empty()) {
        return localeFromTag("en");
    }
    if (preferred) {
        const std::string language = lower(preferred->languageCode());
        const std::optional<std::string> country = preferred->countryCode();
        for (const texts::AppLocale& locale : supported) {
            if (locale.languageCode() == language && country && locale.countryCode() == country) {
                return locale;
            }
        }
        for (const texts::AppLocale& locale : supported) {
            if (locale.languageCode() == language && !locale.countryCode()) {
                return locale;
            }
        }
        for (const texts::AppLocale& locale : supported) {
            if (locale.languageCode() == language) {
                return locale;
            }
        }
    }
    return supported.front();
}

texts::AppLocale pickAppLocale(const std::optional<texts::AppLocale>& chosen,
                               const std::optional<texts::AppLocale>& systemPreferred) {
    const std::optional<texts::AppLocale>& preferred = chosen ? chosen : systemPreferred;
    const auto& supported = supportedAppLocales();
    if (auto resolved = resolveAppLocale(preferred, supported)) {
        return *resolved;
    }
    return matchSupportedLocale(preferred, supported);
}

bool isRightToLeft(const texts::AppLocale& locale) {
    const std::string language = locale.languageCode();
    return language == "ar" || language == "fa" || language == "ur";
}

std::string currencyPrefix(std::string_view code, std::string_view symbol,
                           std::string_view defaultCode) {
    if (!code.empty() && code != defaultCode) {
        return std::string(code) + " ";
    }
    return std::string(symbol);
}

const CurrencyDisplay& currencyDisplay() {
    return mutableCurrencyDisplay();
}

void refreshCurrencyDisplay(const texts::AppLocalizations* texts) {
    CurrencyDisplay& values = mutableCurrencyDisplay();
    values.mainCode = texts != nullptr ? std::string(texts->aud()) : std::string("AUD");
    values.usdCode = texts != nullptr ? std::string(texts->usd()) : std::string("USD");
    values.mainPrefix = currencyPrefix(values.mainCode, "A$", "AUD");
    values.usdPrefix = currencyPrefix(*values.usdCode, "US$", "USD");
}

} // namespace corvalin::shell
