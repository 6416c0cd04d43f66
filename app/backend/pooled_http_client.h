#pragma once

#include "platform/http_transport.h"
#include "platform/one_shot.h"

#include <memory>

namespace corvalin::backend {

// The process-wide HTTP client: one transport with its pooled connections, counted while
// requests run on it. After a reset it is no longer used for new requests and closes itself
// when its last running request ends.
class PooledHttpClient : public std::enable_shared_from_this<PooledHttpClient> {
public:
    explicit PooledHttpClient(std::unique_ptr<platform::HttpTransport> transport);
    ~PooledHttpClient();
    PooledHttpClient(const PooledHttpClient&) = delete;
    PooledHttpClient& operator=(const PooledHttpClient&) = delete;

    // Starts an exchange; the outcome completes the returned shot when the exchange really
    // ends, even if the caller stopped waiting for it.
    std::shared_ptr<platform::OneShot<platform::HttpOutcome>>
    send(platform::HttpRequest request, std::shared_ptr<platform::ExchangeMonitor> monitor);

    int inFlight() const { return inFlight_; }
    bool closeRequested() const { return closeRequested_; }
    bool closed() const { return closed_; }

    void requestClose();
    void closeIfIdle();

private:
    QCoro::Task<> run(platform::HttpRequest request,
                      std::shared_ptr<platform::ExchangeMonitor> monitor,
                      std::shared_ptr<platform::OneShot<platform::HttpOutcome>> outcome);

    std::unique_ptr<platform::HttpTransport> transport_;
    int inFlight_ = 0;
    bool closeRequested_ = false;
    bool closed_ = false;
};

// The slot that holds the current pooled client.
class HttpClientPool {
public:
    explicit HttpClientPool(platform::HttpTransportFactory factory)
        : factory_(std::move(factory)) {}

    // The current client; creates one when the slot is empty.
    std::shared_ptr<PooledHttpClient> current();
    // Drops the current client so that the next request makes a new one. With an expected
    // client that is no longer current, does nothing (another caller reset already).
    void reset(const std::shared_ptr<PooledHttpClient>& expected = nullptr);

    void setFactory(platform::HttpTransportFactory factory) { factory_ = std::move(factory); }

private:
    platform::HttpTransportFactory factory_;
    std::shared_ptr<PooledHttpClient> current_;
};

// The process-wide pool; its transport is the real one built from the app settings.
HttpClientPool& sharedHttpClientPool();
std::shared_ptr<PooledHttpClient> currentHttpClient();
void resetSharedHttpClient(const std::shared_ptr<PooledHttpClient>& expected = nullptr);

} // namespace corvalin::backend
