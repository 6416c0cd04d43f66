// The encoded configuration document and its two plain edits, byte for byte: key order, the
// first "Proxy" selector only, the normalised encoding, and the input given back unchanged
// whenever the text does not decode or the edit does not apply.
#include "connection/config/config_document.h"
#include "connection/config/config_helper.h"

#include "platform/base64.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using corvalin::Json;
using corvalin::connection::ConfigHelper;
using corvalin::connection::decodeConfigDocument;
using corvalin::connection::encodeConfigDocument;
using corvalin::platform::encodeBase64;

namespace {

constexpr const char* kUnchanged = "<unchanged>";

struct EditCase {
    const char* name;
    std::string inputJson;  // encoded with the standard alphabet before the edit
    std::string outputJson; // the decoded result, or kUnchanged for the identical input text
};

void expectEdit(const EditCase& c, const std::function<std::string(const std::string&)>& edit) {
    const std::string input = encodeBase64(c.inputJson);
    const std::string output = edit(input);
    if (c.outputJson == kUnchanged) {
        EXPECT_EQ(output, input) << c.name;
    } else {
        EXPECT_EQ(output, encodeBase64(c.outputJson)) << c.name;
    }
}

std::string caseName(const ::testing::TestParamInfo<EditCase>& info) {
    return info.param.name;
}

class ProxyDefaultTable : public ::testing::TestWithParam<std::pair<EditCase, const char*>> {};

TEST_P(ProxyDefaultTable, SetsTheFirstProxySelectorOnly) {
    const auto& [c, chosen] = GetParam();
    const std::optional<std::string> tag =
        chosen ? std::optional<std::string>(chosen) : std::nullopt;
    expectEdit(
        c, [&tag](const std::string& text) { return ConfigHelper::setProxyDefault(text, tag); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyDefaultTable,
    ::testing::Values(
        std::pair{
            EditCase{
                "NoTagBecomesAuto",
                R"({"outbounds": [{"type":"selector","tag":"Proxy","outbounds":["auto","HK"],"default":"HK"}]})",
                R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","HK"],"default":"auto"}]})"},
            static_cast<const char*>(nullptr)},
        std::pair{
            EditCase{
                "EmptyTagBecomesAuto",
                R"({"outbounds":[{"tag":"Proxy","type":"selector","outbounds":[]}]})",
                R"({"outbounds":[{"tag":"Proxy","type":"selector","outbounds":[],"default":"auto"}]})"},
            ""},
        // "default" keeps its place; a tag that is no member is still set.
        std::pair{
            EditCase{
                "DefaultKeptInPlace",
                R"({"outbounds":[{"tag":"Proxy","default":"auto","type":"selector","outbounds":["auto"]}],"z":1})",
                R"({"outbounds":[{"tag":"Proxy","default":"HK","type":"selector","outbounds":["auto"]}],"z":1})"},
            "HK"},
        std::pair{
            EditCase{
                "OnlyTheFirstSelector",
                R"({"outbounds":[{"tag":"Proxy","type":"urltest","outbounds":[]},{"tag":"Proxy","type":"selector"},{"tag":"Proxy","type":"selector"}]})",
                R"({"outbounds":[{"tag":"Proxy","type":"urltest","outbounds":[]},{"tag":"Proxy","type":"selector","default":"JP"},{"tag":"Proxy","type":"selector"}]})"},
            "JP"},
        std::pair{
            EditCase{"UrltestProxyOnlyReencoded",
                     "{\n  \"outbounds\" : [ {\"tag\": \"Proxy\", \"type\": \"urltest\"} ]\n}",
                     R"({"outbounds":[{"tag":"Proxy","type":"urltest"}]})"},
            "HK"},
        std::pair{EditCase{"NoOutboundsOnlyReencoded", R"({ "log": {"level": "info"} })",
                           R"({"log":{"level":"info"}})"},
                  "HK"},
        std::pair{EditCase{"NumberBeforeProxy",
                           R"({"outbounds":[5,{"tag":"Proxy","type":"selector"}]})", kUnchanged},
                  "HK"},
        // The walk stops at the selector: what follows it is never looked at.
        std::pair{EditCase{"NumberAfterProxy",
                           R"({"outbounds":[{"tag":"Proxy","type":"selector"},5]})",
                           R"({"outbounds":[{"tag":"Proxy","type":"selector","default":"HK"},5]})"},
                  "HK"},
        std::pair{EditCase{"OutboundsNotAList", R"({"outbounds":{"tag":"Proxy"}})", kUnchanged},
                  "HK"},
        // Non-ASCII is written as it is, control characters escaped, "/" left alone,
        // integers and reals kept apart, keys in their order (never sorted).
        std::pair{
            EditCase{
                "TextsAndNumbersNormalised",
                R"({"z":"Zürich 東京 \u00e9 \/ \u0001\t","b":1,"a":1.5,"n":-0,"big":18446744073709551615,"outbounds":[]})",
                "{\"z\":\"Zürich 東京 é / "
                "\\u0001\\t\",\"b\":1,\"a\":1.5,\"n\":0,\"big\":18446744073709551615,\"outbounds\":"
                "[]}"},
            "HK"},
        // A key set twice in the input keeps its first place and the later value.
        std::pair{
            EditCase{"RepeatedKeyKeepsFirstPlace", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
            "HK"}),
    [](const auto& info) { return std::string(info.param.first.name); });

class CacheFileTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(CacheFileTable, TurnsOffAnExistingCacheFileOnly) {
    expectEdit(GetParam(),
               [](const std::string& text) { return ConfigHelper::disableCacheFile(text); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CacheFileTable,
    ::testing::Values(
        EditCase{"EmptyCacheFileGetsEnabledFalse", R"({"experimental": {"cache_file": {}}})",
                 R"({"experimental":{"cache_file":{"enabled":false}}})"},
        EditCase{"EnabledKeepsItsPlace",
                 R"({"experimental":{"cache_file":{"enabled":true,"path":"cache.db"}}})",
                 R"({"experimental":{"cache_file":{"enabled":false,"path":"cache.db"}}})"},
        EditCase{"EnabledAsText", R"({"experimental":{"cache_file":{"path":"c","enabled":"yes"}}})",
                 R"({"experimental":{"cache_file":{"path":"c","enabled":false}}})"},
        EditCase{"NoCacheFileOnlyReencoded", R"({"experimental": {}})", R"({"experimental":{}})"},
        EditCase{"NullCacheFile", R"({"experimental":{"cache_file":null}})",
                 R"({"experimental":{"cache_file":null}})"},
        EditCase{"NullExperimental", R"({"experimental":null})", R"({"experimental":null})"},
        EditCase{"NoExperimental", R"({ "log":{} })", R"({"log":{}})"},
        EditCase{"ExperimentalAList", R"({"experimental": []})", kUnchanged},
        EditCase{"CacheFileATrue", R"({"experimental":{"cache_file":true}})", kUnchanged},
        EditCase{"CacheFileAText", R"({"experimental":{"cache_file":"on"}})", kUnchanged}),
    caseName);

// Texts that do not decode come back unchanged from every edit.
struct BadText {
    const char* name;
    std::string text;
};

class UndecodableTable : public ::testing::TestWithParam<BadText> {};

TEST_P(UndecodableTable, EveryEditGivesTheInputBack) {
    const std::string& text = GetParam().text;
    EXPECT_FALSE(decodeConfigDocument(text).has_value());
    EXPECT_EQ(ConfigHelper::setProxyDefault(text, "HK"), text);
    EXPECT_EQ(ConfigHelper::disableCacheFile(text), text);
    EXPECT_FALSE(corvalin::connection::parseOutboundConfigText(text).has_value());
}

std::string withLineBreak(std::string text) {
    text.insert(8, "\n");
    return text;
}

std::string withoutPadding(std::string text) {
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string deeplyNested() {
    return std::string(300, '[') + std::string(300, ']');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndecodableTable,
    ::testing::Values(
        BadText{"LineBreak", withLineBreak(encodeBase64(R"({"outbounds":[],"x":"abcdefgh"})"))},
        BadText{"MissingPadding", withoutPadding(encodeBase64(R"({"outbounds":[]})"))},
        BadText{"InvalidUtf8", encodeBase64(std::string("{\"a\":\"\xC3\x28\"}"))},
        BadText{"TopLevelList", encodeBase64(R"([{"outbounds":[]}])")},
        BadText{"NotJson", encodeBase64("{outbounds}")},
        BadText{"TrailingGarbage", encodeBase64(R"({"a":1} x)")}, BadText{"Empty", ""},
        BadText{"NestedTooDeeply", encodeBase64("{\"a\":" + deeplyNested() + "}")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigDocument, UrlSafeInputIsWrittenBackInTheStandardAlphabet) {
    // "?>" and "?" make base64 symbols 62 and 63 ("+/" and "-_").
    const std::string json = R"({"k":"??>>??"})";
    std::string urlSafe = encodeBase64(json);
    ASSERT_NE(urlSafe.find_first_of("+/"), std::string::npos);
    for (char& c : urlSafe) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    EXPECT_EQ(ConfigHelper::disableCacheFile(urlSafe), encodeBase64(json));
}

TEST(ConfigDocument, EncodingIsStableAcrossDecodes) {
    const std::string text =
        encodeBase64(R"({"b":{"y":[1,2.25,true,null,"ü"],"x":{}},"a":-17,"c":1e300})");
    const auto first = decodeConfigDocument(text);
    ASSERT_TRUE(first.has_value());
    const std::string once = encodeConfigDocument(*first);
    const auto second = decodeConfigDocument(once);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(encodeConfigDocument(*second), once);
    EXPECT_TRUE((*first)["a"].is_number_integer());
}

} // namespace
