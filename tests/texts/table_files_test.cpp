// Checks the language table files themselves, as translators edit them: every
// key in every table, the same placeholders as English, no empty text, valid
// plural forms, and the texts that must stay English.
#include "texts/app_localizations.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using corvalin::texts::AppLocalizations;
using corvalin::texts::languageTableCodes;
using corvalin::texts::MessageId;
using corvalin::texts::messageInfos;
using Json = nlohmann::ordered_json;

// A form name outside these six, such as a misspelled "ohter", fails the completeness test.
// "other" is also required there; the remaining five are optional.
const std::set<std::string> kPluralForms = {"zero", "one", "two", "few", "many", "other"};
// Filled in by the build, not passed by callers.
const std::string kSupportEmailPlaceholder = "supportEmail";

// A file that cannot be opened gives a stream with no input, on which parse throws, so a missing
// table fails the test instead of passing as an empty one. The ordered JSON type keeps the keys in
// file order, which the first test compares.
Json readJson(const std::string& name) {
    std::ifstream in(std::string(CORVALIN_TEXT_TABLES_DIR) + "/" + name);
    return Json::parse(in);
}

// The names between braces; a brace that does not close counts as "{".
std::multiset<std::string> placeholdersOf(const std::string& text) {
    // A multiset, so a name used twice counts twice and a translation that drops one of the two
    // uses is noticed.
    std::multiset<std::string> out;
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open + 1)) {
        // The search goes on right after the opening brace, not after the closing one. "{a} of
        // {b}" gives "a" and "b", while "{a{b}" gives "a{b" and "b", so a stray brace leaves an
        // odd name behind that the comparisons can catch.
        const std::size_t close = text.find('}', open);
        out.insert(close == std::string::npos ? "{" : text.substr(open + 1, close - open - 1));
    }
    return out;
}

// A parameter is written as a name, optionally followed by a colon and more text; "count:int"
// gives "count", and a text without a colon is taken whole. A message without "params" gives an
// empty set.
std::set<std::string> parameterNames(const Json& definition) {
    std::set<std::string> names;
    for (const auto& param : definition.value("params", Json::array())) {
        const auto text = param.get<std::string>();
        names.insert(text.substr(0, text.find(':')));
    }
    return names;
}

// "keepEnglish" has three shapes: the string "all", an array of the tables that keep English, or
// an object whose "except" array lists the tables that do not. With {"except": ["zh"]}, "ar" keeps
// the English text and "zh" does not. An object must hold "except", since a lookup in const JSON
// cannot add it.
bool keepsEnglish(const Json& definition, const std::string& table) {
    if (!definition.contains("keepEnglish"))
        return false;
    const Json& keep = definition["keepEnglish"];
    if (keep.is_string())
        return keep == "all";
    if (keep.is_array())
        return std::find(keep.begin(), keep.end(), table) != keep.end();
    const Json& except = keep["except"];
    return std::find(except.begin(), except.end(), table) == except.end();
}

class TableFiles : public ::testing::Test {
protected:
    // Both files are parsed once and shared by the tests, which reach them through const
    // references.
    static void SetUpTestSuite() {
        catalog_ = std::make_unique<Json>(readJson("catalog.json"));
        english_ = std::make_unique<Json>(readJson("en.json"));
    }
    static void TearDownTestSuite() {
        catalog_.reset();
        english_.reset();
    }
    static const Json& messages() { return (*catalog_)["messages"]; }
    static const Json& english() { return *english_; }
    static bool requireTranslations() { return (*catalog_)["requireTranslations"].get<bool>(); }

private:
    static inline std::unique_ptr<Json> catalog_;
    static inline std::unique_ptr<Json> english_;
};

// The order matters as well as the set of keys: the last test turns a position in messageInfos()
// into a MessageId.
TEST_F(TableFiles, CatalogAndEnglishHoldTheSameKeysInTheSameOrder) {
    std::vector<std::string> catalogKeys;
    std::vector<std::string> englishKeys;
    for (const auto& [key, definition] : messages().items())
        catalogKeys.push_back(key);
    for (const auto& [key, text] : english().items())
        englishKeys.push_back(key);
    EXPECT_EQ(catalogKeys, englishKeys);
    // The loop below indexes messageInfos() by catalog position, so a difference in size has to
    // end the test here.
    ASSERT_EQ(catalogKeys.size(), messageInfos().size());
    for (std::size_t i = 0; i < catalogKeys.size(); ++i)
        EXPECT_EQ(catalogKeys[i], messageInfos()[i].key);
}

