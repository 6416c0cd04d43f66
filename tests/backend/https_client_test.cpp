// The request routine over the real transport against an HTTPS server on loopback.
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "https_test_server.h"
#include "platform/qt_http_transport.h"
#include "test_helpers.h"

#include <httplib.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace backend_test {
namespace {

using corvalin::Json;
using namespace corvalin::backend;
using namespace std::chrono_literals;
using corvalin::platform::QtHttpTransport;
using corvalin::platform::QtHttpTransportOptions;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class HttpsClientTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    TestCertificates certificates = makeTestCertificates(dir.path(), {"api.test", "evil.test"});

    // A client whose transport trusts the test CA (or not) and sends "api.test" to `server`.
    struct Client {
        HttpClientPool pool;
        ApiClient api;
        Client(QtHttpTransportOptions options)
            : pool([options] { return std::make_unique<QtHttpTransport>(options); }),
              api(std::make_shared<FixedEndpointSource>("https://api.test/v1"), pool,
                  corvalin::platform::systemTimers(), std::nullopt) {}
    };

    std::unique_ptr<Client> makeClient(int port, bool trustTestCa,
                                       std::map<std::string, std::string> extraMappings = {},
                                       std::chrono::milliseconds connectTimeout = 10s) {
        QtHttpTransportOptions options;
        if (trustTestCa)
            options.extraCaFile = certificates.caFile;
        options.connectTimeout = connectTimeout;
        options.hostMappings = std::move(extraMappings);
        options.hostMappings["api.test"] = "127.0.0.1:" + std::to_string(port);
        return std::make_unique<Client>(options);
    }

    // One attempt, no retry.
    static SendOptions once() {
        SendOptions options;
        options.maxRetries = 0;
        return options;
    }

    static ApiResponse<Json> send(ApiClient& api, const std::string& path,
                                  const std::string& method = "GET", SendOptions options = {}) {
        auto result =
            testing_support::runTask(api.sendRequest(path, method, std::move(options)), 20s);
        return result.value_or(ApiResponse<Json>{-999, "did not finish", std::nullopt});
    }

    void TearDown() override { testing_support::drainEvents(50ms); }
};

TEST_F(HttpsClientTest, TrustComesFromTheExtraCaAndHostNameIsKept) {
    HttpsTestServer server(certificates);
    auto trusted = makeClient(server.port(), true);
    trusted->api.setToken("secret-token");
    SendOptions options;
    options.requiresAuth = true;
    options.body = Json{{"x", 1}};
    auto response = send(trusted->api, "/user", "POST", options);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.message, "ok");
    ASSERT_EQ(server.seen().size(), 1u);
    const SeenRequest seen = server.seen()[0];
    EXPECT_EQ(seen.path, "/v1/user");
    EXPECT_EQ(seen.headers.at("host"), "api.test");
    EXPECT_EQ(seen.headers.at("authorization"), "Bearer secret-token");
    EXPECT_EQ(seen.headers.at("x-platform"), "windows");

    auto untrusted = makeClient(server.port(), false);
    SendOptions once;
    once.maxRetries = 0;
    once.recordFailure = false;
    auto refused = send(untrusted->api, "/user", "POST", once);
    EXPECT_EQ(refused.code, -1);
    EXPECT_THAT(refused.message, StartsWith("Network error: HandshakeException"));
    EXPECT_EQ(server.seen().size(), 1u) << "nothing reached the server without trust";
}

// The extra CA adds to the system trust store: naming it must not drop the system's roots.
TEST_F(HttpsClientTest, ExtraCaKeepsTheSystemTrustStore) {
    QtHttpTransportOptions options;
    options.extraCaFile = certificates.caFile;
    const auto trusted = corvalin::platform::tlsConfigurationFor(options).caCertificates();
    const auto extra = QSslCertificate::fromPath(QString::fromStdString(certificates.caFile));
    ASSERT_FALSE(extra.isEmpty());
    EXPECT_TRUE(trusted.contains(extra.first()));
    const auto system = QSslConfiguration::systemCaCertificates();
    const auto missing = std::count_if(system.begin(), system.end(),
                                       [&](const auto& root) { return !trusted.contains(root); });
    EXPECT_EQ(missing, 0) << "system roots left out of the trust store";
}

TEST_F(HttpsClientTest, CertificateNameMustMatch) {
    testing_support::TempDir otherDir;
    const auto other = makeTestCertificates(otherDir.path(), {"someone-else.test"});
    HttpsTestServer server(other);
    QtHttpTransportOptions options;
    options.extraCaFile = other.caFile;
    options.hostMappings["api.test"] = "127.0.0.1:" + std::to_string(server.port());
    Client client(options);
    SendOptions once;
    once.maxRetries = 0;
    once.recordFailure = false;
    auto response = send(client.api, "/public/server", "GET", once);
    EXPECT_EQ(response.code, -1);
    EXPECT_TRUE(server.seen().empty());
}

TEST_F(HttpsClientTest, PooledConnectionIsReusedUntilTheReset) {
    HttpsTestServer server(certificates);
    auto client = makeClient(server.port(), true);
    send(client->api, "/a");
    send(client->api, "/b");
    client->pool.reset();
    auto afterReset = send(client->api, "/c");
    EXPECT_EQ(afterReset.code, 0);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort) << "keep-alive reuses the connection";
    EXPECT_NE(seen[1].remotePort, seen[2].remotePort) << "a reset opens a new connection";
}

TEST_F(HttpsClientTest, BodilessWriteAnnouncesAnEmptyBody) {
    HttpsTestServer server(certificates);
    auto client = makeClient(server.port(), true);
    for (const std::string method : {"POST", "PUT", "DELETE"}) {
        auto response = send(client->api, "/notice/1/read", method, once());
        EXPECT_EQ(response.code, 0) << method;
    }
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& request : seen)
        EXPECT_EQ(request.headers.at("content-length"), "0");
}

