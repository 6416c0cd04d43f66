// The parsed outbound model: which documents the node selector may work on, which entries are
// nodes and groups, the TLS name and ALPN of a node, and the expansion of a group to its nodes.
#include "connection/config/config_document.h"

#include "platform/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using corvalin::Json;
using namespace corvalin::connection;

namespace {

Json parse(const std::string& text) {
    return Json::parse(text);
}

std::vector<std::string> tagsOf(const std::vector<OutboundNode>& nodes) {
    std::vector<std::string> tags;
    for (const auto& node : nodes)
        tags.push_back(node.tag);
    return tags;
}

struct RefusedCase {
    const char* name;
    const char* json;
};

class RefusedDocuments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDocuments, GiveNone) {
    EXPECT_FALSE(parseOutboundConfig(parse(GetParam().json)).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDocuments,
    ::testing::Values(
        RefusedCase{"NoOutbounds", R"({"route":{}})"},
        RefusedCase{"OutboundsNotAList", R"({"outbounds":{}})"},
        RefusedCase{"EntryNotAnObject", R"({"outbounds":[{"tag":"a","type":"direct"},"b"]})"},
        RefusedCase{"MissingTag", R"({"outbounds":[{"type":"direct"}]})"},
        RefusedCase{"EmptyTag", R"({"outbounds":[{"tag":"","type":"direct"}]})"},
        RefusedCase{"NumberTag", R"({"outbounds":[{"tag":7,"type":"direct"}]})"},
        RefusedCase{"TypeNotText", R"({"outbounds":[{"tag":"a","type":null}]})"},
        RefusedCase{"DuplicateTag",
                    R"({"outbounds":[{"tag":"a","type":"direct"},{"tag":"a","type":"block"}]})"},
        RefusedCase{"NumberMember",
                    R"({"outbounds":[{"tag":"auto","type":"urltest","outbounds":["a",5]}]})"},
        RefusedCase{"SelectorWithoutMembers",
                    R"({"outbounds":[{"tag":"Proxy","type":"selector"}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutboundModel, NodesGroupsAndPassedOverEntries) {
    const auto config = parseOutboundConfig(parse(R"({"outbounds":[
        {"tag":"Proxy","type":"selector","outbounds":["auto","direct-out","ghost"]},
        {"tag":"auto","type":"urltest","outbounds":["A","B"]},
        {"tag":"A","type":"vless","server":"a.example","server_port":443},
        {"tag":"zero","type":"vless","server":"z.example","server_port":0},
        {"tag":"text","type":"vless","server":"z.example","server_port":"443"},
        {"tag":"real","type":"vless","server":"z.example","server_port":443.5},
        {"tag":"noserver","type":"trojan","server":"","server_port":443},
        {"tag":"Upper","type":"VLESS","server":"u.example","server_port":443},
        {"tag":"direct-out","type":"direct"},
        {"tag":"B","type":"shadowsocks","server":"10.0.0.2","server_port":8388}]})"));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(tagsOf(config->nodes), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(config->nodesByTag.at("A").index, 2u);
    EXPECT_EQ(config->nodesByTag.at("B").index, 9u);
    EXPECT_EQ(config->nodesByTag.at("B").port, 8388);
    ASSERT_EQ(config->groupsByTag.size(), 2u);
    // A "direct" member and an unknown one stay members.
    EXPECT_EQ(config->groupsByTag.at("Proxy").members,
              (std::vector<std::string>{"auto", "direct-out", "ghost"}));
    EXPECT_EQ(config->groupsByTag.at("auto").type, "urltest");
}

TEST(OutboundModel, TextFormDecodesFirst) {
    const std::string json =
        R"({"outbounds":[{"tag":"A","type":"anytls","server":"a.example","server_port":1}]})";
    const auto config = parseOutboundConfigText(corvalin::platform::encodeBase64(json));
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->nodes.at(0).server, "a.example");
}

struct TlsCase {
    const char* name;
    const char* outbound;
    const char* server;
    std::optional<std::string> expected;
};

class TlsServerNames : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsServerNames, NameOrNone) {
    const auto& c = GetParam();
    EXPECT_EQ(tlsServerNameOf(parse(c.outbound), c.server), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsServerNames,
    ::testing::Values(
        TlsCase{"ServerName", R"({"tls":{"enabled":true,"server_name":"sni.example"}})", "1.2.3.4",
                "sni.example"},
        TlsCase{"HostNameWithoutServerName", R"({"tls":{"enabled":true}})", "node.example",
                "node.example"},
        TlsCase{"Ipv4WithoutServerName", R"({"tls":{"enabled":true}})", "203.0.113.9",
                std::nullopt},
        TlsCase{"DigitsWithoutServerName", R"({"tls":{"enabled":true}})", "12345", std::nullopt},
        TlsCase{"Ipv6WithoutServerName", R"({"tls":{"enabled":true}})", "2001:db8::1",
                std::nullopt},
        TlsCase{"EmptyServerNameFallsBack", R"({"tls":{"enabled":true,"server_name":""}})",
                "node.example", "node.example"},
        TlsCase{"EnabledAsText", R"({"tls":{"enabled":"true","server_name":"s"}})", "h",
                std::nullopt},
        TlsCase{"Disabled", R"({"tls":{"enabled":false,"server_name":"s"}})", "h", std::nullopt},
        TlsCase{"Insecure", R"({"tls":{"enabled":true,"insecure":true,"server_name":"s"}})", "h",
                std::nullopt},
        TlsCase{"InsecureAsText", R"({"tls":{"enabled":true,"insecure":"true","server_name":"s"}})",
                "h", "s"},
        TlsCase{"RealityEvenDisabled",
                R"({"tls":{"enabled":true,"server_name":"s","reality":{"enabled":false}}})", "h",
                std::nullopt},
        TlsCase{"PinnedKey", R"({"tls":{"enabled":true,"certificate_public_key_sha256":null}})",
                "h", std::nullopt},
        TlsCase{"Ech", R"({"tls":{"enabled":true,"ech":{}}})", "h", std::nullopt},
        TlsCase{"NoTls", R"({"server":"h"})", "h", std::nullopt},
        TlsCase{"TlsNotAnObject", R"({"tls":true})", "h", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutboundModel, AlpnFromListOrText) {
    EXPECT_EQ(alpnOf(parse(R"({"tls":{"alpn":["h2",3,"http/1.1"]}})")),
              (std::vector<std::string>{"h2", "http/1.1"}));
    EXPECT_EQ(alpnOf(parse(R"({"tls":{"alpn":"h2"}})")), (std::vector<std::string>{"h2"}));
    EXPECT_TRUE(alpnOf(parse(R"({"tls":{"alpn":""}})")).empty());
    EXPECT_TRUE(alpnOf(parse(R"({"tls":{"alpn":7}})")).empty());
    EXPECT_TRUE(alpnOf(parse(R"({"tls":"h2"})")).empty());
    EXPECT_EQ(alpnOf(parse(R"({"tls":{"enabled":false,"alpn":["h3"]}})")),
              (std::vector<std::string>{"h3"}));
}

class Expansion : public ::testing::Test {
protected:
    OutboundConfig config_ = *parseOutboundConfig(parse(R"({"outbounds":[
        {"tag":"A","type":"selector","outbounds":["B","X"]},
        {"tag":"B","type":"urltest","outbounds":["A","Y","X"]},
        {"tag":"C","type":"urltest","outbounds":["X","direct","nothing","Y","X"]},
        {"tag":"X","type":"vmess","server":"x.example","server_port":1},
        {"tag":"Y","type":"socks","server":"y.example","server_port":2},
        {"tag":"direct","type":"direct"}]})"));
};

TEST_F(Expansion, DepthFirstInMemberOrderThroughCycles) {
    EXPECT_EQ(tagsOf(expandTagToNodes(config_, "A")), (std::vector<std::string>{"Y", "X"}));
    EXPECT_EQ(tagsOf(expandTagToNodes(config_, "C")), (std::vector<std::string>{"X", "Y"}));
}

TEST_F(Expansion, NodeOrUnknownTagGivesNothing) {
    EXPECT_TRUE(expandTagToNodes(config_, "X").empty());
    EXPECT_TRUE(expandTagToNodes(config_, "nothing").empty());
}

TEST_F(Expansion, SkippedGroupsAreNotExpanded) {
    EXPECT_TRUE(
        expandTagToNodes(config_, "A", [](const std::string& g) { return g == "A"; }).empty());
    EXPECT_EQ(tagsOf(expandTagToNodes(config_, "A", [](const std::string& g) { return g == "B"; })),
              (std::vector<std::string>{"X"}));
}

} // namespace
