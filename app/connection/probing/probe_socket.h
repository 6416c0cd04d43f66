#pragma once

// A probe's TCP socket: a non-blocking descriptor of our own, watched by the event loop only
// while the probe waits on it. A probe sends a few hundred bytes and reads a few kilobytes once,
// so the general socket class's buffers, proxy look-up, state machine and signals cost more than
// the probe's own work; the descriptor is driven directly instead. Sends never raise SIGPIPE.
// The socket is closed when the object goes.

#include <QHostAddress>
#include <QSocketNotifier>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvalin::connection::detail {

class ProbeSocket {
public:
    enum class ConnectStart { Connected, InProgress, Failed };

    ProbeSocket();
    ~ProbeSocket();
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;

    // Opens the socket and starts connecting to `address`:`port` without waiting.
    ConnectStart connectTo(const QHostAddress& address, std::uint16_t port);
    // After `InProgress` and a writable wake-up: whether the connection was made.
    bool connected() const;

    // Calls `wake` from the event loop each time the socket can be written (read) until
    // stopped. A wake-up may stop its watch but never closes the socket.
    void watchWritable(std::function<void()> wake);
    void watchReadable(std::function<void()> wake);
    void stopWatchingWritable();
    void stopWatchingReadable();

    // The bytes received (> 0), none yet (nullopt), or the end: 0 when the peer closed, -1 on
    // an error.
    std::optional<std::ptrdiff_t> receive(char* into, std::size_t capacity);
    // The bytes the kernel took (possibly fewer than offered, 0 when it is full), -1 on an error.
    std::ptrdiff_t send(const char* bytes, std::size_t size);

    void close();
    bool isOpen() const { return descriptor_ >= 0; }

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> notifier;
        std::function<void()> wake;
    };
    void watch(Watch& watch, QSocketNotifier::Type type, std::function<void()> wake);

    int descriptor_ = -1;
    Watch writable_;
    Watch readable_;
};

// Probe sockets open right now.
int liveSockets();

} // namespace corvalin::connection::detail
