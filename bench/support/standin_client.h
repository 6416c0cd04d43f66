#pragma once

// What the benchmarks that talk to the in-process stand-in share: a client on the real HTTPS
// transport trusting the stand-in's CA, a secret key that needs no keyring, and running a
// task to its end on the event loop.

#include "inprocess_standin.h"

#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <memory>

namespace bench_support {

class ZeroKey final : public corvalin::platform::SecretKeySource {
public:
    std::optional<corvalin::platform::SecretKey> obtainKey() override {
        return corvalin::platform::SecretKey{};
    }
};

struct StandinClient {
    std::unique_ptr<corvalin::backend::HttpClientPool> pool;
    std::unique_ptr<corvalin::backend::ApiClient> client;

    explicit StandinClient(const InProcessStandin& standin) {
        pool = std::make_unique<corvalin::backend::HttpClientPool>([ca = standin.caFile] {
            corvalin::platform::QtHttpTransportOptions transport;
            transport.extraCaFile = ca;
            return std::make_unique<corvalin::platform::QtHttpTransport>(transport);
        });
        client = std::make_unique<corvalin::backend::ApiClient>(
            std::make_shared<corvalin::backend::FixedEndpointSource>(standin.apiBase()), *pool,
            corvalin::platform::systemTimers(), standin.service->roomId());
        client->installRoomId();
    }
};

inline void runToEnd(QCoro::Task<> task) {
    bool done = false;
    auto runner = [](QCoro::Task<> t, bool* flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    };
    runner(std::move(task), &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace bench_support
