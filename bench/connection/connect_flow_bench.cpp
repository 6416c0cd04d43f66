// Connect press to "STARTED" against the host's real channels and the stand-in tunnel
// library, in one process over the messenger, with the configuration already cached; next
// to the bare chain of the same steps called directly (prepare, start through the channel,
// wait for the status) in the same run. The press asks the host's connectivity plug-in and
// empties the service log, as in the app; the main thread sleeps in the event loop between
// events, as the app's does. bench/connection/run_connect_bench.py runs it in interleaved
// rounds. And the service log's cost of following a file that grows by 10,000 lines a second:
// one read of a second's worth of lines, next to a bare read of the same bytes.
#include "bench_rule_set_environment.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/bridge/service_log.h"
#include "connection/config/config_helper.h"
#include "connection/config/rule_set_helper.h"
#include "connection/dashboard/dashboard_state.h"
#include "connectivity_plugin.h"
#include "connectivity_probe.h"
#include "fake_privilege_backend.h"
#include "in_process_service.h"
#include "platform/base64.h"
#include "platform/connectivity.h"
#include "platform/preferences_store.h"
#include "platform/privileges.h"
#include "platform/timers.h"
#include "tunnel_channel_bridge.h"

#include <benchmark/benchmark.h>

#include <engine/messenger.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvalin::connection::KwtProvider;

const std::string kConfigJson =
    R"({"log":{"level":"info"},"outbounds":[{"tag":"Proxy","type":"selector","outbounds":["auto","de"],"default":"auto"},{"tag":"auto","type":"urltest","outbounds":["de"]},{"tag":"de","type":"direct"},{"tag":"direct-out","type":"direct"}],"route":{"rules":[]}})";

// The account with the configuration already cached.
class CachedAccount final : public corvalin::connection::ConnectAccount {
public:
    std::string config = corvalin::platform::encodeBase64(kConfigJson);
    bool isAuthenticated() const override { return true; }
    bool isMember() const override { return true; }
    bool isMembershipExpired() const override { return false; }
    bool isCachedMembershipExpired() const override { return false; }
    std::optional<std::string> membershipExpiresAt() const override {
        return std::string("2099-01-01T00:00:00Z");
    }
    QCoro::Task<> refreshMembership() override { co_return; }
    QCoro::Task<std::optional<std::string>> getTunnelConfig() override {
        std::optional<std::string> cached = config;
        co_return cached;
    }
    QCoro::Task<std::optional<std::string>> fetchFreshTunnelConfig() override {
        return getTunnelConfig();
    }
    QCoro::Task<std::optional<std::string>> refreshTunnelConfig() override {
        return getTunnelConfig();
    }
    QCoro::Task<> storeTunnelConfig(std::string) override { co_return; }
    QObject* notifier() override { return nullptr; }
};

fs::path dataParent() {
    const char* chosen = std::getenv("CORVALIN_BENCH_DATA_DIR");
    return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path();
}

// The host's channels over the stand-in library, the controller and the dashboard state.
struct World {
    // The host's data folder (its debug log among it) below the system's temporary folder, or
    // below CORVALIN_BENCH_DATA_DIR (to compare file systems: the press empties the log).
    fs::path root = dataParent() / ("corvalin-connect-bench-" + std::to_string(::getpid()));
    FakePrivilegeBackend::State privilegeState;
    corvalin::host::platform::Privileges privileges;
    InProcessServiceStarter::Script serviceScript;
    engine::MessengerPair pair;
    std::unique_ptr<corvalin::host::TunnelChannelBridge> host;
    // The host's connectivity plug-in (on the UI thread, as the engine registers plug-ins)
    // and the app's client of it: the press asks it first, as in the app.
    QObject pluginContext;
    std::unique_ptr<corvalin::plugins::ConnectivityPlugin> connectivityPlugin;
    QObject connectivityContext;
    std::unique_ptr<corvalin::platform::ChannelConnectivity> connectivity;
    std::unique_ptr<corvalin::connection::KwtBridge> bridge;
    std::unique_ptr<KwtProvider> provider;
    CachedAccount account;
    // The dashboard's checks 5 seconds after a start never fire here: each press is measured
    // to "STARTED" and the tunnel is stopped before the next one.
    corvalin::platform::ManualTimers stateTimers;
    QObject screen;
    std::unique_ptr<corvalin::connection::DashboardState> state;
    std::unique_ptr<BenchRuleSetEnvironment> ruleSets;

    static corvalin::host::platform::PrivilegeOptions quiet() {
        corvalin::host::platform::PrivilegeOptions options;
        options.writeLine = [](std::string_view) {};
        options.writeErrorLine = [](std::string_view) {};
        return options;
    }

