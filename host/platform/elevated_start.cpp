#include "platform/elevated_start.h"

#include "console_lines.h"
#include "platform/elevation_handshake.h"
#include "platform/unix_fd.h"

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvalin::host::platform {

namespace handshake = elevation_handshake;

namespace {

void logElevation(const std::string& text) {
    writeConsoleErrorLine("[elevation] " + text);
}

struct HandshakeArguments {
    std::string socketPath;
    std::string token;
    std::vector<std::pair<std::string, std::string>> environment;
};

// Takes the handshake arguments out of argv, keeping the others in order.
HandshakeArguments extractHandshakeArguments(int& argc, char** argv) {
    HandshakeArguments found;
    int kept = argc > 0 ? 1 : 0;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.starts_with(handshake::kSocketArgument)) {
            found.socketPath = argument.substr(handshake::kSocketArgument.size());
        } else if (argument.starts_with(handshake::kTokenArgument)) {
            found.token = argument.substr(handshake::kTokenArgument.size());
        } else if (argument.starts_with(handshake::kInvokerEnvArgument)) {
            const std::string_view assignment =
                argument.substr(handshake::kInvokerEnvArgument.size());
            const size_t equals = assignment.find('=');
            if (equals != std::string_view::npos &&
                handshake::isInvokerEnvironmentName(assignment.substr(0, equals)))
                found.environment.emplace_back(assignment.substr(0, equals),
                                               assignment.substr(equals + 1));
        } else {
            argv[kept++] = argv[index];
        }
    }
    if (argc > 0) {
        argc = kept;
        argv[argc] = nullptr;
    }
    return found;
}

// File access as the invoking user: root keeps its effective uid (and so the network
// rights), while files are opened and created with the user's identity. Threads started
// later inherit it.
void adoptInvokerFileIdentity(uid_t uid, gid_t gid) {
    if (::geteuid() != 0 || uid == 0)
        return;
    ::setfsgid(gid);
    ::setfsuid(uid);
    if (static_cast<uid_t>(::setfsuid(uid)) != uid)
        logElevation("Could not take over the invoking user's file identity");
}

bool receiveAcknowledgement(int connection, std::chrono::milliseconds wait) {
    const std::string_view expected = handshake::kAcknowledgement;
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (received.size() < expected.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{connection, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char chunk[64];
        const ssize_t got =
            ::read(connection, chunk, std::min(sizeof chunk, expected.size() - received.size()));
        if (got <= 0)
            return false;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    return received == expected;
}

} // namespace

ElevatedStart acceptElevatedStart(int& argc, char** argv,
                                  std::chrono::milliseconds acknowledgementWait) {
    const HandshakeArguments arguments = extractHandshakeArguments(argc, argv);
    if (arguments.socketPath.empty())
        return ElevatedStart::Normal;

    for (const auto& [name, value] : arguments.environment)
        ::setenv(name.c_str(), value.c_str(), 1);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (arguments.socketPath.size() >= sizeof(address.sun_path) || !connection.valid()) {
        logElevation("Cannot confirm the elevated start");
        return ElevatedStart::Unconfirmed;
    }
    std::memcpy(address.sun_path, arguments.socketPath.c_str(), arguments.socketPath.size() + 1);
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
        0) {
        logElevation("Cannot reach the process that asked for elevation");
        return ElevatedStart::Unconfirmed;
    }

    // The listener's credentials are those of the invoking user.
    ucred invoker{};
    socklen_t size = sizeof(invoker);
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &invoker, &size) == 0)
        adoptInvokerFileIdentity(invoker.uid, invoker.gid);

    const std::string confirmation =
        std::string(handshake::kConfirmationPrefix) + arguments.token + "\n";
    if (::send(connection.get(), confirmation.data(), confirmation.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(confirmation.size())) {
        logElevation("Cannot confirm the elevated start");
        return ElevatedStart::Unconfirmed;
    }
    if (!receiveAcknowledgement(connection.get(), acknowledgementWait)) {
        logElevation("The process that asked for elevation did not take the start");
        return ElevatedStart::Unconfirmed;
    }
    return ElevatedStart::Confirmed;
}

} // namespace corvalin::host::platform
