// The delegate picks the table for a locale; the scope holds it for appTexts.
#include "texts/localization_delegate.h"
#include "texts/localization_scope.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>

namespace {

using namespace corvalin::texts;

// `table` is the locale name that the loaded table must report, which is how a test tells which
// table was picked.
struct LocaleCase {
    AppLocale locale;
    std::string_view table;
};

TEST(Delegate, PicksTheTableOfTheLanguage) {
    // Singapore selects "zh_SG" with or without a script, and the other Chinese regions here share
    // "zh". "in" and "jw" are old codes for Indonesian and Javanese, so they reach "id" and "jv".
    // For the other languages the region has no effect.
    const LocaleCase cases[] = {
        {AppLocale("zh", std::nullopt, "SG"), "zh_SG"},
        {AppLocale("zh", "Hans", "SG"), "zh_SG"},
        {AppLocale("zh", std::nullopt, "TW"), "zh"},
        {AppLocale("zh", std::nullopt, "HK"), "zh"},
        {AppLocale("zh"), "zh"},
        // Mapping CN and MY to Simplified Chinese is the app shell's resolution, not the
        // delegate's.
        {AppLocale("zh", std::nullopt, "CN"), "zh"},
        {AppLocale("in"), "id"},
        {AppLocale("jw"), "jv"},
        {AppLocale("pt", std::nullopt, "BR"), "pt"},
        {AppLocale("pt", std::nullopt, "PT"), "pt"},
        {AppLocale("en", std::nullopt, "AU"), "en"},
        {AppLocale("fil", std::nullopt, "PH"), "fil"},
        {AppLocale::fromTag("zh-Hant-TW"), "zh"},
        {AppLocale::fromTag("zh_SG"), "zh_SG"},
    };
    const AppLocalizationsDelegate delegate;
    for (const auto& c : cases) {
        // Both checks below carry the locale in their failure message, since the loop would
        // otherwise not show which case failed.
        SCOPED_TRACE(c.locale.identifier());
        EXPECT_TRUE(delegate.isSupported(c.locale));
        EXPECT_EQ(delegate.load(c.locale)->localeName(), c.table);
    }
}

TEST(Delegate, ReplacesDeprecatedCodes) {
    EXPECT_EQ(AppLocale("iw").languageCode(), "he");
    EXPECT_EQ(AppLocale("en", std::nullopt, "BU").countryCode(), "MM");
    EXPECT_EQ(AppLocale("de", std::nullopt, "DD").countryCode(), "DE");
    // The identifier is built from the replaced region, so a deprecated code does not show up in
    // it: ZR becomes CD.
    EXPECT_EQ(AppLocale("en", std::nullopt, "ZR").identifier(), "en_CD");
    EXPECT_EQ(AppLocale::fromTag(" zh-Hant-TW ").identifier(), "zh_Hant_TW");
    // A region may also be three digits; 419 stands for Latin America and is kept as text.
    EXPECT_EQ(AppLocale::fromTag("es-419").countryCode(), "419");
}

TEST(Delegate, RejectsUnsupportedLanguagesWithTheKnownText) {
    const AppLocalizationsDelegate delegate;
    EXPECT_FALSE(delegate.isSupported(AppLocale("nl")));
    EXPECT_FALSE(isSupportedLanguage(AppLocale("")));
    // The exception is caught by hand because its text is compared, which EXPECT_THROW cannot do.
    // FAIL ends the test by returning, so the handler does not swallow it.
    try {
        delegate.load(AppLocale("nl"));
        FAIL() << "no error";
    } catch (const UnsupportedLocaleError& error) {
        EXPECT_STREQ(error.what(), "AppLocalizations.delegate failed to load unsupported locale "
                                   "\"nl\". This is likely an issue with "
                                   "the localizations generation tool. Please file an issue on "
                                   "GitHub with a reproducible sample app "
                                   "and the gen-l10n configuration that was used.");
    }
    // The free function rejects the language in the same way, and a region does not help an
    // unsupported language.
    EXPECT_THROW(lookupAppLocalizations(AppLocale("nl", std::nullopt, "BE")),
                 UnsupportedLocaleError);
}

TEST(Delegate, NeverReloadsAndBuildsANewTableEachLoad) {
    const AppLocalizationsDelegate delegate;
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationsDelegate()));
    const auto first = delegate.load(AppLocale("de"));
    const auto second = delegate.load(AppLocale("de"));
    // Both tables are alive at this point, so different addresses prove two objects; a freed one
    // could have had its address reused.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->localeName(), second->localeName());
    EXPECT_EQ(first->signIn(), second->signIn());
    EXPECT_EQ(supportedLanguageCodes().size(), 26u);
}

TEST(Scope, AppTextsFindsTheNearestScopeAbove) {
    QObject outside;
    EXPECT_EQ(appTexts(&outside), nullptr);
    EXPECT_EQ(appTexts(nullptr), nullptr);

    QObject root;
    // The scope is a child of `root` and a sibling of `screen`, not a parent of the button. The
    // lookup therefore has to check the children of each object on its way up. `root` owns the
    // scope and deletes it.
    auto* scope = new LocalizationScope(&root);
    QObject screen(&root);
    QObject button(&screen);
    EXPECT_EQ(appTexts(&button), nullptr) << "no table before a locale is set";

    scope->setLocale(AppLocale("de"));
    // This must stop the test, because the next line dereferences the result.
    ASSERT_NE(appTexts(&button), nullptr);
    EXPECT_EQ(appTexts(&button)->localeName(), "de");
    // Asking from the scope itself gives its own table.
    EXPECT_EQ(appTexts(scope), scope->texts());

    // A nested scope serves its own part of the tree.
    auto* inner = new LocalizationScope(&screen);
    inner->setLocale(AppLocale("ja"));
    EXPECT_EQ(appTexts(&button)->localeName(), "ja");
    // The search goes upwards only, so the scope under `screen` does not affect `root`.
    EXPECT_EQ(appTexts(&root)->localeName(), "de");
}

TEST(Scope, LoadsOnlyWhenTheLocaleChangesAndKeepsItsTableOnError) {
    LocalizationScope scope;
    // The spy is attached before the first locale is set, so that first change is counted too.
    QSignalSpy changed(&scope, &LocalizationScope::changed);
    scope.setLocale(AppLocale("fr"));
    const AppLocalizations* french = scope.texts();
    scope.setLocale(AppLocale("fr"));
    // The same pointer shows that an equal locale does not build a new table, so references into
    // the current one stay valid.
    EXPECT_EQ(scope.texts(), french);
    EXPECT_EQ(changed.count(), 1);

    // The load throws before the scope changes anything: table and locale are still the French
    // ones afterwards.
    EXPECT_THROW(scope.setLocale(AppLocale("nl")), UnsupportedLocaleError);
    EXPECT_EQ(scope.texts(), french);
    EXPECT_EQ(scope.locale(), AppLocale("fr"));

    scope.setLocale(AppLocale("zh", std::nullopt, "SG"));
    EXPECT_EQ(scope.texts()->localeName(), "zh_SG");
    // The two signals belong to "fr" and "zh_SG". Neither the repeated locale nor the failed one
    // added any.
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
