// The preparation before every start: seeding rule-set files from the assets, rewriting remote
// rule sets to local files, the zone default, the node selector's reordering hook and the
// cache-file switch, with the input given back whenever the text does not decode.
#include "rule_set_fixture.h"

#include "connection/config/config_document.h"
#include "connection/config/config_helper.h"
#include "connection/config/connect_reordering.h"
#include "folder_events.h"
#include "platform/base64.h"

namespace rule_set_test {
namespace {

using corvalin::connection::ConfigHelper;
using corvalin::connection::decodeConfigDocument;
using corvalin::connection::RuleSetHelper;
using corvalin::connection::RuleSetUrlMap;
using corvalin::connection::ScopedRuleSetEnvironment;
using corvalin::platform::encodeBase64;
namespace keys = corvalin::connection::rule_set_keys;

const std::string kSeed = std::string("SRS\x01", 4) + "seed";

const char* const kDocument = R"({"outbounds":[
  {"type":"selector","tag":"Proxy","outbounds":["auto","HK"],"default":"auto"},
  {"type":"urltest","tag":"auto","outbounds":["HK-01"]},
  {"type":"vless","tag":"HK-01","server":"h.example","server_port":443}],
 "route":{"rule_set":[
  {"tag":"geoip","type":"remote","format":"binary","url":"https://rules.test/r/geoip.srs","download_detour":"direct-out","update_interval":"24h"},
  {"tag":"missing","type":"remote","format":"binary","url":"https://rules.test/r/missing.srs"},
  {"tag":"own","type":"local","format":"binary","path":"rules/own.srs","url":"https://rules.test/r/own.srs"},
  {"tag":"noname","type":"remote","url":"https://rules.test/r/"},
  {"tag":"plain","type":"remote","url":"http://rules.test/plain.srs"},
  {"tag":"geoip-again","type":"remote","url":"https://mirror.test/geoip.srs"}],
  "final":"Proxy"},
 "experimental":{"cache_file":{"enabled":true}}})";

// The rule sets as they must come out with seeds for geoip.srs and plain.srs only.
const char* const kRewrittenRuleSets =
    R"([{"tag":"geoip","type":"local","format":"binary","path":"rules/geoip.srs"},)"
    R"({"tag":"missing","type":"remote","format":"binary","url":"https://rules.test/r/missing.srs"},)"
    R"({"tag":"own","type":"local","format":"binary","path":"rules/own.srs","url":"https://rules.test/r/own.srs"},)"
    R"({"tag":"noname","type":"remote","url":"https://rules.test/r/"},)"
    R"({"tag":"plain","type":"local","path":"rules/plain.srs"},)"
    R"({"tag":"geoip-again","type":"local","path":"rules/geoip.srs"}])";

class Preparation : public RuleSetFixture {
protected:
    Preparation() {
        writeText(assets / "rules" / "geoip.srs", kSeed);
        writeText(assets / "rules" / "plain.srs", kSeed);
        writeText(assets / "rules" / "empty.srs", "");
    }

    std::string prepare(const std::string& text, std::optional<std::string> tag,
                        ConfigHelper::PrepareOptions options = {}) {
        ScopedRuleSetEnvironment scope(makeEnvironment());
        return testing_support::runTask(ConfigHelper::prepareConfig(text, std::move(tag), options))
            .value_or("<did not finish>");
    }

    static Json decoded(const std::string& text) {
        auto document = decodeConfigDocument(text);
        return document ? *document : Json();
    }

    const std::string input = encodeBase64(kDocument);
};

TEST_F(Preparation, SeedsAndRewritesRemoteRuleSetsWithUsableFiles) {
    testing_support::FolderEvents events(folder.string());
    const Json prepared = decoded(prepare(input, "HK"));

    EXPECT_EQ(prepared["route"]["rule_set"].dump(), kRewrittenRuleSets);
    EXPECT_EQ(prepared["outbounds"][0]["default"], "HK");
    EXPECT_EQ(readText(folder / "geoip.srs"), kSeed);
    EXPECT_FALSE(fs::exists(folder / "missing.srs"));
    // Seeds arrive through "<name>.seed" and a rename; nothing else is written.
    for (const auto& event : events.take()) {
        EXPECT_TRUE(event.ends_with(".srs.seed") || event == "MOVED_TO geoip.srs" ||
                    event == "MOVED_TO plain.srs")
            << event;
    }
    // The URL map of the document becomes the current one and is stored.
    RuleSetUrlMap expected;
    expected.set("geoip.srs", "https://mirror.test/geoip.srs");
    expected.set("missing.srs", "https://rules.test/r/missing.srs");
    expected.set("own.srs", "https://rules.test/r/own.srs");
    expected.set("plain.srs", "http://rules.test/plain.srs");
    EXPECT_EQ(RuleSetHelper::currentRuleSetUrls(), expected);
    EXPECT_EQ(preferences.getString(keys::kUrls), expected.toJson().dump());
}

