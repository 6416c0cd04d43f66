// The tag graph check that guards the pre-connect reordering: every kind of problem in the
// order it is found, what is not a reference, and that member order never changes the result.
#include "connection/probing/config_graph_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using corvalin::Json;
using corvalin::connection::validateConfigGraph;
using Problems = std::vector<std::string>;

namespace {

// One document with every kind of problem (and places that are not problems).
const char* const kEveryProblem = R"({
  "outbounds": [
    {"type": "selector", "tag": "Proxy", "outbounds": ["auto", "HK", "HK", "ghost"], "default": "JP"},
    {"type": "urltest", "tag": "auto", "outbounds": ["HK-01", "wg-ep"], "default": ""},
    {"type": "urltest", "tag": "HK", "outbounds": "HK-01"},
    {"type": "selector", "tag": "A", "outbounds": ["B"]},
    {"type": "selector", "tag": "B", "outbounds": ["A", "C"]},
    {"type": "selector", "tag": "C", "outbounds": ["C"]},
    {"type": "vless", "tag": "HK-01", "server": "h", "server_port": 1, "detour": "nowhere"},
    {"type": "direct", "tag": "HK-01"},
    42,
    {"type": "block", "tag": 7},
    {"type": "direct", "tag": "direct-out", "detour": ""}
  ],
  "endpoints": [{"type": "wireguard", "tag": "wg-ep", "detour": "lost-ep", "download_detour": 5}, "x"],
  "route": {
    "final": "gone",
    "rules": [
      {"outbound": "wg-ep"},
      {"type": "logical", "outbound": "r1",
       "rules": [{"outbound": "r2", "rules": [{"outbound": "r3"}]}, {"outbound": "direct-out"}]},
      {"outbound": "r4"}
    ],
    "rule_set": [{"tag": "geo", "detour": "rs1", "download_detour": "rs2"}]
  },
  "dns": {
    "servers": [{"tag": "d", "download_detour": "ds1", "detour": "ds0"}],
    "rules": [{"outbound": "dr1", "rules": [{"outbound": "dr2"}]}]
  },
  "inbounds": [{"tag": "tun-in", "detour": "in1"}],
  "services": [{"detour": "Proxy", "download_detour": "sv1"}],
  "ntp": {"detour": "ntp1"}
})";

TEST(ConfigGraphValidation, EveryKindOfProblemInOrder) {
    EXPECT_EQ(validateConfigGraph(Json::parse(kEveryProblem)),
              (Problems{"duplicate-tag:HK-01",
                        "outbound-malformed",
                        "outbound-malformed",
                        "duplicate-member:Proxy",
                        "missing-member:Proxy->ghost",
                        "default-not-a-member:Proxy->JP",
                        "empty-group:HK",
                        "missing-detour:HK-01->nowhere",
                        "cycle:A",
                        "cycle:C",
                        "dangling:route.final->gone",
                        "dangling:route.rules.outbound->r1",
                        "dangling:route.rules.outbound->r2",
                        "dangling:route.rules.outbound->r3",
                        "dangling:route.rules.outbound->r4",
                        "dangling:route.rule_set.detour->rs1",
                        "dangling:route.rule_set.download_detour->rs2",
                        "dangling:dns.servers.detour->ds0",
                        "dangling:dns.servers.download_detour->ds1",
                        "dangling:dns.rules.outbound->dr1",
                        "dangling:dns.rules.outbound->dr2",
                        "dangling:endpoints.detour->lost-ep",
                        "dangling:inbounds.detour->in1",
                        "dangling:services.download_detour->sv1",
                        "dangling:ntp.detour->ntp1"}));
}

TEST(ConfigGraphValidation, WithoutOutboundsThatIsTheOnlyProblem) {
    EXPECT_EQ(validateConfigGraph(Json::parse(R"({"route": {"final": "gone"}})")),
              Problems{"outbounds-missing"});
    EXPECT_EQ(validateConfigGraph(Json::parse(R"({"outbounds": {}})")),
              Problems{"outbounds-missing"});
}

TEST(ConfigGraphValidation, SoundDocumentAndSectionsOfOtherKinds) {
    EXPECT_TRUE(validateConfigGraph(Json::parse(R"({
      "outbounds": [{"type": "selector", "tag": "Proxy", "outbounds": ["n"], "default": "n"},
                    {"type": "trojan", "tag": "n", "detour": 3}],
      "route": "none", "dns": [], "endpoints": {}, "inbounds": 1, "ntp": "x"})"))
                    .empty());
}

TEST(ConfigGraphValidation, MemberOrderNeverChangesTheProblems) {
    Json document = Json::parse(kEveryProblem);
    auto sorted = [](Problems problems) {
        std::sort(problems.begin(), problems.end());
        return problems;
    };
    const Problems before = sorted(validateConfigGraph(document));
    for (Json& entry : document["outbounds"]) {
        if (entry.is_object() && entry.contains("outbounds") && entry["outbounds"].is_array()) {
            auto& members = entry["outbounds"];
            std::reverse(members.begin(), members.end());
        }
    }
    EXPECT_EQ(sorted(validateConfigGraph(document)), before);
}

} // namespace
