#include "service/service_listener.h"

#include "console_lines.h"
#include "service/service_messages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace corvalin::host::service {
namespace {

// Time a connected peer gets to send its hello.
constexpr std::chrono::seconds kHelloWait{5};
// Peers turned away before the service gives up: the folder is the user's own, so anything
// beyond a stray attempt or two means something else is at work.
constexpr int kMaxRefusals = 8;

void logListener(const std::string& text) {
    writeConsoleErrorLine("[TunnelService] " + text);
}

bool isPrivateFolderOf(const std::string& folder, uid_t owner, std::string& failure) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        failure = "the socket folder cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        failure = "the socket folder is not a folder";
        return false;
    }
    if (info.st_uid != owner || (info.st_mode & 077) != 0) {
        failure = "the socket folder is not private to the user who started the service";
        return false;
    }
    return true;
}

} // namespace

bool sameSecret(const std::string& a, const std::string& b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t length = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<ServiceListener> ServiceListener::open(const std::string& folder, uid_t owner,
                                                     std::string& failure) {
    if (!isPrivateFolderOf(folder, owner, failure))
        return std::nullopt;
    ServiceListener listener;
    const std::string path = folder + "/" + std::string(kSocketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        failure = "the socket path is too long";
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener.socket_ = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.socket_.valid() ||
        ::bind(listener.socket_.get(), reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 0) {
        failure = "cannot create the socket: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    listener.path_ = path;
    // Only its owner (the user, through the file identity the service took) may connect.
    ::chmod(path.c_str(), 0600);
    if (::listen(listener.socket_.get(), 4) != 0) {
        failure = "cannot listen: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    return listener;
}

ServiceListener::ServiceListener(ServiceListener&& other) noexcept
    : socket_(std::move(other.socket_)), path_(std::exchange(other.path_, {})) {}

ServiceListener::~ServiceListener() {
    socket_.reset();
    if (!path_.empty())
        ::unlink(path_.c_str());
}

platform::UniqueFd ServiceListener::acceptWindow(uid_t uid, const std::string& token,
                                                 int startChannel, Deadline deadline) {
    int refusals = 0;
    while (refusals < kMaxRefusals) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd waiting[2] = {{socket_.get(), POLLIN, 0}, {startChannel, POLLIN, 0}};
        const int ready = ::poll(waiting, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        // Anything on the start channel now is its end (the window sends nothing more there).
        if (waiting[1].revents != 0)
            return {};
        platform::UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid())
            continue;
        if (admits(peer.get(), uid, token))
            return peer;
        ++refusals;
    }
    logListener("Too many refused connections; giving up");
    return {};
}

bool ServiceListener::admits(int peer, uid_t uid, const std::string& token) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != uid) {
        logListener("Refused a connection from user " + std::to_string(credentials.uid) +
                    " (process " + std::to_string(credentials.pid) + ")");
        return false;
    }
    const ReceivedFrame hello =
        readFrame(peer, kMaxHelloBytes, std::chrono::steady_clock::now() + kHelloWait);
    const std::optional<std::string> offered =
        hello.message ? parseHello(*hello.message) : std::nullopt;
    if (!offered || !sameSecret(*offered, token)) {
        logListener("Refused a connection from process " + std::to_string(credentials.pid) + ": " +
                    (hello.error != FrameError::None ? describeFrameError(hello.error)
                                                     : std::string("wrong token")));
        return false;
    }
    return true;
}

} // namespace corvalin::host::service
