// Region-name tables: the codes, the CLDR names and their short and variant forms.
#include "texts/app_localizations.h"
#include "texts/region_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace corvalin::texts;

// Checks the region-name tables of all languages through three calls: languageTableCodes() lists
// the tables, regionNameTableOf() yields one, and lookupRegionName() finds a row in it by region
// code. The regions() helper turns a language code into a table reference and records a failure
// naming the code when there is none. English is the reference: its rows supply the codes that the
// other tables are searched for. Exact totals back up the row-by-row checks, so a row or form
// added to a table fails a test even if no check names it.
const RegionNameTable& regions(std::string_view code) {
    const RegionNameTable* table = regionNameTableOf(code);
    EXPECT_NE(table, nullptr) << code;
    return *table;
}

// Copies the codes into an ordered set, leaving out those passed in. With an empty argument the
// result is the full set of tables.
std::set<std::string_view> allTablesBut(std::set<std::string_view> left_out) {
    std::set<std::string_view> out;
    for (std::string_view code : languageTableCodes()) {
        if (!left_out.contains(code))
            out.insert(code);
    }
    return out;
}

// A found row carries the upper-case code whatever case was asked for: "us" yields the row whose
// regionCode is "US". The argument is not trimmed, so " HK" finds nothing although "hk" does. A
// miss is a null pointer, never a substitute row.
TEST(RegionNames, LookupUpperCasesTheCodeAndHasNoFallback) {
    const RegionNameTable& en = regions("en");
    const RegionName* us = lookupRegionName(en, "us");
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->regionCode, "US");
    EXPECT_EQ(us->displayName, "United States");
    EXPECT_EQ(us->shortName, "US");
    EXPECT_EQ(us->variantName, std::nullopt);

    const RegionName* hk = lookupRegionName(en, "hk");
    ASSERT_NE(hk, nullptr);
    EXPECT_EQ(hk->displayName, "Hong Kong SAR China");
    EXPECT_EQ(hk->shortName, "Hong Kong");
    EXPECT_EQ(lookupRegionName(en, "001")->displayName, "world");
    EXPECT_EQ(lookupRegionName(en, " HK"), nullptr);
    for (std::string_view code : languageTableCodes()) {
        EXPECT_EQ(lookupRegionName(regions(code), ""), nullptr) << code;
        EXPECT_EQ(lookupRegionName(regions(code), "QQ"), nullptr) << code;
    }
    EXPECT_EQ(regionNameTableOf("nl"), nullptr);
    // This compares addresses, not contents: two calls for one language must return the same
    // object.
    EXPECT_EQ(regionNameTableOf("de"), regionNameTableOf("de")) << "one instance per table";
}

// Codes stand in ascending order with digits before letters, so the numeric areas fill indexes 0
// to 30, ending with "419", and "AC" opens the letter codes at 31. English has 295 rows, one more
// than the other tables because of "CQ".
TEST(RegionNames, EveryTableHoldsTheSameCodesAndOnlyEnglishNamesSark) {
    const auto& english = regions("en").rows();
    ASSERT_EQ(english.size(), 295u);
    EXPECT_EQ(english.front().regionCode, "001");
    EXPECT_EQ(english[30].regionCode, "419");
    EXPECT_EQ(english[31].regionCode, "AC");
    EXPECT_EQ(english.back().regionCode, "ZZ");
    EXPECT_EQ(lookupRegionName(regions("en"), "CQ")->displayName, "Sark");
    for (std::string_view code : languageTableCodes()) {
        SCOPED_TRACE(code);
        const RegionNameTable& table = regions(code);
        if (code != "en") {
            // The size and the lookups below work together. With 294 rows here and all 294 English
            // codes other than "CQ" found, there is no room for a code that English lacks.
            EXPECT_EQ(table.rows().size(), 294u);
            EXPECT_EQ(lookupRegionName(table, "CQ"), nullptr);
        }
        for (const RegionName& row : english) {
            if (row.regionCode == "CQ")
                continue;
            const RegionName* found = lookupRegionName(table, row.regionCode);
            // A fatal assertion is needed because the next line dereferences the row; it ends the
            // whole test at the first missing code.
            ASSERT_NE(found, nullptr) << row.regionCode;
            EXPECT_FALSE(found->displayName.empty()) << row.regionCode;
        }
    }
}

