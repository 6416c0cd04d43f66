#include "fake_transport.h"

namespace backend_test {

namespace {

class FakeTransport final : public corvalin::platform::HttpTransport {
public:
    FakeTransport(FakeService& service, int id) : service_(service), id_(id) {}

    QCoro::Task<corvalin::platform::HttpOutcome>
    send(HttpRequest request, std::shared_ptr<ExchangeMonitor> monitor) override {
        FakeService& service = service_;
        const std::size_t index = service.exchanges.size();
        service.exchanges.push_back({request, id_, service.timers().monotonicNow(), false});
        const FakeReply reply = service.handler(request);
        monitor->mayHaveReachedServer = reply.reachesServer;
        auto aborted = std::make_shared<corvalin::platform::OneShot<bool>>();
        monitor->abort = [aborted] { aborted->complete(true); };
        if (reply.hang || reply.delay) {
            std::optional<bool> wasAborted =
                reply.hang ? co_await aborted->wait()
                           : co_await aborted->wait(service.timers(), *reply.delay);
            if (wasAborted) {
                service.exchanges[index].aborted = true;
                co_return TransportFailure{TransportFailureKind::Cancelled, "Request cancelled",
                                           std::nullopt};
            }
        }
        if (std::holds_alternative<HttpResponse>(reply.outcome)) {
            co_return std::get<HttpResponse>(reply.outcome);
        }
        co_return std::get<TransportFailure>(reply.outcome);
    }

    void close() override { ++service_.transportsClosed; }

private:
    FakeService& service_;
    int id_;
};

} // namespace

corvalin::platform::HttpTransportFactory FakeService::factory() {
    return [this] { return std::make_unique<FakeTransport>(*this, ++transportsMade); };
}

} // namespace backend_test
