// A cold endpoint discovery against the stand-in's outside hosts, every host answering after
// the same delay d, compared with the steps that must run one after another (trace page,
// short link, seed file, key check: four cold HTTPS requests in a row) in the same run. A
// ratio near 1 shows that the seed sources and the candidates really run at the same time.
#include "backend/network_manager.h"
#include "backend/preference_keys.h"
#include "platform/preferences_store.h"
#include "platform/qt_http_transport.h"
#include "platform/settings.h"
#include "platform/timers.h"

#include "crypto_util.h"
#include "http_front.h"
#include "service.h"
#include "tls_material.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

using namespace corvalin;
using namespace std::chrono_literals;

// Four requests in a row spend at least 4 x 50 = 200 ms on these delays alone, which is the figure
// to hold the discovery time against.
constexpr std::chrono::milliseconds kDelay{50};

// The front is built from the service and the TLS material, so both are declared before it:
// members are destroyed in reverse order, and the front goes first.
struct Running {
    standin::TlsMaterial tls;
    std::unique_ptr<standin::Service> service;
    std::unique_ptr<standin::HttpFront> front;
    std::string caFile;
    platform::AppSettings settings;

    Running() : tls(standin::TlsMaterial::create(names())) {
        standin::ServiceOptions options;
        options.settings.publicKey = standin::freshEd25519PublicKey();
        options.ratePerSecond = 0;
        service = std::make_unique<standin::Service>(options);
        front = std::make_unique<standin::HttpFront>(*service, tls);
        // The zeros ask for free ports, so the API port is known only after this call and is read
        // back through apiPort() when the client settings are made.
        front->bind("127.0.0.1", 0, 0);
        front->start();
        caFile = "/tmp/discovery-bench-ca-" + std::to_string(::getpid()) + ".pem";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any transport reads it.
        std::ofstream(caFile) << tls.caPem();
        auto& outside = front->outsideHosts();
        for (const char* host : {"shortLink", "raw", "cdnMirror", "trace", "proxy1", "proxy2",
                                 "proxy3", "proxy4", "proxy5"}) {
            outside.setHostMode(host, standin::HostMode::slow, kDelay);
        }
        for (const auto* labels :
             {&standin::OutsideHosts::seedLabels(), &standin::OutsideHosts::fallbackLabels()}) {
            for (const auto& label : *labels)
                outside.setLabelMode(label, standin::HostMode::slow, kDelay);
        }
        // Points the client at this server. The extra CA file is what lets its TLS checks accept
        // the certificate created above.
        Json overrides =
            standin::OutsideHosts::clientSettings("127.0.0.1:" + std::to_string(front->apiPort()));
        overrides["extraCaFile"] = caFile;
        settings = platform::applySettingsOverrides(platform::builtInSettings(), overrides);
    }
    ~Running() {
        front->stop();
        std::remove(caFile.c_str());
    }
    static std::vector<std::string> names() {
        auto all = standin::OutsideHosts::hostNames();
        all.push_back("127.0.0.1");
        return all;
    }
};

// Built on the first call, which both benchmarks make before their loops, and kept until the
// process ends, so they measure against one server with the same delays.
Running& running() {
    static Running instance;
    return instance;
}

// Runs a coroutine to its end from plain code. The runner starts at once and writes to the local
// result when the task finishes; this function can't return earlier, so the reference the runner
// holds stays valid.
template <typename T> T runOnLoop(QCoro::Task<T> task) {
    std::optional<T> result;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out) -> QCoro::Task<> {
        out.emplace(co_await std::move(t));
    };
    runner(std::move(task), result);
    // With AllEvents the call returns at once when nothing is pending, so this polls instead of
    // sleeping; the 5 caps one pass at 5 ms.
    while (!result)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::move(*result);
}

