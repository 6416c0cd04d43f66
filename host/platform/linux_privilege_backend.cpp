#include "platform/linux_privilege_backend.h"

#include "console_lines.h"
#include "platform/elevation_handshake.h"
#include "platform/privileges.h"
#include "platform/process_rights.h"
#include "platform/unix_fd.h"

#include <poll.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvalin::host::platform {

namespace handshake = elevation_handshake;
using namespace std::chrono_literals;

namespace {

// Time a connected peer gets to send its confirmation line.
constexpr auto kConfirmationLineDeadline = 2s;
// How often the wait looks whether the prompt program has ended.
constexpr auto kPromptPollInterval = 200ms;
// pkexec's exit codes for a dismissed prompt and for a refused authorisation.
constexpr int kPromptDismissed = 126;
constexpr int kPromptRefused = 127;

void logElevation(const std::string& text) {
    writeConsoleErrorLine("[elevation] " + text);
}

std::optional<std::string> ownProgramPath() {
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return std::nullopt;
    std::string path(buffer.data(), static_cast<size_t>(length));
    // A program replaced on disk since it started cannot be started again under this name.
    if (path.ends_with(" (deleted)"))
        return std::nullopt;
    return path;
}

std::optional<std::string> randomToken() {
    std::array<unsigned char, 16> bytes{};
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

bool isPrivateFolder(const char* path) {
    struct stat info {};
    return path && path[0] == '/' && ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The listening end of the handshake: a socket in a folder only this user can enter.
class HandshakeListener {
public:
    static std::optional<HandshakeListener> open(const std::string& token) {
        HandshakeListener listener;
        const std::string name =
            "corvalin-elevation-" + std::to_string(::getpid()) + "-" + token.substr(0, 8) + ".sock";
        const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
        if (isPrivateFolder(runtimeFolder)) {
            listener.socketPath_ = std::string(runtimeFolder) + "/" + name;
            if (listener.bindAndListen())
                return listener;
            listener.discardSocket();
        }
        {
            std::string folderTemplate = "/tmp/corvalin-elevation-XXXXXX";
            if (!::mkdtemp(folderTemplate.data()))
                return std::nullopt;
            listener.ownFolder_ = folderTemplate;
            listener.socketPath_ = folderTemplate + "/" + name;
            if (!listener.bindAndListen())
                return std::nullopt;
        }
        return listener;
    }

    HandshakeListener(HandshakeListener&& other) noexcept
        : socket_(std::move(other.socket_)), socketPath_(std::exchange(other.socketPath_, {})),
          ownFolder_(std::exchange(other.ownFolder_, {})),
          bound_(std::exchange(other.bound_, false)) {}
    HandshakeListener& operator=(HandshakeListener&&) = delete;
    ~HandshakeListener() {
        discardSocket();
        if (!ownFolder_.empty())
            ::rmdir(ownFolder_.c_str());
    }

    const std::string& socketPath() const { return socketPath_; }

    // Waits up to `timeout` for a peer that runs as `peerUid` in process `peerPid` and sends
    // the confirmation line with `token`. Other peers are turned away.
    bool acceptConfirmation(pid_t peerPid, uid_t peerUid, const std::string& token,
                            std::chrono::milliseconds timeout) {
        pollfd waiting{socket_.get(), POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.valid())
            return false;
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
            credentials.pid != peerPid || credentials.uid != peerUid) {
            logElevation("Ignored a handshake from an unexpected process");
            return false;
        }
        const std::string expected = std::string(handshake::kConfirmationPrefix) + token + "\n";
        if (readExactly(peer.get(), expected.size()) != expected)
            return false;
        // Only a copy that hears this goes on; without it the copy ends itself.
        const std::string_view acknowledgement = handshake::kAcknowledgement;
        return ::send(peer.get(), acknowledgement.data(), acknowledgement.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(acknowledgement.size());
    }

private:
    HandshakeListener() = default;

    void discardSocket() {
        socket_.reset();
        if (bound_)
            ::unlink(socketPath_.c_str());
        bound_ = false;
    }

    bool bindAndListen() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath_.size() >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
        socket_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket_.valid())
            return false;
        if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
            0)
            return false;
        bound_ = true;
        return ::listen(socket_.get(), 4) == 0;
    }

    static std::string readExactly(int fd, size_t count) {
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + kConfirmationLineDeadline;
        while (received.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
                break;
            std::array<char, 128> chunk{};
            const ssize_t got =
                ::read(fd, chunk.data(), std::min(chunk.size(), count - received.size()));
            if (got <= 0)
                break;
            received.append(chunk.data(), static_cast<size_t>(got));
        }
        return received;
    }

