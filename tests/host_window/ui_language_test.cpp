#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace corvalin::host::platform;

EnvironmentReader fakeEnvironment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(TitleForLanguage, ChineseScriptDecidesTheTitle) {
    for (LanguageId id : {0x0804, 0x1004})
        EXPECT_EQ(titleForLanguage(id), "柯瓦林") << id;
    for (LanguageId id : {0x0404, 0x0C04, 0x1404, 0x0004})
        EXPECT_EQ(titleForLanguage(id), "柯瓦霖") << id;
    for (LanguageId id : {0x0409, 0x0000, 0x0411})
        EXPECT_EQ(titleForLanguage(id), "Corvalin") << id;
}

TEST(LanguageIdForLocale, MapsLocaleNamesOntoLanguageIds) {
    const std::pair<const char*, LanguageId> probes[] = {
        {"zh_CN.UTF-8", 0x0804}, {"zh_SG", 0x1004},
        {"zh_TW.Big5", 0x0404},  {"zh_HK.UTF-8", 0x0C04},
        {"zh_MO", 0x1404},       {"zh", 0x0004},
        {"zh-Hans", 0x0804},     {"zh-Hant", 0x7C04},
        {"zh-Hant-TW", 0x0404},  {"zh_CN@pinyin", 0x0804},
        {"ZH_cn.utf8", 0x0804},  {"en_US.UTF-8", 0x0409},
        {"de_DE", 0x0000},       {"C.UTF-8", 0x0000},
        {"POSIX", 0x0000},       {"", 0x0000},
    };
    for (const auto& [locale, id] : probes)
        EXPECT_EQ(languageIdForLocale(locale), id) << locale;
}

TEST(UiLocaleName, FollowsTheMessageCatalogueOrder) {
    struct Probe {
        std::map<std::string, std::string> environment;
        const char* expected;
    };
    const Probe probes[] = {
        {{}, "C"},
        {{{"LANG", "zh_TW.UTF-8"}}, "zh_TW.UTF-8"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}}, "zh_CN.UTF-8"},
        {{{"LC_ALL", "zh_HK"}, {"LC_MESSAGES", "en_US"}, {"LANG", "de_DE"}}, "zh_HK"},
        {{{"LC_ALL", ""}, {"LANG", "zh_SG"}}, "zh_SG"}, // an empty variable counts as unset
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_CN:en"}}, "zh_CN"},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":zh_TW"}}, "zh_TW"},
        // LANGUAGE does not apply in the "C" locale.
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_CN"}}, "C.UTF-8"},
        {{{"LANGUAGE", "zh_CN"}}, "C"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(uiLocaleName(fakeEnvironment(probe.environment)), probe.expected);
}

TEST(WindowTitleFromEnvironment, CombinesLocaleAndTitleRule) {
    EXPECT_EQ(windowTitleFromEnvironment(fakeEnvironment({{"LANG", "zh_CN.UTF-8"}})), "柯瓦林");
    EXPECT_EQ(windowTitleFromEnvironment(fakeEnvironment({{"LANG", "zh_TW.UTF-8"}})), "柯瓦霖");
    EXPECT_EQ(windowTitleFromEnvironment(fakeEnvironment({})), "Corvalin");
}

} // namespace