TEST(RegionNames, EnglishTellingRows) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"001", "world"},           {"002", "Africa"},          {"150", "Europe"},
        {"419", "Latin America"},   {"AC", "Ascension Island"}, {"CP", "Clipperton Island"},
        {"DG", "Diego Garcia"},     {"EA", "Ceuta & Melilla"},  {"EU", "European Union"},
        {"EZ", "Eurozone"},         {"IC", "Canary Islands"},   {"QO", "Outlying Oceania"},
        {"TA", "Tristan da Cunha"}, {"TW", "Taiwan"},           {"XA", "Pseudo-Accents"},
        {"XB", "Pseudo-Bidi"},      {"XK", "Kosovo"},           {"ZZ", "Unknown Region"},
        {"TR", "Türkiye"},          {"CI", "Côte d’Ivoire"},    {"GB", "United Kingdom"},
        {"MO", "Macao SAR China"},
    };
    // The comparison is byte for byte in UTF-8, so accents and the curly apostrophe in "Côte
    // d’Ivoire" must match exactly.
    for (const auto& [code, name] : rows)
        EXPECT_EQ(lookupRegionName(regions("en"), code)->displayName, name);
}

// One expected form: isShort selects shortName when true and variantName when false, and tables
// lists the languages in which that field must hold a value.
struct AlternativeForm {
    std::string_view code;
    bool isShort;
    std::set<std::string_view> tables;
};

TEST(RegionNames, AlternativeFormsArePresentExactlyWhereCldrGivesThem) {
    const std::set<std::string_view> all = allTablesBut({});
    const AlternativeForm forms[] = {
        {"GB", true, all},
        {"HK", true, all},
        {"MO", true, all},
        {"PS", true, all},
        {"US", true, all},
        {"UN",
         true,
         {"de", "en", "fa", "fil", "fr", "id", "it", "ja", "km", "ko", "ms", "pt", "ru", "ta", "te",
          "tr", "vi"}},
        {"BA", true, {"en"}},
        {"MM", true, {"en"}},
        {"SA", true, {"fa"}},
        {"CD", false, all},
        {"CG", false, all},
        {"CI", false, all},
        {"CZ", false, all},
        {"FK", false, all},
        {"NZ", false, all},
        {"SZ", false, all},
        {"TL", false, all},
        {"TR", false, all},
        {"CV", false, {"en"}},
    };
    for (const auto& form : forms) {
        for (std::string_view code : languageTableCodes()) {
            const RegionName* row = lookupRegionName(regions(code), form.code);
            ASSERT_NE(row, nullptr);
            const bool present = (form.isShort ? row->shortName : row->variantName).has_value();
            // Both directions are tested. "SA" must have a short name in fa, and its presence in
            // en would fail just as its absence in fa would.
            EXPECT_EQ(present, form.tables.contains(code)) << form.code << " in " << code;
        }
    }
    // No other record of any table carries an alternative form.
    std::size_t shortCount = 0;
    std::size_t variantCount = 0;
    for (std::string_view code : languageTableCodes()) {
        for (const RegionName& row : regions(code).rows()) {
            // A bool adds 0 or 1, so each sum counts the rows that hold a value.
            shortCount += row.shortName.has_value();
            variantCount += row.variantName.has_value();
        }
    }
    // The factor 27 is the number of tables. Five short names occur in all of them, "UN" in 17,
    // and "BA", "MM" and "SA" in one each: 135 + 17 + 3 = 155. The variants give 9 * 27 + 1 = 244,
    // the extra one being "CV" in English. A new form in the list above must change these sums
    // too.
    EXPECT_EQ(shortCount, 5 * 27 + 17 + 3u);
    EXPECT_EQ(variantCount, 9 * 27 + 1u);
    EXPECT_EQ(lookupRegionName(regions("en"), "TR")->variantName, "Turkey");
    EXPECT_EQ(lookupRegionName(regions("en"), "NZ")->variantName, "Aotearoa New Zealand");
}

TEST(RegionNames, SimplifiedAndTraditionalChineseDiffer) {
    // The table "zh_SG" holds the simplified script and plain "zh" the traditional one.
    const RegionNameTable& simplified = regions("zh_SG");
    const RegionNameTable& traditional = regions("zh");
    EXPECT_EQ(lookupRegionName(simplified, "US")->displayName, "美国");
    EXPECT_EQ(lookupRegionName(traditional, "US")->displayName, "美國");
    for (std::string_view code : {"CN", "TW"}) {
        EXPECT_NE(lookupRegionName(simplified, code)->displayName,
                  lookupRegionName(traditional, code)->displayName);
    }
    for (std::string_view code : {"001", "SG"}) {
        EXPECT_EQ(lookupRegionName(simplified, code)->displayName,
                  lookupRegionName(traditional, code)->displayName);
    }
    std::size_t differing = 0;
    for (const RegionName& row : simplified.rows()) {
        const RegionName* other = lookupRegionName(traditional, row.regionCode);
        // A row counts once however many of its three names differ. Two absent optional names
        // compare equal, while an absent and a present one differ.
        differing += other->displayName != row.displayName || other->shortName != row.shortName ||
                     other->variantName != row.variantName;
    }
    // Of the 294 shared codes, 241 differ, so 53 read the same in both scripts. Changing a name in
    // either table can shift this total.
    EXPECT_EQ(differing, 241u);
}

} // namespace
