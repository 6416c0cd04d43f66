// Country codes, flags and localized country names from the service's English names.
#include "texts/country_names.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::texts;

TEST(CountryNames, TablesHoldEveryIsoCode) {
    // There are more names than codes because several names may lead to one code. The names are
    // stored in upper case, with accents and the curly apostrophe kept, as the two lookups below
    // show.
    EXPECT_EQ(countryCodeTable().size(), 256u);
    EXPECT_EQ(knownCountryCodes().size(), 249u);
    EXPECT_EQ(countryCodeTable().at("CÔTE D’IVOIRE"), "CI");
    EXPECT_EQ(countryCodeTable().at("HONG KONG SAR CHINA"), "HK");
    // XK is a user-assigned code, not an official ISO one, so it is left out of the known set
    // although it still gets a flag.
    EXPECT_FALSE(knownCountryCodes().contains("XK"));
}

TEST(CountryNames, CodeOf) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" germany ", "DE"},
        {"\u00A0Germany\u3000", "DE"}, // white space beyond ASCII's, as a copied name may carry
        {"uk", "GB"},
        {"Korea", "KR"},
        {"Türkiye", "TR"},
        {"us", "US"},
        {"Hong Kong", "HK"},
        {"Côte d’Ivoire", "CI"},
        {"São Tomé & Príncipe", "ST"},
        {"  Atlantis  ", "ATLANTIS"},
        {"", ""},
    };
    // A name that no rule knows is not an error: it comes back trimmed and in upper case, so "
    // Atlantis  " gives "ATLANTIS".
    for (const auto& [name, code] : cases)
        EXPECT_EQ(countryCodeOf(name), code) << name;
}

TEST(CountryNames, FlagEmoji) {
    // Each letter of the code becomes a regional indicator, counted from U+1F1E6 for A. J is 9
    // further, U+1F1EF, and P is 15 further, U+1F1F5.
    EXPECT_EQ(countryFlagEmoji("Japan"), "\U0001F1EF\U0001F1F5");
    EXPECT_EQ(countryFlagEmoji("uk"), "\U0001F1EC\U0001F1E7");
    // Any two letters make a flag, known or not. "ATLANTIS" is too long, "" is empty and "D1"
    // holds a digit, so those get the white flag.
    EXPECT_EQ(countryFlagEmoji("XK"), "\U0001F1FD\U0001F1F0");
    EXPECT_EQ(countryFlagEmoji("Atlantis"), "\U0001F3F3\uFE0F");
    EXPECT_EQ(countryFlagEmoji(""), "\U0001F3F3\uFE0F");
    EXPECT_EQ(countryFlagEmoji("D1"), "\U0001F3F3\uFE0F");
}

TEST(CountryNames, LanguageOf) {
    EXPECT_EQ(languageOf(" zh_Hant_TW "), "zh");
    EXPECT_EQ(languageOf("EN"), "en");
    EXPECT_EQ(languageOf("fil-PH"), "fil");
    // The lookup does not cut a tag down to its language: "zh_SG" finds nothing here, although
    // `localizedCountryName` accepts "zh-SG".
    EXPECT_EQ(regionNameTableFor("zh_SG"), nullptr);
    EXPECT_EQ(regionNameTableFor("nl"), nullptr);
    EXPECT_NE(regionNameTableFor("fil"), nullptr);
}

TEST(CountryNames, LocalizedName) {
    struct Case {
        std::string_view name;
        std::string_view tag;
        std::string_view expected;
    };
    const Case cases[] = {
        {"Hong Kong", "en", "Hong Kong"},
        {"Macao SAR China", "en", "Macao"},
        {"United States", "en", "United States"},
        {"Germany", "zh-Hant-TW", "德國"},
        {"Germany", "zh-Hans-CN", "德国"},
        {"Germany", "zh-SG", "德国"},
        {"Germany", "zh_CN", "德国"},
        {"Germany", "zh-MY-x", "德国"},
        {"Germany", "zh-HK", "德國"},
        {"Germany", "zh", "德國"},
        {"Germany", "nl", "Germany"},
        {"Germany", "de-AT", "Deutschland"},
        {"Türkiye", "en", "Türkiye"},
        {"Hong Kong", "de", "Hongkong"},
        {"uk", "fr", "Royaume-Uni"},
        {"XK", "en", "XK"},
        {" Atlantis ", "en", " Atlantis "},
        {"kosovo", "de", "kosovo"},
    };
    // For Chinese, the script Hans or the regions CN, SG and MY select Simplified names, and the
    // other Chinese tags here give Traditional ones. Without a table for the language or a known
    // country, the name returns untouched, blanks included.
    for (const auto& c : cases)
        EXPECT_EQ(localizedCountryName(c.name, c.tag), c.expected) << c.name << ' ' << c.tag;
}

} // namespace
