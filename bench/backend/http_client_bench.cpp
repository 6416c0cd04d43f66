// Requests per second of the request routine against a loopback server with keep-alive,
// next to a bare QNetworkAccessManager loop against the same server in the same run.
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace corvalin::backend;

constexpr const char* kBody =
    R"({"code":0,"message":"ok","data":{"servers":[{"id":1,"name":"a"}]}})";

// An HTTP server on its own thread. Once the constructor returns, the port is known and requests
// are accepted; the destructor ends the thread.
class LoopbackServer {
public:
    LoopbackServer() {
        // The pattern matches every path, so both benchmarks get the same fixed answer whatever
        // path they ask for.
        server_.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBody, "application/json");
        });
        // The server closes a connection after this many requests; the high count keeps reconnects
        // out of the measurement.
        server_.set_keep_alive_max_count(1000000);
        server_.set_tcp_nodelay(true);
        // Binding happens here and not on the thread, so port_ is set before anyone can read it.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        // Stopping makes listen_after_bind return; joining first would wait forever.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

LoopbackServer& server() {
    static LoopbackServer instance;
    return instance;
}

void BM_BareNetworkAccessManager(benchmark::State& state) {
    // One manager serves all iterations, so its connection can be reused just as keep-alive
    // allows.
    QNetworkAccessManager manager;
    const QUrl url(QString("http://127.0.0.1:%1/v1/public/server").arg(server().port()));
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        // No event is handled between get() and exec(), so the finished signal can't be missed.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
    // A rate counter is divided by the elapsed time: 1,000 iterations in 2 s show as 500
    // requests/s.
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because the wait for the server's thread costs this thread no CPU time.
BENCHMARK(BM_BareNetworkAccessManager)->UseRealTime()->MinTime(2.0);

void BM_SendRequest(benchmark::State& state) {
    HttpClientPool pool([] {
        return std::make_unique<corvalin::platform::QtHttpTransport>(
            corvalin::platform::QtHttpTransportOptions{});
    });
    // The client works through the pool, which is declared first and so outlives it.
    ApiClient client(std::make_shared<FixedEndpointSource>(
                         "http://127.0.0.1:" + std::to_string(server().port()) + "/v1"),
                     pool, corvalin::platform::systemTimers(), std::nullopt);
    for (auto _ : state) {
        bool done = false;
        int code = -999;
        // The flag is set after the code, and the loop below doesn't end before it, so both locals
        // outlive the references held here.
        auto run = [](ApiClient& api, bool& finished, int& result) -> QCoro::Task<> {
            auto response = co_await api.sendRequest("/public/server", "GET");
            result = response.code;
            finished = true;
        };
        run(client, done, code);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The server's body carries code 0, so another value means that the answer didn't come
        // through.
        if (code != 0)
            state.SkipWithError("request failed");
    }
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SendRequest)->UseRealTime()->MinTime(2.0);

} // namespace
