#include "loopback_nodes.h"

#include "test_certificates.h"

#include <QSslKey>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace connection_test {

const LoopbackTls& loopbackTls() {
    static const LoopbackTls tls = [] {
        static QTemporaryDir folder;
        const auto files =
            backend_test::makeTestCertificates(folder.path().toStdString(), loopbackTlsNames());
        LoopbackTls made;
        made.ca = QSslCertificate::fromPath(QString::fromStdString(files.caFile)).value(0);
        made.server = QSslConfiguration::defaultConfiguration();
        made.server.setLocalCertificate(
            QSslCertificate::fromPath(QString::fromStdString(files.serverCertFile)).value(0));
        QFile keyFile(QString::fromStdString(files.serverKeyFile));
        keyFile.open(QIODevice::ReadOnly);
        made.server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        made.server.setPeerVerifyMode(QSslSocket::VerifyNone);
        made.server.setAllowedNextProtocols({"h2", "http/1.1"});
        return made;
    }();
    return tls;
}

TlsNode::TlsNode() {
    server_.setSslConfiguration(loopbackTls().server);
    QObject::connect(&server_, &QSslServer::startedEncryptionHandshake, &server_,
                     [this](QSslSocket*) { ++accepted_; });
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
        while (auto* socket = server_.nextPendingConnection())
            peers_.emplace_back(socket);
    });
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the TLS node cannot listen");
}

SilentNode::SilentNode() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (auto* socket = server_.nextPendingConnection())
            peers_.emplace_back(socket);
    });
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the silent node cannot listen");
}

std::uint16_t refusingPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

FullBacklogNode::FullBacklogNode() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the full-backlog node cannot listen");
    port_ = ntohs(address.sin_port);
    // The accept queue holds backlog + 1; a few more make sure it is full.
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
    }
    ::usleep(50'000); // lets the kernel finish the fillers' handshakes
}

FullBacklogNode::~FullBacklogNode() {
    for (int filler : fillers_)
        ::close(filler);
    ::close(listener_);
}

} // namespace connection_test
