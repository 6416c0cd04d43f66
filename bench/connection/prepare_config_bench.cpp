// The preparation before a start (decode, cache switch, zone default, local rule sets,
// encode) of a configuration with 500 nodes and 20 rule sets, next to a bare parse and dump of
// the same JSON with the same library in the same run.
#include "bench_rule_set_environment.h"
#include "connection/config/config_helper.h"
#include "connection/config/rule_set_helper.h"
#include "platform/base64.h"
#include "platform/json.h"
#include "platform/preferences_store.h"
#include "platform/timers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using corvalin::Json;
namespace fs = std::filesystem;

constexpr int kNodes = 500;
constexpr int kRuleSets = 20;

std::string tagOf(const char* prefix, int number) {
    std::string tag(prefix);
    tag += std::to_string(number);
    return tag;
}

Json node(int i) {
    Json tls = Json::object();
    tls["enabled"] = true;
    tls["server_name"] = "node-" + std::to_string(i) + ".example.net";
    tls["alpn"] = Json::array({"h2", "http/1.1"});
    Json entry = Json::object();
    entry["tag"] = tagOf("N-", i);
    entry["type"] = i % 2 ? "trojan" : "vless";
    entry["server"] = "203.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    entry["server_port"] = 443 + i % 7;
    entry["uuid"] = "6f1c2a5e-0b1d-4c8e-9a3f-" + std::to_string(100000000000 + i);
    entry["tls"] = std::move(tls);
    return entry;
}

std::string configurationJson() {
    Json outbounds = Json::array();
    Json all = Json::array();
    for (int i = 0; i < kNodes; ++i)
        all.push_back(tagOf("N-", i));
    Json proxy = Json::object();
    proxy["type"] = "selector";
    proxy["tag"] = "Proxy";
    proxy["outbounds"] = Json::array({"auto"});
    proxy["default"] = "auto";
    Json zones = Json::array();
    for (int z = 0; z < 10; ++z) {
        Json members = Json::array();
        for (int i = z * 50; i < z * 50 + 50; ++i)
            members.push_back(tagOf("N-", i));
        Json group = Json::object();
        group["type"] = "urltest";
        group["tag"] = tagOf("Z", z);
        group["outbounds"] = std::move(members);
        group["interval"] = "3m";
        zones.push_back(std::move(group));
        proxy["outbounds"].push_back(tagOf("Z", z));
    }
    outbounds.push_back(std::move(proxy));
    outbounds.push_back(Json{{"type", "urltest"}, {"tag", "auto"}, {"outbounds", all}});
    for (auto& group : zones)
        outbounds.push_back(std::move(group));
    for (int i = 0; i < kNodes; ++i)
        outbounds.push_back(node(i));
    outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct-out"}});

    Json ruleSets = Json::array();
    Json rules = Json::array();
    for (int r = 0; r < kRuleSets; ++r) {
        const std::string tag = "rs-" + std::to_string(r);
        ruleSets.push_back(Json{{"tag", tag},
                                {"type", "remote"},
                                {"format", "binary"},
                                {"url", "https://rules.example.net/r/" + tag + ".srs"},
                                {"download_detour", "direct-out"},
                                {"update_interval", "24h"}});
        rules.push_back(Json{{"rule_set", tag}, {"outbound", r % 2 ? "direct-out" : "Proxy"}});
    }
    Json config = Json::object();
    config["log"] = Json{{"level", "info"}};
    config["outbounds"] = std::move(outbounds);
    config["route"] = Json{{"rules", rules}, {"rule_set", ruleSets}, {"final", "Proxy"}};
    config["experimental"] = Json{{"cache_file", Json{{"enabled", true}, {"path", "cache.db"}}}};
    return config.dump(2); // as the service might send it, with whitespace
}

const std::string& json() {
    static const std::string text = configurationJson();
    return text;
}

// A rule-set folder with every file present, and the rest of the environment in memory.
struct PreparedWorld {
    fs::path root =
        fs::temp_directory_path() / ("corvalin-prepare-bench-" + std::to_string(::getpid()));
    std::unique_ptr<BenchRuleSetEnvironment> environment;

    PreparedWorld() {
        environment = std::make_unique<BenchRuleSetEnvironment>(root);
        for (int r = 0; r < kRuleSets; ++r) {
            std::ofstream(environment->rulesFolder() / ("rs-" + std::to_string(r) + ".srs"),
                          std::ios::binary)
                << "SRS\x01rules";
        }
    }
    ~PreparedWorld() {
        environment.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::string runPrepare(const std::string& encoded) {
    std::string result;
    bool done = false;
    auto runner = [](std::string text, std::string* out, bool* flag) -> QCoro::Task<> {
        *out = co_await corvalin::connection::ConfigHelper::prepareConfig(
            std::move(text), std::string("Z3"), {.disableCacheFile = true});
        *flag = true;
    };
    runner(encoded, &result, &done);
    while (!done)
        QCoreApplication::processEvents();
    return result;
}

void BM_BareParseAndDump(benchmark::State& state) {
    for (auto _ : state) {
        Json document = Json::parse(json());
        std::string text = document.dump();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json().size()));
}
BENCHMARK(BM_BareParseAndDump)->Unit(benchmark::kMicrosecond);

void BM_PrepareConfig(benchmark::State& state) {
    PreparedWorld world;
    const std::string encoded = corvalin::platform::encodeBase64(json());
    const std::string first = runPrepare(encoded);
    if (first == encoded) {
        state.SkipWithError("the preparation changed nothing");
        return;
    }
    for (auto _ : state) {
        std::string prepared = runPrepare(encoded);
        benchmark::DoNotOptimize(prepared);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json().size()));
}
BENCHMARK(BM_PrepareConfig)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
