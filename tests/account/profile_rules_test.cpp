/*
 * Tables of inputs and expected results for the profile page's pure rules: the masked user id, the
 * membership badge, the registration date, legal documents, language names and the website check.
 * No services, timers or widgets take part, and the tests share no state. Most of the cases sit at
 * the edges, such as missing values, values of a wrong type and inputs just below a limit.
 */
#include "account/profile_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::account;
using corvalin::Json;

// Four parts are shown unchanged and five are masked. With six, the fifth still ends the result
// and the sixth is dropped. Empty parts count as parts: "----" has five of them, so the stars
// appear between two empty ends.
TEST(MaskUserId, FirstAndFifthPartAroundStarsOnlyFromFiveParts) {
    const std::pair<std::string, std::string> cases[] = {
        {"plainkey", "plainkey"},
        {"a-b-c-d", "a-b-c-d"},
        {"a-b-c-d-e", "a-****-e"},
        {"a-b-c-d-e-f", "a-****-e"},
        {"5f2b9c1e-8d4a-4f6b-9e3c-7a1d2b3c4d5e", "5f2b9c1e-****-7a1d2b3c4d5e"},
        {"", ""},
        {"----", "-****-"},
    };
    for (const auto& [key, shown] : cases)
        EXPECT_EQ(maskUserId(key), shown) << key;
}

TEST(MembershipBadge, LabelAndGradientPerStatus) {
    struct Case {
        std::optional<Json> membership;
        bool loading;
        // No label means that the membership is still loading and nothing is known yet.
        std::optional<std::string> label;
    };
    // A known membership wins over the loading flag, so a reload does not take the badge away. A
    // status that is unknown, missing or not a string falls back to "Expired".
    const Case cases[] = {
        {Json{{"status", "trial"}}, false, "Trial"},
        {Json{{"status", "active"}}, false, "Member"},
        {Json{{"status", "expired"}}, false, "Expired"},
        {Json{{"status", "suspended"}}, false, "Expired"},
        {Json::object(), false, "Expired"},
        {Json{{"status", 3}}, false, "Expired"},
        {std::nullopt, false, "Expired"},
        {std::nullopt, true, std::nullopt},
        {Json{{"status", "active"}}, true, "Member"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(membershipStatusLabel(c.membership, c.loading), c.label)
            << (c.membership ? c.membership->dump() : "none");

    EXPECT_EQ(membershipBadgeColors("Member"), (BadgeGradient{0xFF062763, 0xFF55BDF6}));
    // The colours also accept the raw status in capitals and give it the same gradient as the
    // "Member" label.
    EXPECT_EQ(membershipBadgeColors("ACTIVE"), (BadgeGradient{0xFF062763, 0xFF55BDF6}));
    EXPECT_EQ(membershipBadgeColors("Trial"), (BadgeGradient{0xFF1269E8, 0xFF55BDF6}));
    EXPECT_EQ(membershipBadgeColors("Expired"), (BadgeGradient{0xFF78909C, 0xFF546E7A}));
}

// The date is cut by length and not parsed: a shorter text such as "2025" stays whole, and an
// empty one is treated like a missing one.
TEST(RegistrationDate, FirstTenCharactersOrDash) {
    EXPECT_EQ(registrationDateText("2025-03-09T10:11:12Z"), "2025-03-09");
    EXPECT_EQ(registrationDateText("2025"), "2025");
    EXPECT_EQ(registrationDateText(std::string()), "-");
    EXPECT_EQ(registrationDateText(std::nullopt), "-");
}

TEST(LegalDocuments, OnlyEntriesWithBothTextsCount) {
    // Entry 1 has an empty text, entry 2 a number in place of one, and the third is no object at
    // all. They are skipped without failing the list, which leaves entry 3.
    const Json list = Json::array({
        Json{{"id", 1}, {"user_agreement", "terms"}, {"privacy_policy", ""}},
        Json{{"id", 2}, {"user_agreement", 5}, {"privacy_policy", "p"}},
        "not a map",
        Json{{"id", 3}, {"user_agreement", "T3"}, {"privacy_policy", "P3"}},
    });
    const auto complete = completeLegalDocuments(list);
    ASSERT_TRUE(complete);
    ASSERT_EQ(complete->size(), 1u);
    EXPECT_EQ(complete->front()["id"], 3);
    // A single object in place of a list gives no result at all, which differs from a list in
    // which nothing is complete.
    EXPECT_FALSE(completeLegalDocuments(Json{{"user_agreement", "x"}}));

    EXPECT_EQ(legalDocumentText(complete->front(), LegalDocument::termsOfUse), "T3");
    EXPECT_EQ(legalDocumentText(complete->front(), LegalDocument::privacyPolicy), "P3");
    EXPECT_EQ(legalDocumentText(std::nullopt, LegalDocument::termsOfUse), std::nullopt);
    EXPECT_EQ(legalDocumentText(Json{{"privacy_policy", ""}}, LegalDocument::privacyPolicy),
              std::nullopt);
}

// Codes are matched exactly: "zh_SG" has its own name, while "de_DE" does not fall back to "de".
// The code for the system language has no name here, so a caller has to supply the text for it.
TEST(LanguageNames, TheTwentySevenTablesByTheirOwnNames) {
    EXPECT_EQ(languageDisplayName("de"), "Deutsch");
    EXPECT_EQ(languageDisplayName("zh_SG"), "简体中文(新加坡)");
    EXPECT_EQ(languageDisplayName("zh"), "繁體中文");
    EXPECT_EQ(languageDisplayName("ur"), "اردو");
    EXPECT_EQ(languageDisplayName("de_DE"), std::nullopt);
    EXPECT_EQ(languageDisplayName(kSystemLanguageCode), std::nullopt);
}

// The suffix is what decides: the same corvalin name under another ending is a real website.
TEST(Website, PlaceholderSuffixMarksABuildWithoutWebsite) {
    EXPECT_TRUE(isPlaceholderWebsite("https://www.corvalin.invalid", ".corvalin.invalid"));
    EXPECT_FALSE(isPlaceholderWebsite("https://corvalin.example", ".corvalin.invalid"));
    EXPECT_FALSE(isPlaceholderWebsite("https://corvalin.example", ""));
    // Without a configured link the build is a placeholder one.
    const WebsiteSetting setting = websiteSetting();
    EXPECT_TRUE(isPlaceholderWebsite(setting.url, setting.placeholderSuffix));
}

} // namespace
