#include "backend/pooled_http_client.h"

#include "backend/startup_marks.h"
#include "platform/qt_http_transport.h"
#include "platform/settings.h"

#include <exception>

namespace corvalin::backend {

using platform::HttpOutcome;

PooledHttpClient::PooledHttpClient(std::unique_ptr<platform::HttpTransport> transport)
    : transport_(std::move(transport)) {}

PooledHttpClient::~PooledHttpClient() = default;

std::shared_ptr<platform::OneShot<HttpOutcome>>
PooledHttpClient::send(platform::HttpRequest request,
                       std::shared_ptr<platform::ExchangeMonitor> monitor) {
    auto outcome = std::make_shared<platform::OneShot<HttpOutcome>>();
    run(std::move(request), std::move(monitor), outcome); // runs on by itself
    return outcome;
}

QCoro::Task<> PooledHttpClient::run(platform::HttpRequest request,
                                    std::shared_ptr<platform::ExchangeMonitor> monitor,
                                    std::shared_ptr<platform::OneShot<HttpOutcome>> outcome) {
    auto self = shared_from_this(); // a replaced client lives until this exchange ends
    markStartupStage("first request sent", request.method + " " + request.url.host().toStdString() +
                                               request.url.path().toStdString());
    ++inFlight_;
    HttpOutcome result = platform::TransportFailure{platform::TransportFailureKind::Protocol,
                                                    "HTTP client failure", std::nullopt};
    try {
        result = co_await transport_->send(std::move(request), std::move(monitor));
    } catch (const std::exception& error) {
        result = platform::TransportFailure{platform::TransportFailureKind::Protocol, error.what(),
                                            std::nullopt};
    } catch (...) {
    }
    if (const auto* response = std::get_if<platform::HttpResponse>(&result)) {
        markStartupStage("first response", "HTTP " + std::to_string(response->status));
    }
    --inFlight_;
    closeIfIdle();
    outcome->complete(std::move(result));
}

void PooledHttpClient::requestClose() {
    closeRequested_ = true;
    closeIfIdle();
}

void PooledHttpClient::closeIfIdle() {
    if (!closeRequested_ || closed_ || inFlight_ > 0)
        return;
    closed_ = true;
    try {
        transport_->close();
    } catch (...) {
        // Closing is best effort; the connections go with the transport in any case.
    }
}

std::shared_ptr<PooledHttpClient> HttpClientPool::current() {
    if (!current_)
        current_ = std::make_shared<PooledHttpClient>(factory_());
    return current_;
}

void HttpClientPool::reset(const std::shared_ptr<PooledHttpClient>& expected) {
    if (expected && expected != current_)
        return;
    auto dropped = std::exchange(current_, nullptr);
    if (dropped)
        dropped->requestClose();
}

HttpClientPool& sharedHttpClientPool() {
    // Never destroyed, like the client that uses it: its network objects must not be torn
    // down after the application object is gone.
    static auto* pool = new HttpClientPool([] {
        return std::make_unique<platform::QtHttpTransport>(
            platform::QtHttpTransportOptions::fromSettings(platform::appSettings()));
    });
    return *pool;
}

std::shared_ptr<PooledHttpClient> currentHttpClient() {
    return sharedHttpClientPool().current();
}

void resetSharedHttpClient(const std::shared_ptr<PooledHttpClient>& expected) {
    sharedHttpClientPool().reset(expected);
}

} // namespace corvalin::backend
