// Rule-set file names from URLs, the binary check, the URL map of a configuration, and the
// write-then-rename of a file.
#include "connection/config/rule_set_files.h"

#include "platform/atomic_file.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>

using corvalin::Json;
using namespace corvalin::connection;

namespace {

struct NameCase {
    const char* name;
    Json url;
    std::optional<std::string> expected;
};

class RuleSetFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(RuleSetFileNames, FromTheLastPathSegment) {
    Json entry = Json::object();
    entry["tag"] = "t";
    if (!GetParam().url.is_null())
        entry["url"] = GetParam().url;
    EXPECT_EQ(ruleSetFileName(entry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleSetFileNames,
    ::testing::Values(
        NameCase{"Plain", "https://rules.test/r/geoip-cn.srs", "geoip-cn.srs"},
        NameCase{"QueryAndFragment", "https://rules.test/r/geoip-cn.srs?v=2&x=/a.srs#frag",
                 "geoip-cn.srs"},
        NameCase{"PlainHttp", "http://rules.test/geosite-cn.srs", "geosite-cn.srs"},
        NameCase{"TrailingSlash", "https://rules.test/r/geoip-cn.srs/", std::nullopt},
        NameCase{"NoPath", "https://rules.test", std::nullopt},
        NameCase{"UpperCaseExtension", "https://rules.test/r/geoip-cn.SRS", std::nullopt},
        NameCase{"OtherExtension", "https://rules.test/r/geoip-cn.json", std::nullopt},
        NameCase{"OnlyTheExtension", "https://rules.test/r/.srs", ".srs"},
        NameCase{"EncodedSlash", "https://rules.test/r/a%2Fb.srs", std::nullopt},
        NameCase{"EncodedBackslash", "https://rules.test/r/a%5Cb.srs", std::nullopt},
        NameCase{"EncodedDotDot", "https://rules.test/r/%2E%2E.srs", std::nullopt},
        NameCase{"EncodedDotInName", "https://rules.test/r/geo%2Ecn.srs", "geo.cn.srs"},
        NameCase{"DotDotInName", "https://rules.test/r/a..b.srs", std::nullopt},
        NameCase{"EncodedNul", "https://rules.test/r/%00.srs", std::nullopt},
        NameCase{"EncodedLineBreak", "https://rules.test/r/a%0A.srs", std::nullopt},
        NameCase{"EncodedC1Control", "https://rules.test/r/a%C2%85.srs", std::nullopt},
        NameCase{"EncodedInvalidUtf8", "https://rules.test/r/%FF.srs", std::nullopt},
        NameCase{"EncodedNonAscii", "https://rules.test/r/%E4%B8%AD%E5%9B%BD.srs", "中国.srs"},
        NameCase{"RawNonAscii", "https://rules.test/r/中国.srs", "中国.srs"},
        NameCase{"EncodedSpace", "https://rules.test/r/geo%20cn.srs", "geo cn.srs"},
        NameCase{"EmptyUrl", "", std::nullopt}, NameCase{"UrlNotText", 42, std::nullopt},
        NameCase{"NoUrl", nullptr, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuleSetFiles, BinaryCheckNeedsFourBytesStartingWithTheMagic) {
    EXPECT_FALSE(isBinaryRuleSet("SRS"));
    EXPECT_TRUE(isBinaryRuleSet(std::string("SRS\0", 4)));
    EXPECT_TRUE(isBinaryRuleSet("SRS\x01rest"));
    EXPECT_FALSE(isBinaryRuleSet("<html>"));
    EXPECT_FALSE(isBinaryRuleSet("srs\x01"));
}

TEST(RuleSetFiles, UsableFileIsARegularFileWithTheMagic) {
    testing_support::TempDir dir;
    const std::filesystem::path folder = dir.path();
    std::ofstream(folder / "good.srs") << "SRS\x01payload";
    std::ofstream(folder / "short.srs") << "SRS";
    std::ofstream(folder / "html.srs") << "<html></html>";
    std::filesystem::create_directory(folder / "dir.srs");
    ASSERT_EQ(::mkfifo((folder / "fifo.srs").c_str(), 0600), 0);
    EXPECT_TRUE(isUsableRuleSetFile(folder / "good.srs"));
    EXPECT_FALSE(isUsableRuleSetFile(folder / "short.srs"));
    EXPECT_FALSE(isUsableRuleSetFile(folder / "html.srs"));
    EXPECT_FALSE(isUsableRuleSetFile(folder / "dir.srs"));
    EXPECT_FALSE(isUsableRuleSetFile(folder / "fifo.srs")); // never blocks on a reader
    EXPECT_FALSE(isUsableRuleSetFile(folder / "missing.srs"));
}

TEST(RuleSetFiles, WriteThroughRenameReplacesWholeAndCleansUp) {
    testing_support::TempDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path()) / "a.srs";
    std::ofstream(file) << "old";
    std::ofstream(file.string() + ".new") << "leftover of an interrupted write, longer";
    EXPECT_EQ(corvalin::platform::replaceFileThrough(file, ".new", "SRS\x01new"), std::nullopt);
    EXPECT_EQ(corvalin::platform::readWholeFile(file), std::optional<std::string>("SRS\x01new"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));

    // A folder that is gone: an error, and nothing is left behind.
    const auto missing = std::filesystem::path(dir.path()) / "gone" / "b.srs";
    EXPECT_TRUE(corvalin::platform::replaceFileThrough(missing, ".new", "SRS\x01").has_value());
}

TEST(RuleSetFiles, UrlMapOfADocument) {
    const Json document = Json::parse(R"({"route":{"rule_set":[
        {"tag":"a","type":"remote","url":"https://r.test/one.srs"},
        {"tag":"b","type":"local","path":"rules/x.srs","url":"https://r.test/two.srs"},
        {"tag":"c","type":"remote","url":"https://r.test/dir/"},
        "not an object",
        {"tag":"d","type":"remote","url":"https://mirror.test/one.srs"}]}})");
    const RuleSetUrlMap urls = collectRuleSetUrls(document);
    ASSERT_EQ(urls.size(), 2u);
    // The later URL of a repeated name, in the first one's place.
    EXPECT_EQ(urls.entries()[0], (RuleSetUrlMap::Entry{"one.srs", "https://mirror.test/one.srs"}));
    EXPECT_EQ(urls.entries()[1], (RuleSetUrlMap::Entry{"two.srs", "https://r.test/two.srs"}));

    EXPECT_TRUE(collectRuleSetUrls(Json::parse(R"({"route":{"rule_set":{}}})")).empty());
    EXPECT_TRUE(collectRuleSetUrls(Json::parse(R"({"route":[]})")).empty());
}

TEST(RuleSetFiles, UrlMapJsonKeepsOnlyNonEmptyTexts) {
    const auto map = RuleSetUrlMap::fromJson(
        Json::parse(R"({"a.srs":"https://x/a.srs","":"https://x/e.srs","b.srs":"","c.srs":5})"));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->toJson().dump(), R"({"a.srs":"https://x/a.srs"})");
    EXPECT_FALSE(RuleSetUrlMap::fromJson(Json::array()).has_value());
}

} // namespace
