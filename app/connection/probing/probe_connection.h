#pragma once

// One probe's connection: name resolution, a TCP connect and an optional TLS handshake on the
// same socket, each awaited against a time limit and against the probe's abort. `cleanUp`
// cancels the lookup and closes the socket; it may run any number of times. The handshake
// closes nothing itself: the probe is over once it completes, so whatever the node sends after
// it (session tickets) is never read or decrypted.

#include "connection/probing/probe_socket.h"
#include "platform/one_shot.h"
#include "platform/timers.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QSslCertificate>

#include <QCoroTask>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::connection::detail {

class ProbeTlsHandshake;

enum class StepEnd { Done, Failed, TimedOut, Aborted };

// Receives one name lookup's answer. A receiver that is gone when the answer comes drops it;
// the lookup is named by slot, so no functor of ours outlives the probe inside Qt.
class LookupReceiver final : public QObject {
    Q_OBJECT
public:
    std::function<void(const QHostInfo&)> onAnswer;

public slots:
    void lookedUp(const QHostInfo& info) {
        if (onAnswer)
            onAnswer(info);
    }
};

class ProbeConnection {
public:
    explicit ProbeConnection(platform::Timers& timers);
    ~ProbeConnection();
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;

    // The address to connect to; a literal address needs no lookup. No time limit of its own.
    QCoro::Task<StepEnd> resolve(std::string host);
    QCoro::Task<StepEnd> connectTo(std::uint16_t port, std::chrono::milliseconds limit);
    // A TLS client handshake on the connected socket: `serverName` sent and checked, `alpn`
    // offered, the chain verified against the system roots and `extraRoots`.
    QCoro::Task<StepEnd> handshake(const std::string& serverName,
                                   const std::vector<std::string>& alpn,
                                   const std::vector<QSslCertificate>& extraRoots,
                                   std::chrono::milliseconds limit);

    // Ends the step in progress with Aborted and every later one at once.
    void abort();
    bool aborted() const { return aborted_; }
    void cleanUp();

private:
    QCoro::Task<StepEnd> awaitStep(std::optional<std::chrono::milliseconds> limit);
    void beginStep();
    void pumpHandshake(platform::OneShot<StepEnd>& step, const char* received, std::size_t size);
    void receiveHandshake(platform::OneShot<StepEnd>& step);
    // Sends what is waiting to go, the rest once the kernel has room; false when the socket
    // failed.
    bool flushOutgoing();

    platform::Timers& timers_;
    bool aborted_ = false;
    std::shared_ptr<platform::OneShot<StepEnd>> step_;
    std::unique_ptr<LookupReceiver> lookupContext_;
    std::optional<int> lookupId_;
    QHostAddress address_;
    std::unique_ptr<ProbeSocket> socket_;
    std::unique_ptr<ProbeTlsHandshake> tls_;
    std::string outgoing_;       // handshake bytes the kernel has not taken yet
    bool waitingToSend_ = false; // watching for room to send them
};

} // namespace corvalin::connection::detail