    World() : privileges(std::make_unique<FakePrivilegeBackend>(privilegeState), quiet()) {
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        privilegeState.admin = true;
        ruleSets = std::make_unique<BenchRuleSetEnvironment>(root);

        host = std::make_unique<corvalin::host::TunnelChannelBridge>(
            makeInProcessServiceLink(corvalin::host::linkedTunnelLibrary(), serviceScript),
            privileges);
        host->registerChannels(pair.platformEnd());
        connectivityPlugin = std::make_unique<corvalin::plugins::ConnectivityPlugin>(
            pair.platformEnd(), &pluginContext,
            [probe = corvalin::plugins::ConnectivityProbe("/")] { return probe.currentKinds(); },
            nullptr, std::chrono::milliseconds(250));
        connectivity = std::make_unique<corvalin::platform::ChannelConnectivity>(
            pair.appEnd(), &connectivityContext);
        bridge = std::make_unique<corvalin::connection::KwtBridge>(pair.appEnd());
        corvalin::connection::KwtProviderSeams seams;
        seams.refreshRuleSets = []() -> QCoro::Task<> { co_return; };
        provider = std::make_unique<KwtProvider>(*bridge, seams);
        corvalin::connection::DashboardServices services;
        services.tunnel = provider.get();
        services.account = &account;
        services.timers = &stateTimers;
        services.connectivity = connectivity.get();
        services.navigate = [](QObject*, const std::string&) {};
        state = std::make_unique<corvalin::connection::DashboardState>(services, &screen);
        state->start();
        waitUntil([] { return false; }, 200);
    }
    ~World() {
        state.reset();
        provider.reset();
        connectivity.reset();
        connectivityPlugin.reset();
        bridge.reset();
        host.reset();
        ruleSets.reset();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Sleeps in the event loop until an event arrives, as the app's own loop does. (The
    // timed form of processEvents never waits: it would spin the loop and hide the cost of
    // being woken by another thread.) A timer ends the wait at the limit.
    static bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) {
        QDeadlineTimer deadline(limitMs);
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(limitMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    void stopTunnel() {
        if (provider->tunnelStatus() == "STARTED") {
            auto stop = [](KwtProvider* p) -> QCoro::Task<> {
                co_await p->toggleService(nullptr, std::nullopt);
            };
            stop(provider.get());
        }
        waitUntil(
            [this] { return provider->tunnelStatus() == "STOPPED" && !provider->serviceBusy(); });
    }
};

World& world() {
    static World* instance = new World();
    return *instance;
}

// The time column is the mean of a repetition, which a few presses stalled by the load
// outweigh; the counters give the spread of the single presses: their median and the 10th and
// 90th percentiles, in milliseconds.
void countPercentiles(benchmark::State& bench, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double share) {
        return ms[static_cast<std::size_t>(share * static_cast<double>(ms.size() - 1))];
    };
    bench.counters["p10_ms"] = at(0.1);
    bench.counters["median_ms"] = at(0.5);
    bench.counters["p90_ms"] = at(0.9);
}

// Times `start` until the status broadcast says "STARTED"; the stop between runs is not timed.
void measureToStarted(benchmark::State& bench, const std::function<void(World&)>& start) {
    World& w = world();
    QObject context;
    std::vector<double> presses;
    for (auto _ : bench) {
        bool started = false;
        auto subscription = w.bridge->statusStream().listen(
            &context, {[&started](const std::string& status) { started = status == "STARTED"; }});
        const auto begun = std::chrono::steady_clock::now();
        start(w);
        if (!w.waitUntil([&] { return started; })) {
            bench.SkipWithError("the tunnel did not start");
            break;
        }
        presses.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
                .count());
        bench.PauseTiming();
        subscription.cancel();
        w.stopTunnel();
        bench.ResumeTiming();
    }
    countPercentiles(bench, std::move(presses));
}

QCoro::Task<std::string> prepared(World* w) {
    std::string text =
        co_await corvalin::connection::ConfigHelper::prepareConfig(w->account.config, std::nullopt);
    co_return text;
}

void BM_ConnectPressToStarted(benchmark::State& bench) {
    measureToStarted(bench, [](World& w) { w.state->onConnectPressed(); });
}
BENCHMARK(BM_ConnectPressToStarted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare chain: prepare, start through the channel.
void BM_BareChainToStarted(benchmark::State& bench) {
    measureToStarted(bench, [](World& w) {
        auto chain = [](World* w) -> QCoro::Task<> {
            const std::string text = co_await prepared(w);
            co_await w->bridge->startKwt(text);
        };
        chain(&w);
    });
}
BENCHMARK(BM_BareChainToStarted)->Unit(benchmark::kMillisecond)->UseRealTime();

// The controller's share: prepare, then the controller's start (its permission question and
// the start through the channel).
void BM_ControllerStartToStarted(benchmark::State& bench) {
    measureToStarted(bench, [](World& w) {
        auto chain = [](World* w) -> QCoro::Task<> {
            const std::string text = co_await prepared(w);
            co_await w->provider->toggleService(nullptr, text);
        };
        chain(&w);
    });
}
BENCHMARK(BM_ControllerStartToStarted)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- service log -------------------------------------------------------------------------------

constexpr int kLinesPerSecond = 10000;

std::string secondOfLines() {
    std::string text;
    for (int i = 0; i < kLinesPerSecond; ++i)
        text += "2026-01-01 12:00:00.123 [quillnet] INFO outbound/de[" + std::to_string(i) +
                "]: connection to 203.0.113.7:443 established\n";
    return text;
}

struct LogWorld {
    fs::path file =
        fs::temp_directory_path() / ("corvalin-log-bench-" + std::to_string(::getpid()));
    std::string second = secondOfLines();
    ~LogWorld() {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    void grow() {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << second;
    }
};

void BM_ServiceLogReadOfOneSecond(benchmark::State& bench) {
    LogWorld log;
    std::ofstream(log.file, std::ios::trunc).close();
    corvalin::connection::ServiceLogTail tail(log.file);
    corvalin::connection::ServiceLogLines lines;
    for (auto _ : bench) {
        bench.PauseTiming();
        log.grow();
        bench.ResumeTiming();
        auto read = tail.readAppended();
        if (read && !read->text.empty())
            benchmark::DoNotOptimize(lines.append(read->text));
    }
    bench.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ServiceLogReadOfOneSecond)->Unit(benchmark::kMillisecond);

void BM_BareReadOfOneSecond(benchmark::State& bench) {
    LogWorld log;
    std::ofstream(log.file, std::ios::trunc).close();
    std::uint64_t offset = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        log.grow();
        bench.ResumeTiming();
        std::ifstream in(log.file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(log.second.size(), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        offset += static_cast<std::uint64_t>(in.gcount());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareReadOfOneSecond)->Unit(benchmark::kMillisecond);

} // namespace