// Every answer is read under a cap (16 MiB for the API unless a request names less): a
// larger one is cut off with a clear local error instead of filling memory.
TEST_F(HttpsClientTest, AnAnswerPastTheBodyCapIsCutOff) {
    EXPECT_EQ(corvalin::platform::HttpRequest{}.maxBodyBytes, 16u << 20);
    HttpsTestServer server(certificates, [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(4096, ' '), "application/json");
    });
    QtHttpTransportOptions options;
    options.extraCaFile = certificates.caFile;
    options.hostMappings["api.test"] = "127.0.0.1:" + std::to_string(server.port());
    QtHttpTransport transport(options);
    for (const std::size_t cap : {std::size_t(1000), std::size_t(8192)}) {
        corvalin::platform::HttpRequest request{"GET", QUrl("https://api.test/big"), {}, {}};
        request.maxBodyBytes = cap;
        auto outcome = testing_support::runTask(
            transport.send(request, std::make_shared<corvalin::platform::ExchangeMonitor>()));
        ASSERT_TRUE(outcome);
        const auto* failure = std::get_if<corvalin::platform::TransportFailure>(&*outcome);
        if (cap < 4096) {
            ASSERT_TRUE(failure) << cap;
            EXPECT_EQ(failure->text, "Response body exceeds 1000 bytes");
        } else {
            EXPECT_FALSE(failure) << cap;
        }
    }
}

TEST_F(HttpsClientTest, SlowServerHitsTheTimeout) {
    HttpsTestServer server(certificates, [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(1500ms);
        response.set_content(R"({"code":0})", "application/json");
    });
    auto client = makeClient(server.port(), true);
    SendOptions options;
    options.timeout = 200ms;
    options.maxRetries = 0;
    options.recordFailure = false;
    auto response = send(client->api, "/wallet", "GET", options);
    EXPECT_EQ(response.code, 408);
    EXPECT_EQ(response.message, "Request timeout");
}

// More requests than the pool opens connections to one host: the last ones wait for a free
// connection longer than the connect limit, which only counts while connecting.
TEST_F(HttpsClientTest, WaitingForAFreeConnectionIsNoConnectTimeout) {
    HttpsTestServer server(certificates, [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(2500ms);
        response.set_content(R"({"code":0})", "application/json");
    });
    auto client = makeClient(server.port(), true, {}, 1500ms);
    auto sendAll = [](ApiClient& api) -> QCoro::Task<std::vector<std::string>> {
        std::vector<QCoro::Task<ApiResponse<Json>>> running;
        for (int i = 0; i < 8; ++i)
            running.push_back(api.sendRequest("/r" + std::to_string(i), "GET", once()));
        std::vector<std::string> outcomes;
        for (auto& task : running) {
            const auto response = co_await std::move(task);
            outcomes.push_back(std::to_string(response.code) + " " + response.message);
        }
        co_return outcomes;
    };
    const auto outcomes = testing_support::runTask(sendAll(client->api), 30s);
    ASSERT_TRUE(outcomes);
    EXPECT_THAT(*outcomes, ::testing::Each(StartsWith("0 ")));
}

TEST_F(HttpsClientTest, RedirectToAnotherOriginIsNotFollowed) {
    HttpsTestServer elsewhere(certificates);
    const std::string target = "https://evil.test:" + std::to_string(elsewhere.port()) + "/steal";
    HttpsTestServer server(certificates,
                           [target](const httplib::Request&, httplib::Response& response) {
                               response.set_redirect(target);
                           });
    auto client = makeClient(server.port(), true,
                             {{"evil.test", "127.0.0.1:" + std::to_string(elsewhere.port())}});
    client->api.setToken("secret-token");
    SendOptions options;
    options.requiresAuth = true;
    options.maxRetries = 0;
    auto response = send(client->api, "/wallet", "GET", options);
    EXPECT_EQ(response.code, 500);
    EXPECT_EQ(server.seen().size(), 1u);
    EXPECT_TRUE(elsewhere.seen().empty()) << "the token never travels to another origin";
}

TEST_F(HttpsClientTest, SilentPeerIsAConnectTimeout) {
    // Accepts connections and never says a word: the TLS handshake never completes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (auto* socket = silent.nextPendingConnection())
            held.emplace_back(socket);
    });
    auto client = makeClient(silent.serverPort(), true, {}, 300ms);
    auto response = send(client->api, "/wallet", "GET", once());
    EXPECT_EQ(response.code, -1);
    EXPECT_THAT(response.message, HasSubstr("HTTP connection timed out"));
    ASSERT_TRUE(client->api.lastDiscoveryFailure());
    EXPECT_EQ(client->api.lastDiscoveryFailure()->reason,
              DiscoveryFailureReason::serverUnreachable);
    EXPECT_EQ(client->api.lastDiscoveryFailure()->detail, "Request timeout after 1 attempts");
}

TEST_F(HttpsClientTest, RefusedConnectionIsANetworkError) {
    // A port that is bound but not listening refuses connections, and no other test can take
    // it while the socket is held.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{holder};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int refusingPort = ntohs(address.sin_port);
    auto client = makeClient(refusingPort, true);
    auto response = send(client->api, "/wallet", "GET", once());
    EXPECT_EQ(response.code, -1);
    EXPECT_THAT(response.message, HasSubstr("Connection refused"));
    ASSERT_TRUE(client->api.lastDiscoveryFailure());
    EXPECT_EQ(client->api.lastDiscoveryFailure()->reason, DiscoveryFailureReason::noNetwork);
}

} // namespace
} // namespace backend_test