TEST_F(TableFiles, EveryTableIsCompleteWithTheEnglishPlaceholders) {
    for (std::string_view codeView : languageTableCodes()) {
        const std::string code(codeView);
        SCOPED_TRACE(code);
        const Json table = readJson(code + ".json");
        // First direction: a key the catalog does not know, for example one misspelled by a
        // translator. The loop after it goes the other way and finds missing keys.
        for (const auto& [key, value] : table.items())
            EXPECT_TRUE(messages().contains(key)) << "unknown key " << key;

        for (const auto& [key, definition] : messages().items()) {
            SCOPED_TRACE(key);
            if (!table.contains(key)) {
                // Simplified Chinese takes every message it leaves out from Traditional Chinese.
                EXPECT_EQ(code, "zh_SG") << "missing";
                continue;
            }
            const Json& value = table[key];
            const std::set<std::string> params = parameterNames(definition);
            // A plural message is an object from form to text. Its texts may use {count} but need
            // not, so "One day" is a valid "one" form.
            if (definition.value("plural", false)) {
                ASSERT_TRUE(value.is_object());
                EXPECT_TRUE(value.contains("other"));
                for (const auto& [form, text] : value.items()) {
                    EXPECT_TRUE(kPluralForms.contains(form)) << form;
                    ASSERT_TRUE(text.is_string());
                    EXPECT_FALSE(text.get<std::string>().empty()) << form;
                    for (const auto& name : placeholdersOf(text.get<std::string>()))
                        EXPECT_EQ(name, "count") << form;
                }
                continue;
            }
            ASSERT_TRUE(value.is_string());
            const auto text = value.get<std::string>();
            EXPECT_FALSE(text.empty());
            // Position is ignored: "{a} of {b}" matches "{b}: {a}", but leaving a name out or
            // repeating it does not match.
            const auto used = placeholdersOf(text);
            EXPECT_EQ(used, placeholdersOf(english()[key].get<std::string>()));
            for (const auto& name : used) {
                // Matching English is not enough, because both texts could use the same undeclared
                // name.
                EXPECT_TRUE(params.contains(name) || name == kSupportEmailPlaceholder) << name;
            }
        }
    }
}

TEST_F(TableFiles, TextsThatStayEnglishAreEnglishAndOthersAreTranslatedWhenRequired) {
    for (std::string_view codeView : languageTableCodes()) {
        const std::string code(codeView);
        if (code == "en")
            continue;
        SCOPED_TRACE(code);
        const Json table = readJson(code + ".json");
        for (const auto& [key, definition] : messages().items()) {
            if (!table.contains(key))
                continue;
            // This compares whole JSON values, so a plural message counts as English only if its
            // forms all match.
            const bool sameAsEnglish = table[key] == english()[key];
            if (keepsEnglish(definition, code)) {
                EXPECT_TRUE(sameAsEnglish) << key << " must keep the English text";
            } else if (requireTranslations()) {
                EXPECT_FALSE(sameAsEnglish)
                    << key << " is not translated (add the table to keepEnglish if that is right)";
            }
        }
    }
}

// The generated catalog returns the texts of the files, with Simplified Chinese
// falling back to Traditional Chinese key by key.
TEST_F(TableFiles, GeneratedPlainTextsEqualTheFiles) {
    const Json traditional = readJson("zh.json");
    for (std::string_view codeView : languageTableCodes()) {
        const std::string code(codeView);
        SCOPED_TRACE(code);
        const Json table = readJson(code + ".json");
        const auto catalog = AppLocalizations::forTable(code);
        // The catalog is dereferenced below, so a null one must stop the test.
        ASSERT_NE(catalog, nullptr);
        for (std::size_t i = 0; i < messageInfos().size(); ++i) {
            const auto& info = messageInfos()[i];
            // Messages with parameters would need arguments to format, so only plain texts are
            // compared.
            if (info.parameterCount != 0)
                continue;
            const std::string key(info.key);
            const Json& source = table.contains(key) ? table[key] : traditional[key];
            EXPECT_EQ(catalog->format(static_cast<MessageId>(i), {}), source.get<std::string>())
                << key;
        }
    }
}

} // namespace