TEST_F(Preparation, ExistingUsableFileIsNotSeededAgain) {
    const std::string downloaded = std::string("SRS\x02", 4) + "downloaded";
    writeText(folder / "geoip.srs", downloaded);
    writeText(folder / "plain.srs", "<html>broken</html>"); // unusable: seeded again
    prepare(input, std::nullopt);
    EXPECT_EQ(readText(folder / "geoip.srs"), downloaded);
    EXPECT_EQ(readText(folder / "plain.srs"), kSeed);
}

TEST_F(Preparation, WithoutFolderRemoteRuleSetsStayButTheMapIsCurrent) {
    folderAnswer.reset();
    const Json prepared = decoded(prepare(input, std::nullopt));
    const Json original = Json::parse(kDocument);
    EXPECT_EQ(prepared["route"], original["route"]);
    EXPECT_EQ(RuleSetHelper::currentRuleSetUrls().size(), 4u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Preparation, WithoutRemoteRuleSetsItIsExactlyTheZoneDefault) {
    const std::string plain = encodeBase64(
        R"({"outbounds":[{"tag":"Proxy","type":"selector","outbounds":["auto"]}], "route": {"final": "Proxy"}})");
    EXPECT_EQ(prepare(plain, "JP"), ConfigHelper::setProxyDefault(plain, "JP"));
}

TEST_F(Preparation, OneDecodeGivesTheSameTextAsTheStepsInTurn) {
    std::string stepByStep;
    {
        ScopedRuleSetEnvironment scope(makeEnvironment());
        const std::string zone = ConfigHelper::setProxyDefault(input, "HK");
        stepByStep = testing_support::runTask(ConfigHelper::rewriteConfigRuleSets(zone)).value();
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_EQ(prepare(input, "HK"), stepByStep);
}

TEST_F(Preparation, CacheSwitchOnTheRetry) {
    const Json prepared = decoded(prepare(input, "HK", {.disableCacheFile = true}));
    EXPECT_EQ(prepared["experimental"].dump(), R"({"cache_file":{"enabled":false}})");
    EXPECT_EQ(decoded(prepare(input, "HK"))["experimental"].dump(),
              R"({"cache_file":{"enabled":true}})");
}

TEST_F(Preparation, UndecodableTextComesBackWithOneLine) {
    for (const std::string& text :
         {std::string("not base64!"), input.substr(0, input.size() - 1), encodeBase64("[1,2]")}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(prepare(text, "HK"), text);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "ConfigHelper: local rule-set rewrite skipped: the configuration text does "
                       "not decode\n");
    }
}

TEST_F(Preparation, ProxyDefaultThatDoesNotApplyStillGetsLocalRuleSets) {
    // "outbounds" holds a number before the selector: the zone default is not set, the rest
    // of the preparation goes on.
    Json document = Json::parse(kDocument);
    document["outbounds"].insert(document["outbounds"].begin(), 5);
    const Json prepared = decoded(prepare(encodeBase64(document.dump()), "HK"));
    EXPECT_EQ(prepared["outbounds"][1]["default"], "auto");
    EXPECT_EQ(prepared["route"]["rule_set"].dump(), kRewrittenRuleSets);
}

class ReorderingHook : public Preparation {
protected:
    void TearDown() override {
        corvalin::connection::setConnectReordering({});
        Preparation::TearDown();
    }
};

TEST_F(ReorderingHook, GetsTheZoneDefaultAndItsResultIsRewritten) {
    std::string seenText;
    std::optional<std::string> seenTag;
    corvalin::connection::setConnectReordering(
        [&](std::string text, std::optional<std::string> tag) -> QCoro::Task<std::string> {
            seenText = text;
            seenTag = tag;
            auto document = decodeConfigDocument(text);
            (*document)["outbounds"][1]["outbounds"] = Json::array({"HK-01", "extra"});
            co_return corvalin::connection::encodeConfigDocument(*document);
        });
    const Json prepared = decoded(prepare(input, "HK"));
    EXPECT_EQ(seenText, ConfigHelper::setProxyDefault(input, "HK"));
    EXPECT_EQ(seenTag, "HK");
    EXPECT_EQ(prepared["outbounds"][1]["outbounds"].dump(), R"(["HK-01","extra"])");
    EXPECT_EQ(prepared["route"]["rule_set"].dump(), kRewrittenRuleSets);
}

// The node selector decides on every connect, also for a text that does not decode: its
// "unparseable" line is part of the connect path.
TEST_F(ReorderingHook, SeesATextThatDoesNotDecode) {
    std::vector<std::string> seen;
    corvalin::connection::setConnectReordering(
        [&](std::string text, std::optional<std::string>) -> QCoro::Task<std::string> {
            seen.push_back(text);
            co_return text;
        });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(prepare("not base64!", "HK"), "not base64!");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ConfigHelper: local rule-set rewrite skipped: the configuration text does not "
              "decode\n");
    EXPECT_EQ(seen, std::vector<std::string>{"not base64!"});
}

TEST_F(ReorderingHook, PassingThroughChangesNothing) {
    const std::string withoutHook = prepare(input, "HK");
    corvalin::connection::setConnectReordering(
        [](std::string text, std::optional<std::string>) -> QCoro::Task<std::string> {
            co_return text;
        });
    EXPECT_EQ(prepare(input, "HK"), withoutHook);
}

} // namespace
} // namespace rule_set_test
