#include "connection/probing/probe_connection.h"

#include "connection/probing/probe_tls.h"

#include <QHostInfo>
#include <QTcpSocket>

#include <atomic>

namespace corvalin::connection::detail {

namespace {
std::atomic<int> socketCount{0};

// Counts itself, so tests can tell that no probe leaves a socket behind.
class CountedSocket final : public QTcpSocket {
public:
    CountedSocket() { ++socketCount; }
    ~CountedSocket() override { --socketCount; }
};
} // namespace

int liveSockets() {
    return socketCount.load();
}

ProbeConnection::ProbeConnection(platform::Timers& timers) : timers_(timers) {}

ProbeConnection::~ProbeConnection() {
    cleanUp();
}

void ProbeConnection::beginStep() {
    step_ = std::make_shared<platform::OneShot<StepEnd>>();
    if (aborted_)
        step_->complete(StepEnd::Aborted);
}

QCoro::Task<StepEnd> ProbeConnection::awaitStep(std::optional<std::chrono::milliseconds> limit) {
    auto step = step_;
    std::optional<StepEnd> end =
        limit ? co_await step->wait(timers_, *limit) : co_await step->wait();
    if (aborted_)
        co_return StepEnd::Aborted;
    co_return end.value_or(StepEnd::TimedOut);
}

QCoro::Task<StepEnd> ProbeConnection::resolve(std::string host) {
    beginStep();
    const QString name = QString::fromStdString(host);
    if (QHostAddress literal; literal.setAddress(name)) {
        address_ = literal;
        step_->complete(StepEnd::Done);
    } else if (!aborted_) {
        lookupContext_ = std::make_unique<LookupReceiver>();
        auto step = step_;
        lookupContext_->onAnswer = [this, step](const QHostInfo& info) {
            lookupId_.reset();
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                step->complete(StepEnd::Failed);
                return;
            }
            // Prefer IPv4 when both families are offered.
            address_ = info.addresses().front();
            for (const auto& candidate : info.addresses())
                if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                    address_ = candidate;
                    break;
                }
            step->complete(StepEnd::Done);
        };
        lookupId_ = QHostInfo::lookupHost(name, lookupContext_.get(), SLOT(lookedUp(QHostInfo)));
    }
    StepEnd end = co_await awaitStep(std::nullopt);
    co_return end;
}

QCoro::Task<StepEnd> ProbeConnection::connectTo(std::uint16_t port,
                                                std::chrono::milliseconds limit) {
    beginStep();
    if (!aborted_) {
        socket_ = new CountedSocket();
        auto step = step_;
        QObject::connect(socket_, &QAbstractSocket::connected, socket_,
                         [step] { step->complete(StepEnd::Done); });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_,
                         [step](QAbstractSocket::SocketError) { step->complete(StepEnd::Failed); });
        socket_->connectToHost(address_, port);
    }
    StepEnd end = co_await awaitStep(limit);
    co_return end;
}

QCoro::Task<StepEnd> ProbeConnection::handshake(const std::string& serverName,
                                                const std::vector<std::string>& alpn,
                                                const std::vector<QSslCertificate>& extraRoots,
                                                std::chrono::milliseconds limit) {
    beginStep();
    if (!aborted_ && socket_)
        tls_ = ProbeTlsHandshake::start(probeTlsContext(extraRoots), serverName, alpn);
    if (!aborted_ && tls_) {
        auto step = step_;
        QObject::disconnect(socket_, nullptr, socket_, nullptr);
        // The lambdas die with the socket's connections, which `cleanUp` cuts before `this` goes.
        QObject::connect(socket_, &QIODevice::readyRead, socket_,
                         [this, step] { pumpHandshake(*step); });
        QObject::connect(socket_, &QAbstractSocket::errorOccurred, socket_,
                         [step](QAbstractSocket::SocketError) { step->complete(StepEnd::Failed); });
        pumpHandshake(*step);
    } else if (!aborted_) {
        step_->complete(StepEnd::Failed);
    }
    StepEnd end = co_await awaitStep(limit);
    co_return end;
}

void ProbeConnection::pumpHandshake(platform::OneShot<StepEnd>& step) {
    if (!tls_ || !socket_)
        return;
    const auto progress = tls_->advance(socket_->readAll());
    if (const QByteArray outgoing = tls_->takeOutgoing(); !outgoing.isEmpty())
        socket_->write(outgoing);
    if (progress == ProbeTlsHandshake::Progress::Done)
        step.complete(StepEnd::Done);
    else if (progress == ProbeTlsHandshake::Progress::Failed)
        step.complete(StepEnd::Failed);
}

void ProbeConnection::abort() {
    if (aborted_)
        return;
    aborted_ = true;
    cleanUp();
    if (step_)
        step_->complete(StepEnd::Aborted);
}

void ProbeConnection::cleanUp() {
    // A lookup is not aborted (that loses the answer's bookkeeping); it runs to its end on
    // Qt's lookup thread and, its receiver gone, is dropped there.
    lookupId_.reset();
    lookupContext_.reset();
    if (socket_) {
        QTcpSocket* socket = std::exchange(socket_, nullptr);
        QObject::disconnect(socket, nullptr, socket, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    tls_.reset();
}

} // namespace corvalin::connection::detail
