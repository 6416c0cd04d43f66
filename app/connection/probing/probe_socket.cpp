/*
 * Drives one non-blocking TCP descriptor with the POSIX socket calls and lets the Qt event loop
 * say when it is ready. connectTo opens the descriptor; if it reports InProgress, the caller
 * watches for a writable wake-up and then asks connected() for the outcome. send and receive
 * return at once, and a full or empty kernel buffer is the cue to watch for writing or reading.
 * close drops both watches and the descriptor, and the destructor runs it too. A process-wide
 * count, read by liveSockets, follows the open descriptors.
 */
#include "connection/probing/probe_socket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace corvalin::connection::detail {

namespace {
std::atomic<int> socketCount{0};

// The socket address of `address`:`port`; its length, 0 for an address of neither family.
socklen_t socketAddress(const QHostAddress& address, std::uint16_t port, sockaddr_storage& into) {
    std::memset(&into, 0, sizeof into);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(into);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof v4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(into);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
        // A link-local address names its interface by number or by name.
        if (const QString scope = address.scopeId(); !scope.isEmpty()) {
            bool numeric = false;
            v6.sin6_scope_id = scope.toUInt(&numeric);
            if (!numeric)
                v6.sin6_scope_id = ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        return sizeof v6;
    }
    return 0;
}
} // namespace

int liveSockets() {
    return socketCount.load();
}

ProbeSocket::ProbeSocket() = default;

ProbeSocket::~ProbeSocket() {
    close();
}

ProbeSocket::ConnectStart ProbeSocket::connectTo(const QHostAddress& address, std::uint16_t port) {
    sockaddr_storage target{};
    const socklen_t length = socketAddress(address, port, target);
    // An object holds at most one descriptor, so a second call before close() is refused and
    // leaves the open one alone. When connect itself fails below, the descriptor stays open and
    // counted until close() or the destructor.
    if (length == 0 || isOpen())
        return ConnectStart::Failed;
    descriptor_ = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0)
        return ConnectStart::Failed;
    ++socketCount;
    if (::connect(descriptor_, reinterpret_cast<const sockaddr*>(&target), length) == 0)
        return ConnectStart::Connected;
    // An interrupted connect goes on in the background, like one in progress.
    return errno == EINPROGRESS || errno == EINTR ? ConnectStart::InProgress : ConnectStart::Failed;
}

// SO_ERROR holds the outcome of the background connect and is 0 while that still runs, so the
// answer counts only after the writable wake-up. Reading it also clears it: ask once and keep the
// result.
bool ProbeSocket::connected() const {
    int error = 0;
    socklen_t length = sizeof error;
    return isOpen() && ::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           error == 0;
}

void ProbeSocket::watch(Watch& watch, QSocketNotifier::Type type, std::function<void()> wake) {
    if (!isOpen())
        return;
    watch.wake = std::move(wake);
    // One notifier serves the open descriptor and is switched on and off; a later call swaps
    // `wake`, which the lambda reads through the member at each activation.
    if (!watch.notifier) {
        watch.notifier = std::make_unique<QSocketNotifier>(descriptor_, type);
        QObject::connect(watch.notifier.get(), &QSocketNotifier::activated, watch.notifier.get(),
                         [&watch] { watch.wake(); });
    }
    watch.notifier->setEnabled(true);
}

void ProbeSocket::watchWritable(std::function<void()> wake) {
    watch(writable_, QSocketNotifier::Write, std::move(wake));
}

void ProbeSocket::watchReadable(std::function<void()> wake) {
    watch(readable_, QSocketNotifier::Read, std::move(wake));
}

void ProbeSocket::stopWatchingWritable() {
    if (writable_.notifier)
        writable_.notifier->setEnabled(false);
}

void ProbeSocket::stopWatchingReadable() {
    if (readable_.notifier)
        readable_.notifier->setEnabled(false);
}

std::optional<std::ptrdiff_t> ProbeSocket::receive(char* into, std::size_t capacity) {
    if (!isOpen())
        return -1;
    for (;;) {
        // A `capacity` of 0 would also yield 0, which callers read as the peer having closed.
        const ssize_t got = ::recv(descriptor_, into, capacity, 0);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::nullopt;
        return -1;
    }
}

std::ptrdiff_t ProbeSocket::send(const char* bytes, std::size_t size) {
    if (!isOpen())
        return -1;
    for (;;) {
        const ssize_t sent = ::send(descriptor_, bytes, size, MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void ProbeSocket::close() {
    // The watches go before the descriptor closes, so the event loop never polls a closed (or
    // reused) descriptor. A wake-up never closes its own socket, so no notifier goes while it
    // emits.
    writable_ = {};
    readable_ = {};
    if (!isOpen())
        return;
    ::close(std::exchange(descriptor_, -1));
    --socketCount;
}

} // namespace corvalin::connection::detail