    UniqueFd socket_;
    std::string socketPath_;
    std::string ownFolder_;
    bool bound_ = false;
};

std::vector<std::string> relaunchArguments(const std::string& promptProgram,
                                           const std::string& program,
                                           const std::string& socketPath,
                                           const std::string& token) {
    std::vector<std::string> arguments = {promptProgram, program,
                                          std::string(handshake::kSocketArgument) + socketPath,
                                          std::string(handshake::kTokenArgument) + token};
    for (std::string_view name : handshake::kInvokerEnvironment) {
        const std::string nameText(name);
        if (const char* value = std::getenv(nameText.c_str()))
            arguments.push_back(std::string(handshake::kInvokerEnvArgument) + nameText + "=" +
                                value);
    }
    return arguments;
}

std::optional<pid_t> spawnProgram(const std::vector<std::string>& arguments, int& error) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    error = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        return std::nullopt;
    return child;
}

// The child may outlive this call (a started copy, or one beyond our kill): a thread of its
// own waits for its end so it never lingers as a zombie.
void reapInBackground(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

ElevatedStartResult outcomeOfEndedPrompt(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == kPromptDismissed || code == kPromptRefused)
            return {ElevatedStartOutcome::Declined, code};
        return {ElevatedStartOutcome::Failed, code};
    }
    return {ElevatedStartOutcome::Failed, 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0)};
}

} // namespace

LinuxPrivilegeBackend::LinuxPrivilegeBackend(LinuxElevationSettings settings)
    : settings_(std::move(settings)) {}

bool LinuxPrivilegeBackend::hasAdministratorRights() {
    return processHasAdministratorRights();
}

bool LinuxPrivilegeBackend::elevationPromptAvailable() {
    return promptProgram().has_value();
}

std::optional<std::string> LinuxPrivilegeBackend::promptProgram() const {
    for (const std::string& candidate : settings_.promptProgramCandidates)
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return std::nullopt;
}

ElevatedStartResult LinuxPrivilegeBackend::startElevatedCopy() {
    const std::optional<std::string> program =
        settings_.programPath ? settings_.programPath : ownProgramPath();
    if (!program)
        return {ElevatedStartOutcome::NoProgramPath, 0};
    const std::optional<std::string> prompt = promptProgram();
    if (!prompt)
        return {ElevatedStartOutcome::Failed, ENOENT};
    const std::optional<std::string> token = randomToken();
    if (!token)
        return {ElevatedStartOutcome::Failed, errno};
    std::optional<HandshakeListener> listener = HandshakeListener::open(*token);
    if (!listener) {
        const int error = errno;
        logElevation("Cannot open the start-up handshake socket");
        return {ElevatedStartOutcome::Failed, error};
    }

    int spawnError = 0;
    const std::optional<pid_t> child = spawnProgram(
        relaunchArguments(*prompt, *program, listener->socketPath(), *token), spawnError);
    if (!child)
        return {ElevatedStartOutcome::Failed, spawnError};

    // The prompt program becomes the elevated copy (same process), so the confirming peer
    // must be that very process, running as the elevated user.
    const auto deadline = std::chrono::steady_clock::now() + settings_.confirmationDeadline;
    for (;;) {
        if (listener->acceptConfirmation(*child, settings_.confirmingUid, *token,
                                         kPromptPollInterval)) {
            reapInBackground(*child);
            return {ElevatedStartOutcome::Started, 0};
        }
        int status = 0;
        if (::waitpid(*child, &status, WNOHANG) == *child) {
            // A copy that confirmed and ended at once still counts as started.
            if (listener->acceptConfirmation(*child, settings_.confirmingUid, *token, 0ms))
                return {ElevatedStartOutcome::Started, 0};
            return outcomeOfEndedPrompt(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            logElevation("The elevated copy did not confirm its start in time");
            // A copy already running as root is beyond this kill; it ends itself when the
            // listener closes without acknowledging it.
            ::kill(*child, SIGTERM);
            reapInBackground(*child);
            return {ElevatedStartOutcome::Failed, ETIMEDOUT};
        }
    }
}

Privileges& processPrivileges() {
    static Privileges* const instance = new Privileges(std::make_unique<LinuxPrivilegeBackend>());
    return *instance;
}

} // namespace corvalin::host::platform
