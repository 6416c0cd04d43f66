// Requests per second of the stand-in: the service and its HTTPS front run in this process,
// and benchmark clients send small authenticated requests over keep-alive TLS connections.
// The baseline is the same TLS server answering a fixed envelope without the service, run in
// the same process and measured at the same connection counts.
#include "crypto_util.h"
#include "http_front.h"
#include "https_server.h"
#include "inprocess_standin.h"
#include "service.h"
#include "tls_material.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

struct Running : bench_support::InProcessStandin {
    std::string token;
    Running()
        : InProcessStandin("standin-bench"),
          token(registerAccount(R"({"name":"bench","serial":"bench","system":"linux"})")) {}
};

Running& running() {
    static Running instance;
    return instance;
}

// The TLS server alone: one fixed envelope for every request.
struct Bare {
    standin::TlsMaterial tls = standin::TlsMaterial::create({"127.0.0.1"});
    standin::HttpsServer server{tls,
                                [](const standin::Call&) {
                                    return standin::success(standin::Json{{"ok", true}});
                                },
                                64 * 1024};
    int port = server.bind("127.0.0.1", 0);
    std::string caFile = "/tmp/standin-bench-bare-ca-" + std::to_string(::getpid()) + ".pem";

    Bare() {
        std::ofstream(caFile) << tls.caPem();
        server.start();
    }
    ~Bare() {
        server.stop();
        std::remove(caFile.c_str());
    }
};

Bare& bare() {
    static Bare instance;
    return instance;
}

void BareServerReads(benchmark::State& state) {
    Bare& server = bare();
    httplib::SSLClient client("127.0.0.1", server.port);
    client.set_ca_cert_path(server.caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    const httplib::Headers headers{{"Authorization", "Bearer x"},
                                   {"X-Room-Id", "room"},
                                   {"X-Platform", "windows"},
                                   {"X-Route-Mode", "smart"},
                                   {"Accept", "application/json"}};
    std::int64_t failures = 0;
    for (auto _ : state) {
        const auto result = client.Get("/v1/member", headers);
        if (!result || result->status != 200)
            ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}

void AuthenticatedMembershipReads(benchmark::State& state) {
    Running& server = running();
    httplib::SSLClient client("127.0.0.1", server.front->apiPort());
    client.set_ca_cert_path(server.caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    const httplib::Headers headers{{"Authorization", "Bearer " + server.token},
                                   {"X-Room-Id", server.service->roomId()},
                                   {"X-Platform", "windows"},
                                   {"X-Route-Mode", "smart"},
                                   {"Accept", "application/json"}};
    std::int64_t failures = 0;
    for (auto _ : state) {
        const auto result = client.Get("/v1/member", headers);
        if (!result || result->status != 200)
            ++failures;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}
// Alternating pairs at each connection count, so load on the machine hits both alike.
BENCHMARK(BareServerReads)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(AuthenticatedMembershipReads)->Threads(8)->UseRealTime()->MinTime(1.0);
BENCHMARK(BareServerReads)->Threads(64)->UseRealTime()->MinTime(1.0);
BENCHMARK(AuthenticatedMembershipReads)->Threads(64)->UseRealTime()->MinTime(1.0);
BENCHMARK(AuthenticatedMembershipReads)->Threads(1)->UseRealTime()->MinTime(1.0);
BENCHMARK(BareServerReads)->Threads(1)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
