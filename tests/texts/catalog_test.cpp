// The catalog's members: plain texts, builders, the configured contact address,
// and the zh_SG table's fallback to zh.
#include "texts/app_localizations.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace {

using corvalin::texts::AppLocalizations;
using corvalin::texts::languageTableCodes;

// An unknown code fails the test with the code in the message. It is an EXPECT because the ASSERT
// macros return without a value and cannot stand in a function that returns a pointer.
std::unique_ptr<AppLocalizations> table(std::string_view code) {
    auto texts = AppLocalizations::forTable(code);
    EXPECT_NE(texts, nullptr) << code;
    return texts;
}

TEST(Catalog, TablesKnowTheirLocaleNameAndUnknownCodesHaveNone) {
    for (std::string_view code : languageTableCodes())
        EXPECT_EQ(table(code)->localeName(), code);
    EXPECT_EQ(AppLocalizations::forTable("nl"), nullptr);
    // Codes are matched as they are: a region without its own table gets nothing here. Mapping
    // Taiwan to "zh" is the work of the delegate, not of `forTable`.
    EXPECT_EQ(AppLocalizations::forTable("zh_TW"), nullptr);
}

TEST(Catalog, EnglishPlainTextsAndBuilders) {
    const auto en = table("en");
    EXPECT_EQ(en->signIn(), "Sign In");
    EXPECT_EQ(en->failedToStartService(), "Failed to start service");
    // The trailing underscore is needed because `continue` and `and` are reserved words in C++.
    EXPECT_EQ(en->continue_(), "Continue");
    EXPECT_EQ(en->and_(), "and");
    EXPECT_EQ(en->daysAgo(3), "3d ago");
    EXPECT_EQ(en->promoApplied("SAVE2024", 15), "Applied SAVE2024 (15% off)");
    EXPECT_EQ(en->shareTextWithDownload("AB12", "https://d.example", "https://w.example"),
              "Use my referral code AB12: download directly from https://d.example or check "
              "official website "
              "https://w.example");
    EXPECT_EQ(en->resendCodeIn("42"), "Resend code in 42s");
    // The result is the bare number as text, with no word around it.
    EXPECT_EQ(en->countOnly(7), "7");
    EXPECT_EQ(en->connectionFailedDueUnknownError("help@x.example"),
              "Connection failed due to an unknown error. Please try again. For assistance, "
              "contact: help@x.example");
}

