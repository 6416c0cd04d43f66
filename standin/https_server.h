#pragma once

#include "service_types.h"
#include "tls_material.h"

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace standin {

// A small HTTP/1.1 server over TLS with keep-alive, one thread per connection.
//
// The API listener does not use the HTTP library of the control endpoint: the library version
// at hand waits for the connection to close when a POST, PUT or DELETE arrives without
// Content-Length, and then answers 400. HTTP/1.1 gives such a request an empty body, and the
// client's transport sends exactly such requests for operations without a body.
class HttpsServer {
public:
    using Handler = std::function<Reply(const Call&)>;

    HttpsServer(const TlsMaterial& tls, Handler handler, std::size_t maxBodyBytes);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Binds and listens; the port (a free one for 0), or -1 on failure.
    int bind(const std::string& host, int port);
    void start();
    void stop();

private:
    void acceptLoop();
    void serve(int socket, std::string peer);

    struct ContextDeleter {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    std::unique_ptr<SSL_CTX, ContextDeleter> context_;
    Handler handler_;
    std::size_t maxBodyBytes_;
    int listener_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> connections_;
};

} // namespace standin
