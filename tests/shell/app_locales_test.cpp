#include "shell/app_locales.h"
#include "texts/localization_delegate.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::shell;
using corvalin::texts::AppLocale;

std::string picked(std::optional<AppLocale> chosen, std::optional<AppLocale> system) {
    return pickAppLocale(chosen, system).identifier();
}

TEST(AppLocales, SystemLocalePicksTheTableAsTheChineseRuleAndStandardMatchingSay) {
    struct Case {
        const char* systemTag; // as the platform reports it, scripts included
        const char* expected;
    };
    const Case cases[] = {
        {"zh-Hans-CN", "zh_SG"},
        {"zh_CN", "zh_SG"},
        {"zh_SG", "zh_SG"},
        {"zh_MY", "zh_SG"},
        {"zh-Hans", "zh_SG"},
        {"zh_TW", "zh"},
        {"zh_HK", "zh"},
        {"zh_MO", "zh"},
        {"zh-Hant", "zh"},
        {"zh-Hant-CN", "zh_SG"}, // a simplified country wins
        {"zh", "zh"},
        {"de_CH", "de"},
        {"sw", "en"},
        {"pt_BR", "pt"},
        {"in_ID", "id"},
        {"jw", "jv"},
        {"iw", "en"},
        {"fil_PH", "fil"},
        {"ar_EG", "ar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemTag);
        EXPECT_EQ(picked(std::nullopt, AppLocale::fromTag(c.systemTag)), c.expected);
    }
    EXPECT_EQ(picked(std::nullopt, std::nullopt), "en");
}

TEST(AppLocales, ChosenLanguageWinsOverTheSystem) {
    EXPECT_EQ(picked(localeFromTag("ja"), AppLocale::fromTag("de_DE")), "ja");
    EXPECT_EQ(picked(localeFromTag("zh_SG"), AppLocale::fromTag("en_US")), "zh_SG");
    EXPECT_EQ(picked(localeFromTag("xx"), AppLocale::fromTag("de_DE")), "en");
}

TEST(AppLocales, ResolveAnswersOnlyForChinese) {
    const auto& supported = supportedAppLocales();
    EXPECT_FALSE(resolveAppLocale(std::nullopt, supported));
    EXPECT_FALSE(resolveAppLocale(AppLocale::fromTag("de_CH"), supported));
    // Deprecated region codes are replaced before the rule reads them.
    EXPECT_EQ(resolveAppLocale(AppLocale("zh", std::nullopt, "BU"), supported)->identifier(), "zh");
}

TEST(AppLocales, LocaleFromTagSplitsByHand) {
    EXPECT_EQ(localeFromTag("zh_SG"), AppLocale("zh", std::nullopt, "SG"));
    EXPECT_EQ(localeFromTag("zh"), AppLocale("zh"));
    EXPECT_EQ(localeFromTag("fil"), AppLocale("fil"));
    EXPECT_EQ(localeFromTag("pt_BR_extra"), AppLocale("pt", std::nullopt, "BR"));
}

TEST(AppLocales, TwentySevenLanguagesEnglishFirstEachWithATable) {
    const auto names = supportedLanguageNames();
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names.front().tag, "en");
    EXPECT_EQ(names[13].name, "简体中文(新加坡)");
    for (const AppLocale& locale : supportedAppLocales()) {
        EXPECT_TRUE(corvalin::texts::isSupportedLanguage(locale)) << locale.identifier();
    }
    EXPECT_TRUE(isRightToLeft(localeFromTag("ur")));
    EXPECT_FALSE(isRightToLeft(localeFromTag("he")));
}

TEST(AppLocales, CurrencyPrefix) {
    EXPECT_EQ(currencyPrefix("AUD", "A$", "AUD"), "A$");
    EXPECT_EQ(currencyPrefix("", "A$", "AUD"), "A$");
    EXPECT_EQ(currencyPrefix("澳元", "A$", "AUD"), "澳元 ");
    EXPECT_EQ(currencyPrefix("USD", "US$", "USD"), "US$");
    EXPECT_EQ(currencyPrefix("美元", "US$", "USD"), "美元 ");

    EXPECT_FALSE(currencyDisplay().usdCode);
    refreshCurrencyDisplay(nullptr);
    EXPECT_EQ(currencyDisplay().mainCode, "AUD");
    EXPECT_EQ(currencyDisplay().usdCode, "USD");
    EXPECT_EQ(currencyDisplay().mainPrefix, "A$");
    EXPECT_EQ(currencyDisplay().usdPrefix, "US$");
}

} // namespace
