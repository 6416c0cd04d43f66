// A fresh sign-in's full load through ApiProvider (authenticated data, servers, catalog,
// tunnel configuration) against the stand-in over HTTPS on loopback, next to the same six
// requests sent back to back through the request routine alone. Both report wall time and
// the CPU time of the GUI thread (the thread that runs the whole app).
#include "api/api_provider.h"
#include "api/api_service.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

#include "inprocess_standin.h"
#include "standin_client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace corvalin;
using bench_support::runToEnd;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The stand-in in this process, one account, and a client over the real transport.
struct Bench {
    bench_support::InProcessStandin standin{"provider-bench"};
    std::string token;
    std::unique_ptr<backend::HttpClientPool> pool;
    std::unique_ptr<backend::ApiClient> client;
    platform::SecretProtector secrets{std::make_shared<bench_support::ZeroKey>()};

    Bench() {
        token = standin.registerAccount(R"({"name":"bench","serial":"bench","system":"linux",)"
                                        R"("username":"benchuser","password":"secret-1"})");
        // Every configuration fetch counts traffic: keep the account under its quota so each
        // load sends the same six requests.
        standin.service->setMembershipSwitch("benchuser", standin::Json{{"over_quota", false}});
        bench_support::StandinClient made(standin);
        pool = std::move(made.pool);
        client = std::move(made.client);
        client->setToken(token);
    }
};

std::int64_t nextRequest(Bench& b) {
    return b.standin.service->control().requestsSince(0)["next"].get<std::int64_t>();
}

Bench& bench() {
    static Bench instance;
    return instance;
}

QCoro::Task<> bareLoad(backend::ApiClient& client) {
    backend::SendOptions session;
    session.requiresAuth = true;
    backend::SendOptions open;
    co_await client.sendRequest("/member", "GET", session);
    co_await client.sendRequest("/bonus", "GET", session);
    co_await client.sendRequest("/public/server", "GET", open);
    backend::SendOptions productBody = open;
    productBody.body = Json::object();
    co_await client.sendRequest("/public/product", "POST", productBody);
    co_await client.sendRequest("/bonus", "GET", session);
    co_await client.sendRequest("/member", "POST", session);
}

QCoro::Task<> providerLoad(api::ApiProvider& provider, bool* filled) {
    co_await provider.loadAuthenticatedData();
    co_await provider.loadServers();
    co_await provider.loadCatalog();
    std::optional<std::string> config = co_await provider.getTunnelConfig();
    *filled = provider.membership() && !provider.servers().empty() &&
              !provider.products().empty() && config && !config->empty();
}

std::unique_ptr<api::ApiService> signedInService(Bench& b) {
    backend::SessionDependencies dependencies;
    dependencies.client = b.client.get();
    dependencies.timers = &platform::systemTimers();
    dependencies.secrets = &b.secrets;
    auto service = std::make_unique<api::ApiService>(std::move(dependencies));
    service->token = b.token;
    service->currentUser = std::make_shared<Json>(Json{{"id", 1}, {"username", "benchuser"}});
    return service;
}

// Each iteration loads once through a fresh provider and once through the bare routine, in
// turn, so both see the same machine load; the counters give each one's mean per load.
void BM_ProviderAgainstBareClient(benchmark::State& state) {
    Bench& b = bench();
    double providerMs = 0, bareMs = 0, providerCpu = 0, bareCpu = 0;
    std::int64_t unfilled = 0;
    const std::int64_t first = nextRequest(b);
    for (auto _ : state) {
        auto service = signedInService(b);
        auto provider = std::make_unique<api::ApiProvider>(*service);
        b.client->resetResponseCaches();
        bool filled = false;
        double cpu = threadCpuMs();
        auto start = std::chrono::steady_clock::now();
        runToEnd(providerLoad(*provider, &filled));
        providerMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        providerCpu += threadCpuMs() - cpu;
        unfilled += filled ? 0 : 1;

        b.client->resetResponseCaches();
        cpu = threadCpuMs();
        start = std::chrono::steady_clock::now();
        runToEnd(bareLoad(*b.client));
        bareMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        bareCpu += threadCpuMs() - cpu;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["provider_ms"] = providerMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = providerMs / bareMs;
    state.counters["provider_gui_cpu_ms"] = providerCpu / n;
    state.counters["bare_gui_cpu_ms"] = bareCpu / n;
    state.counters["requests"] = static_cast<double>(nextRequest(b) - first) / n / 2;
    state.counters["unfilled"] = static_cast<double>(unfilled);
}
BENCHMARK(BM_ProviderAgainstBareClient)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