// Lets the closed clients of an iteration really go (their network managers are deleted
// later), so no connection outlives its iteration and the stand-in's per-address limit.
void dropClosedClients() {
    // Handling one deletion can queue further events and deletions, so a single pass may not be
    // enough.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The factory keeps its own copy of the settings, so it can make transports after the caller's
// reference is gone. A new pool holds no connection of an earlier iteration.
std::unique_ptr<backend::HttpClientPool> freshPool(const platform::AppSettings& settings) {
    return std::make_unique<backend::HttpClientPool>([settings] {
        return std::make_unique<platform::QtHttpTransport>(
            platform::QtHttpTransportOptions::fromSettings(settings));
    });
}

void ColdDiscovery(benchmark::State& state) {
    Running& server = running();
    for (auto _ : state) {
        const std::string prefsFile =
            "/tmp/discovery-bench-prefs-" + std::to_string(::getpid()) + ".json";
        // Removes what an earlier iteration stored, so that no remembered result can shorten this
        // discovery.
        std::remove(prefsFile.c_str());
        platform::PreferencesStore prefs(prefsFile);
        prefs.setInt(backend::prefs::kAppOpenCount, 100);
        auto pool = freshPool(server.settings);
        backend::NetworkManager::Environment env;
        env.pool = pool.get();
        env.timers = &platform::systemTimers();
        env.preferences = [&prefs]() -> platform::PreferencesStore& { return prefs; };
        // Answers yes without a lookup, which keeps name resolution out of the measured time.
        env.resolveHost = [](std::string) -> QCoro::Task<bool> { co_return true; };
        backend::NetworkManager manager(
            backend::DiscoverySettings::fromAppSettings(server.settings), env);
        QElapsedTimer clock;
        clock.start();
        // The manager comes in as a parameter because a coroutine frame keeps its parameters but
        // not the captures of its lambda. The bool only gives runOnLoop a value to store.
        runOnLoop([](backend::NetworkManager& m) -> QCoro::Task<bool> {
            co_await m.prepare();
            co_await m.discoverEndpoint();
            co_return true;
        }(manager));
        // Taken before the log and the cleanup so that neither counts. The benchmark wants
        // seconds: 210,000,000 ns becomes 0.21.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // A discovery that gives up early would look fast, so it is reported as an error.
        // SkipWithError doesn't leave the loop body, and the cleanup below still runs.
        if (!manager.baseUrl()) {
            std::fprintf(stderr, "no endpoint: %s\n",
                         manager.lastFailure() ? backend::toString(*manager.lastFailure()).c_str()
                                               : "-");
            state.SkipWithError("discovery found no endpoint");
        }
        // DISCOVERY_BENCH_LOG=1 prints each run's log with its time stamps (where time goes).
        if (std::getenv("DISCOVERY_BENCH_LOG"))
            for (const auto& line : manager.logLines())
                std::fprintf(stderr, "LOG %s\n", line.c_str());
        std::remove(prefsFile.c_str());
        pool.reset();
        dropClosedClients();
    }
}

// The four requests that must follow one another, each on a cold connection to its host.
void SequentialCriticalPath(benchmark::State& state) {
    Running& server = running();
    const std::vector<std::string> urls = {
        *server.settings.cdnTraceUrl, *server.settings.shortLinkUrl,
        "https://raw.corvalin.test/haldrenmossvik/assets/master/api/endpoint.txt",
        "https://api.east.corvalin.test/v1/ed25519.pub"};
    for (auto _ : state) {
        auto pool = freshPool(server.settings);
        auto client = pool->current();
        QElapsedTimer clock;
        clock.start();
        for (const auto& url : urls) {
            platform::HttpRequest request{"GET", QUrl(QString::fromStdString(url)), {}, {}};
            // A redirect from the short link would otherwise be followed and add a request to the
            // four.
            request.followRedirects = false;
            auto shot = client->send(request, std::make_shared<platform::ExchangeMonitor>());
            // Waits for this exchange before the next is sent, so the delays add up. The coroutine
            // holds its own copy of the handle.
            runOnLoop([](auto s) -> QCoro::Task<bool> {
                co_await s->wait();
                co_return true;
            }(shot));
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        // Both the client and the pool are let go before the events run, so the deletions they
        // queue are handled in this iteration.
        client.reset();
        pool.reset();
        dropClosedClients();
    }
}

// Only the times given to SetIterationTime count, which leaves out making and closing the pools.
// Both benchmarks average over the same 12 iterations.
BENCHMARK(SequentialCriticalPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(ColdDiscovery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace
