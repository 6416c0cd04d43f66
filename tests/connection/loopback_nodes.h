#pragma once

// Tunnel nodes on loopback for the probe tests and the probe benchmark: a TLS node with a
// certificate of a throw-away CA, a TCP node that accepts and then never says a word (a TLS
// peer that never answers), a port that refuses, and a listener whose backlog is full so a
// connect is never answered (a connect time-out).

#include <QSslCertificate>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace connection_test {

// The throw-away CA and a server certificate for `names`, made once per process.
struct LoopbackTls {
    QSslCertificate ca;
    QSslConfiguration server;
};
const LoopbackTls& loopbackTls();
inline const std::vector<std::string>& loopbackTlsNames() {
    static const std::vector<std::string> names{"node.test"};
    return names;
}

// Accepts TLS with the certificate for "node.test" and ALPN h2/http/1.1.
class TlsNode {
public:
    TlsNode();
    std::uint16_t port() const { return server_.serverPort(); }
    int accepted() const { return accepted_; }

private:
    QSslServer server_;
    int accepted_ = 0;
    std::vector<std::unique_ptr<QTcpSocket>> peers_;
};

// Accepts TCP and keeps every connection open without reading or writing.
class SilentNode {
public:
    SilentNode();
    std::uint16_t port() const { return server_.serverPort(); }
    int accepted() const { return static_cast<int>(peers_.size()); }

private:
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> peers_;
};

// A loopback port nobody listens on.
std::uint16_t refusingPort();

// A listener with a backlog of 0 and its queue filled, so further connects hang unanswered.
class FullBacklogNode {
public:
    FullBacklogNode();
    ~FullBacklogNode();
    FullBacklogNode(const FullBacklogNode&) = delete;
    FullBacklogNode& operator=(const FullBacklogNode&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
};

} // namespace connection_test
