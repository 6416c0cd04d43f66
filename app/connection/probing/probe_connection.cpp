#include "connection/probing/probe_connection.h"

#include "connection/probing/probe_tls.h"

#include <QHostInfo>

#include <utility>

namespace corvalin::connection::detail {

namespace {
// More than a server's whole first flight (its certificate chain included) in most cases.
constexpr std::size_t kReceiveChunk = 16 * 1024;
} // namespace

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
        socket_ = std::make_unique<ProbeSocket>();
        switch (socket_->connectTo(address_, port)) {
        case ProbeSocket::ConnectStart::Connected:
            step_->complete(StepEnd::Done);
            break;
        case ProbeSocket::ConnectStart::Failed:
            step_->complete(StepEnd::Failed);
            break;
        case ProbeSocket::ConnectStart::InProgress: {
            auto step = step_;
            ProbeSocket* socket = socket_.get();
            // Writable once the connect is over, made or not.
            socket->watchWritable([socket, step] {
                socket->stopWatchingWritable();
                step->complete(socket->connected() ? StepEnd::Done : StepEnd::Failed);
            });
            break;
        }
        }
    }
    StepEnd end = co_await awaitStep(limit);
    co_return end;
}

QCoro::Task<StepEnd> ProbeConnection::handshake(const std::string& serverName,
                                                const std::vector<std::string>& alpn,
                                                const std::vector<QSslCertificate>& extraRoots,
                                                std::chrono::milliseconds limit) {
    beginStep();
    if (!aborted_ && socket_ && socket_->isOpen())
        tls_ = ProbeTlsHandshake::start(probeTlsContext(extraRoots), serverName, alpn);
    if (!aborted_ && tls_) {
        auto step = step_;
        // The watch dies with the socket, which `cleanUp` closes before `this` goes.
        socket_->watchReadable([this, step] { receiveHandshake(*step); });
        pumpHandshake(*step, nullptr, 0);
    } else if (!aborted_) {
        step_->complete(StepEnd::Failed);
    }
    StepEnd end = co_await awaitStep(limit);
    co_return end;
}

void ProbeConnection::receiveHandshake(platform::OneShot<StepEnd>& step) {
    char buffer[kReceiveChunk];
    // A full buffer may have left more behind; anything less is all there is for now.
    for (;;) {
        if (step.isCompleted() || !socket_)
            return;
        const auto got = socket_->receive(buffer, sizeof buffer);
        if (!got)
            return;
        if (*got <= 0) { // closed by the peer half-way, or failed
            socket_->stopWatchingReadable();
            step.complete(StepEnd::Failed);
            return;
        }
        pumpHandshake(step, buffer, static_cast<std::size_t>(*got));
        if (static_cast<std::size_t>(*got) < sizeof buffer)
            return;
    }
}

void ProbeConnection::pumpHandshake(platform::OneShot<StepEnd>& step, const char* received,
                                    std::size_t size) {
    if (!tls_ || !socket_ || step.isCompleted())
        return;
    const auto progress = tls_->advance(received, size);
    tls_->takeOutgoing(outgoing_);
    // The last flight is sent even when the handshake is over, so the node sees it complete.
    const bool sending = flushOutgoing();
    if (progress == ProbeTlsHandshake::Progress::Waiting) {
        if (!sending)
            step.complete(StepEnd::Failed);
        return;
    }
    // Over: nothing the node sends after the handshake is read.
    socket_->stopWatchingReadable();
    step.complete(progress == ProbeTlsHandshake::Progress::Done ? StepEnd::Done : StepEnd::Failed);
}

bool ProbeConnection::flushOutgoing() {
    while (!outgoing_.empty()) {
        const auto sent = socket_->send(outgoing_.data(), outgoing_.size());
        if (sent < 0) {
            outgoing_.clear();
            if (std::exchange(waitingToSend_, false))
                socket_->stopWatchingWritable();
            return false;
        }
        if (sent == 0) { // the kernel's buffer is full: the rest goes when it has room
            if (!waitingToSend_) {
                waitingToSend_ = true;
                auto step = step_;
                socket_->watchWritable([this, step] {
                    if (!flushOutgoing())
                        step->complete(StepEnd::Failed);
                });
            }
            return true;
        }
        outgoing_.erase(0, static_cast<std::size_t>(sent));
    }
    if (std::exchange(waitingToSend_, false))
        socket_->stopWatchingWritable();
    return true;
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
    socket_.reset();
    tls_.reset();
    outgoing_.clear();
    waitingToSend_ = false;
}

} // namespace corvalin::connection::detail
