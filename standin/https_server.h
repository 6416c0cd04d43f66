#pragma once

#include "service_types.h"
#include "tls_material.h"

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace standin {

// A small HTTP/1.1 server over TLS with keep-alive, one thread per connection.
//
// The API listener does not use the HTTP library of the control endpoint: the library version
// at hand waits for the connection to close when a POST, PUT or DELETE arrives without
// Content-Length, and then answers 400. HTTP/1.1 gives such a request an empty body, and the
// client's transport sends exactly such requests for operations without a body.
// What one client may hold of the server, so slow or idle clients cannot lock others out.
struct ServerLimits {
    std::size_t maxConnections = 512;
    // Connections of one address; loopback clients all share 127.0.0.1, so it stays generous.
    std::size_t perAddress = 128;
    // The TLS handshake, and each request from its first byte to its last, must arrive within
    // this time, however slowly the bytes trickle in.
    std::chrono::milliseconds requestDeadline{10000};
    // How long a kept-alive connection may wait for the next request.
    std::chrono::milliseconds idle{30000};
};

class HttpsServer {
public:
    using Handler = std::function<Reply(const Call&)>;

    HttpsServer(const TlsMaterial& tls, Handler handler, std::size_t maxBodyBytes,
                ServerLimits limits = {});
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Binds and listens; the port (a free one for 0), or -1 on failure.
    int bind(const std::string& host, int port);
    void start();
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    // One open connection; its deadline is Clock::time_point::max() while none runs.
    struct Connection {
        std::string address;
        std::atomic<Clock::rep> deadline{Clock::time_point::max().time_since_epoch().count()};
        void setDeadline(Clock::time_point when) {
            deadline.store(when.time_since_epoch().count(), std::memory_order_relaxed);
        }
    };

    void acceptLoop();
    // Cuts the connections whose request is overdue; the accept loop calls it a few times a
    // second.
    void cutOverdue();
    void serve(int socket, std::shared_ptr<Connection> connection);

    struct ContextDeleter {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    std::unique_ptr<SSL_CTX, ContextDeleter> context_;
    Handler handler_;
    std::size_t maxBodyBytes_;
    ServerLimits limits_;
    int listener_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    std::map<int, std::shared_ptr<Connection>> connections_;
    std::map<std::string, std::size_t> perAddress_;
};

} // namespace standin
