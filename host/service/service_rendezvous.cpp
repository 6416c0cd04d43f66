#include "service/service_rendezvous.h"

#include "console_lines.h"
#include "service/service_messages.h"

#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvalin::host::service {
namespace {

using namespace std::chrono_literals;

// How often the wait asks whether the starter has ended.
constexpr auto kStarterPollInterval = 100ms;
constexpr auto kWelcomeWait = 10s;

bool isPrivateFolder(const char* path) {
    struct stat info {};
    return path && path[0] == '/' && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// A new folder of mode 0700 in the user's runtime folder when that is private, else in /tmp.
std::optional<std::string> makePrivateFolder() {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    std::string parent = isPrivateFolder(runtimeFolder) ? runtimeFolder : "/tmp";
    std::string folder = parent + "/corvalin-tunnel-XXXXXX";
    if (folder.size() > kMaxSocketFolderLength)
        folder = "/tmp/corvalin-tunnel-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    return folder;
}

} // namespace

std::optional<std::string> freshToken() {
    std::array<unsigned char, kTokenLength / 2> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return std::nullopt;
    std::string token;
    for (unsigned char byte : bytes) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        token += hex.data();
    }
    return token;
}

std::optional<ServiceRendezvous> ServiceRendezvous::open(std::string& failure) {
    ServiceRendezvous rendezvous;
    const std::optional<std::string> token = freshToken();
    if (!token) {
        failure = "no randomness for the token";
        return std::nullopt;
    }
    rendezvous.token_ = *token;
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure = "cannot open the start channel: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    rendezvous.windowEnd_ = platform::UniqueFd(ends[0]);
    rendezvous.serviceEnd_ = platform::UniqueFd(ends[1]);
    const std::optional<std::string> folder = makePrivateFolder();
    if (!folder) {
        failure = "cannot create the socket folder: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    rendezvous.folder_ = *folder;
    return rendezvous;
}

ServiceRendezvous::ServiceRendezvous(ServiceRendezvous&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), token_(std::exchange(other.token_, {})),
      windowEnd_(std::move(other.windowEnd_)), serviceEnd_(std::move(other.serviceEnd_)) {}

ServiceRendezvous::~ServiceRendezvous() {
    if (folder_.empty())
        return;
    ::unlink((folder_ + "/" + std::string(kSocketName)).c_str());
    ::rmdir(folder_.c_str());
}

bool ServiceRendezvous::sendStartMessage(const TunnelFolders& folders) {
    const StartMessage start{folder_, token_, folders.base, folders.temporary};
    return writeFrame(windowEnd_.get(), encodeStartMessage(start), kMaxStartMessageBytes);
}

ServiceRendezvous::Wait
ServiceRendezvous::waitUntilListening(const std::function<bool()>& starterEnded,
                                      Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        // Only the wait is cut into short turns, never a read: a frame is read whole.
        pollfd waiting{windowEnd_.get(), POLLIN, 0};
        const int ready = ::poll(
            &waiting, 1,
            static_cast<int>(std::min<long long>(left.count(), kStarterPollInterval.count())));
        if (ready > 0) {
            const ReceivedFrame frame =
                readFrame(windowEnd_.get(), kMaxStartMessageBytes, deadline);
            // Anything but that one message, or the channel's end: the service is gone.
            return frame.message && isListening(*frame.message) ? Wait::Listening
                                                                : Wait::ServiceEnded;
        }
        if (ready < 0 && errno != EINTR)
            return Wait::ServiceEnded;
        if (starterEnded && starterEnded())
            return Wait::ServiceEnded;
    }
}

std::unique_ptr<ServiceConnection> ServiceRendezvous::connect(uid_t serviceUid,
                                                              ServiceConnection::Handlers handlers,
                                                              std::string& failure) {
    const std::string path = folder_ + "/" + std::string(kSocketName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    platform::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid() ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure = "cannot connect: " + std::string(std::strerror(errno));
        return nullptr;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        credentials.uid != serviceUid) {
        failure = "the socket's listener runs as user " + std::to_string(credentials.uid);
        return nullptr;
    }
    if (!writeFrame(socket.get(), encodeHello(token_), kMaxHelloBytes)) {
        failure = "the service closed the connection";
        return nullptr;
    }
    const ReceivedFrame welcome = readFrame(socket.get(), kMaxServiceMessageBytes,
                                            std::chrono::steady_clock::now() + kWelcomeWait);
    const std::optional<bool> rights =
        welcome.message ? parseWelcome(*welcome.message) : std::nullopt;
    if (!rights) {
        failure = welcome.error != FrameError::None ? describeFrameError(welcome.error)
                                                    : "a malformed welcome";
        return nullptr;
    }
    writeConsoleErrorLine("[TunnelService] Connected to the tunnel service (process " +
                          std::to_string(credentials.pid) +
                          ", administrator rights: " + (*rights ? "yes" : "no") + ")");
    return std::make_unique<ServiceConnection>(std::move(socket), *rights, credentials.pid,
                                               std::move(handlers));
}

} // namespace corvalin::host::service