TEST(Catalog, IntegersAreAsciiDigitsWithoutGroupingAndTextsAreInsertedUnchanged) {
    const auto en = table("en");
    // Seven digits would show a grouping separator, as in 1,234,567, if a locale-aware formatter
    // were used.
    EXPECT_EQ(en->logEntriesCount(1234567), "1234567 log entries");
    EXPECT_EQ(en->nextCheckIn(-5), "Next check in -5s");
    // The smallest 64-bit value has no positive counterpart, so a formatter that negates first and
    // then writes the digits would overflow here.
    EXPECT_EQ(en->countOnly(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // The argument looks like a placeholder and markup, yet must come out as given. The pattern's
    // own blank plus the two leading blanks make three, so nothing is trimmed, and `{date}` is not
    // expanded a second time.
    EXPECT_EQ(en->expiresOn("  {date} & <b>"), "Expires on   {date} & <b>");
    // These languages have digits of their own, so finding the ASCII run shows that inserted
    // numbers are not converted to them.
    for (std::string_view code : {"ar", "bn", "fa", "km", "my", "th"}) {
        EXPECT_NE(table(code)->logEntriesCount(12345).find("12345"), std::string::npos) << code;
        EXPECT_NE(table(code)->daysPackage(30).find("30"), std::string::npos) << code;
    }
}

// The "ago" texts take no plural forms, so Arabic writes the unit in its short form, which
// is right for every count (the singular noun was wrong after 3 to 10).
TEST(Catalog, ArabicTimeAgoReadsRightForEveryCount) {
    const auto ar = table("ar");
    // The counts reach the different Arabic plural categories: 1, 2, 3 to 10, 11 and 100. One
    // expected pattern for all of them shows that the text does not vary by category.
    for (std::int64_t count : {1, 2, 3, 7, 10, 11, 100}) {
        const std::string n = std::to_string(count);
        EXPECT_EQ(ar->daysAgo(count), "منذ " + n + " ي");
        EXPECT_EQ(ar->hoursAgo(count), "منذ " + n + " س");
        EXPECT_EQ(ar->minutesAgo(count), "منذ " + n + " د");
    }
}

TEST(Catalog, MessagesThatIgnoreTheirArgument) {
    const auto en = table("en");
    // The 5 is part of the stored text. Passing 0 or 10 must not change it, so a caller cannot use
    // the argument to announce another minimum.
    for (std::int64_t length : {0, 5, 10}) {
        EXPECT_EQ(en->subjectMustLeast5Characters(length), "Subject must be at least 5 characters");
    }
    EXPECT_EQ(table("bn")->subjectMustLeast5Characters(9), "বিষয় কমপক্ষে 5 অক্ষরের হতে হবে");
}

// The address has one source, the supportAddress setting, which every contact message takes
// as its argument (no address is built in).
TEST(Catalog, ContactMessagesEndWithTheAddressTheyAreGiven) {
    const auto en = table("en");
    const std::string address = "help@example.test";
    EXPECT_EQ(
        en->noNetworkConnectionContactSupport(address),
        "No network connection. Please check your Wi-Fi or mobile data. For assistance, contact: " +
            address);
    // Every table is checked because each translation places the address itself. `ends_with` also
    // rejects a full stop or a closing word after the address.
    for (std::string_view code : languageTableCodes()) {
        const auto texts = table(code);
        for (const std::string& text :
             {std::string(texts->networkRestrictedCloudflareCdnBlocked(address)),
              std::string(texts->networkRestrictedUrlShortenerService(address)),
              std::string(texts->noNetworkConnectionContactSupport(address)),
              std::string(texts->connectionFailedDueUnknownError(address)),
              std::string(texts->serverCurrentlyUnreachableTryAgain(address))}) {
            EXPECT_TRUE(text.ends_with(address)) << code << ": " << text;
        }
    }
}

std::string str(std::string_view text) {
    return std::string(text);
}

TEST(Catalog, MonthlyUsageLimitIsTheTitleASeparatorAndTheTwoNumbers) {
    // Only the tables that depart from ": " are listed. French puts a blank before the colon,
    // while Japanese and both Chinese tables use the full-width colon with no blank. A new table
    // with its own separator needs an entry here.
    const std::map<std::string_view, std::string> separators = {
        {"fr", " : "}, {"ja", "："}, {"zh_SG", "："}, {"zh", "："}, {"km", "៖ "}, {"my", "- "}};
    for (std::string_view code : languageTableCodes()) {
        const auto texts = table(code);
        const auto found = separators.find(code);
        const std::string separator = found != separators.end() ? found->second : ": ";
        // The title is read from the same table, so rewording it does not break this test. The
        // first number may exceed the second: 1500 of 1000 is printed as it is, neither capped nor
        // grouped.
        EXPECT_EQ(texts->monthlyUsageLimit(1500, 1000),
                  str(texts->monthlyUsageLimitTitle()) + separator + "1500G/1000G")
            << code;
    }
    // Zero gets no special wording; both numbers are still written out.
    EXPECT_EQ(table("en")->monthlyUsageLimit(0, 0), "Monthly Usage Limit: 0G/0G");
}

TEST(Catalog, AboutDescriptionPutsTheNameInFront) {
    const auto en = table("en");
    // An empty name leaves the leading blank in place, which shows that the name is simply put
    // before a fixed text without trimming.
    EXPECT_TRUE(en->aboutDescription("").starts_with(" runs on a security protocol"));
    EXPECT_TRUE(en->aboutDescription("Corvalin").starts_with("Corvalin runs on"));
}

TEST(Catalog, StoredTextsKeepTheirPunctuation) {
    const auto en = table("en");
    // The length is counted in UTF-16 units, as QString holds them. The byte size of the UTF-8
    // text is larger, since the long dash checked below takes three bytes but one unit. The size
    // is passed along because a string view need not end in a null character.
    EXPECT_EQ(QString::fromUtf8(en->keepNoReadableCopyUsername().data(),
                                static_cast<qsizetype>(en->keepNoReadableCopyUsername().size()))
                  .size(),
              190);
    EXPECT_NE(en->keepNoReadableCopyUsername().find(" — "), std::string_view::npos);
    EXPECT_EQ(en->use820CharactersLetters(),
              "Use 8–20 characters: letters (A–Z, a–z) and digits (0–9) only");
    const std::string commission(en->commissionAddedWalletSoonSomeone());
    // The line breaks are part of the searched text, so the test fails if a paragraph break is
    // lost or the bullet no longer fills a line of its own.
    EXPECT_NE(commission.find("purchase.\n\nIt stays"), std::string::npos);
    EXPECT_NE(commission.find("\n• Apple Pay (in-app purchase) — 99 days\n"), std::string::npos);
}

TEST(Catalog, SimplifiedChineseTakesTraditionalTextsItDoesNotDefine) {
    const auto simplified = table("zh_SG");
    const auto traditional = table("zh");
    EXPECT_EQ(simplified->localeName(), "zh_SG");
    // A text that the Singapore table does not define is read from "zh", while the locale name
    // stays its own. The package name shows the other case, where its own text wins.
    EXPECT_EQ(simplified->cancel(), traditional->cancel());
    EXPECT_NE(simplified->n2YearPackage(), traditional->n2YearPackage());
    EXPECT_EQ(simplified->n2YearPackage(), "两年套餐");
    EXPECT_EQ(traditional->n2YearPackage(), "兩年方案");
}

} // namespace
