// The API listener under hostile clients: oversized or ambiguous heads, idle and trickling
// connections, and one address holding many connections.
#include "http_front.h"
#include "service.h"
#include "tls_material.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A raw TLS client that sends exactly the bytes it is given.
class RawClient {
public:
    RawClient(int port, const char* from = "127.0.0.1") {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawClient() {
        ssl_.reset();
        close(socket_);
    }

    bool handshake() {
        const timeval wait{5, 0};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ssl_.reset(SSL_new(context_.get()));
        SSL_set_fd(ssl_.get(), socket_);
        return connected_ && SSL_connect(ssl_.get()) == 1;
    }
    bool send(const std::string& bytes) {
        return SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size())) > 0;
    }
    // What arrives until the server closes or `wait` passes without a byte.
    std::string receive(std::chrono::milliseconds wait = 5000ms) {
        const timeval timeout{static_cast<time_t>(wait.count() / 1000),
                              static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string out;
        char chunk[4096];
        int read;
        while ((read = SSL_read(ssl_.get(), chunk, sizeof chunk)) > 0) {
            out.append(chunk, static_cast<std::size_t>(read));
            if (out.find("\r\n\r\n") != std::string::npos && keepAliveAnswerComplete(out))
                break;
        }
        return out;
    }
    // True once the server has closed the connection (no TLS handshake needed).
    bool closedWithin(std::chrono::milliseconds wait) {
        pollfd waiting{socket_, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            if (poll(&waiting, 1, 50) > 0) {
                char byte;
                if (recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                    return true;
                if (ssl_) {
                    char chunk[4096];
                    if (SSL_read(ssl_.get(), chunk, sizeof chunk) <= 0)
                        return true;
                } else {
                    return false;
                }
            }
        }
        return false;
    }

private:
    static bool keepAliveAnswerComplete(const std::string& out) {
        const auto length = out.find("Content-Length: ");
        const auto headEnd = out.find("\r\n\r\n");
        if (length == std::string::npos)
            return false;
        return out.size() >= headEnd + 4 + std::stoul(out.substr(length + 16));
    }
    struct ContextDeleter {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    struct SslDeleter {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };
    std::unique_ptr<SSL_CTX, ContextDeleter> context_{SSL_CTX_new(TLS_client_method())};
    std::unique_ptr<SSL, SslDeleter> ssl_;
    int socket_ = -1;
    bool connected_ = false;
};

int statusOf(const std::string& answer) {
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
}

class StandinListener : public ::testing::Test {
protected:
    void start(standin::ServerLimits limits = {}) {
        standin::ServiceOptions options;
        options.settings.publicKey = standin::freshEd25519PublicKey();
        options.ratePerSecond = 0;
        service_ = std::make_unique<standin::Service>(options);
        front_ = std::make_unique<standin::HttpFront>(*service_, tls_, limits);
        ASSERT_TRUE(front_->bind("127.0.0.1", 0, 0));
        front_->start();
    }
    int port() const { return front_->apiPort(); }
    static std::string keyRequest(const std::string& extraHeaders = {}) {
        return "GET /v1/ed25519.pub HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "\r\n";
    }
    int answerTo(const std::string& request, const char* from = "127.0.0.1") {
        RawClient client(port(), from);
        if (!client.handshake())
            return -1;
        client.send(request);
        return statusOf(client.receive());
    }

    standin::TlsMaterial tls_ = standin::TlsMaterial::create({"127.0.0.1"});
    std::unique_ptr<standin::Service> service_;
    std::unique_ptr<standin::HttpFront> front_;
};

TEST_F(StandinListener, HeadsBeyondTheLimitAreRefused) {
    start();
    EXPECT_EQ(answerTo(keyRequest()), 200);
    // Within the first read the head ends just past the limit: still too large.
    EXPECT_EQ(answerTo(keyRequest("X-Fill: " + std::string(17000, 'a') + "\r\n")), 431);
    EXPECT_EQ(answerTo(keyRequest("X-Fill: " + std::string(100000, 'a') + "\r\n")), 431);
}

TEST_F(StandinListener, ConflictingLengthsAreRefused) {
    start();
    const std::string post = "POST /v1/ed25519.pub HTTP/1.1\r\nHost: x\r\n";
    EXPECT_EQ(answerTo(post + "Content-Length: 2\r\nContent-Length: 0\r\n\r\n{}"), 400);
    EXPECT_EQ(answerTo(post + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n"), 405);
}

TEST_F(StandinListener, TrickledAndIdleHeadsAreCutAtTheDeadline) {
    standin::ServerLimits limits;
    limits.requestDeadline = 400ms;
    start(limits);
    // No handshake at all.
    RawClient silent(port());
    EXPECT_TRUE(silent.closedWithin(3s));
    // A head sent a byte at a time, each byte well within any per-read time-out.
    RawClient trickle(port());
    ASSERT_TRUE(trickle.handshake());
    bool cut = false;
    const auto began = std::chrono::steady_clock::now();
    for (const char c : keyRequest("X-Slow: " + std::string(200, 'a') + "\r\n")) {
        if (!trickle.send(std::string(1, c))) {
            cut = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
        if (std::chrono::steady_clock::now() - began > 3s)
            break;
    }
    EXPECT_TRUE(cut || trickle.closedWithin(1s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
}

TEST_F(StandinListener, OneAddressCannotLockOthersOut) {
    standin::ServerLimits limits;
    limits.perAddress = 4;
    start(limits);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(port(), "127.0.0.2"));
        ASSERT_TRUE(idle.back()->handshake());
    }
    RawClient fifth(port(), "127.0.0.2");
    EXPECT_TRUE(fifth.closedWithin(3s));
    // Another address is served meanwhile, again and again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(answerTo(keyRequest()), 200);
    idle.clear();
    // The address's connections are given back when they end.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (answerTo(keyRequest(), "127.0.0.2") == 200)
            return SUCCEED();
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "127.0.0.2 was not served again";
}

} // namespace
