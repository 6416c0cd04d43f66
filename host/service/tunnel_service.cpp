#include "service/tunnel_service.h"

#include "console_lines.h"
#include "debug_log.h"
#include "service/service_listener.h"
#include "service/service_messages.h"
#include "service/service_session.h"
#include "service/service_wire.h"
#include "shutdown_watchdog.h"
#include "window_rules.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvalin::host::service {
namespace {

void logService(const std::string& text) {
    writeConsoleErrorLine("[TunnelService] " + text);
}

std::chrono::steady_clock::time_point after(std::chrono::milliseconds wait) {
    return std::chrono::steady_clock::now() + wait;
}

// File work as the starting user: the service keeps root's effective uid (and with it the
// network rights) while every file it opens or creates is checked and owned as that user's
// (the kernel drops root's file capabilities with the file identity), so a path in the
// user's folders can reach nothing the user could not. Threads started later inherit it.
bool adoptFileIdentityOf(uid_t uid) {
    if (::geteuid() != 0 || uid == 0)
        return true;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    // The user's groups instead of root's, so no group right of root's lets a file through.
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    if (::setgroups(groups.size(), groups.data()) != 0)
        return false;
    ::setfsgid(found->pw_gid);
    ::setfsuid(uid);
    // setfsuid answers the previous value; asking again shows whether the change held.
    return static_cast<uid_t>(::setfsuid(uid)) == uid &&
           static_cast<gid_t>(::setfsgid(found->pw_gid)) == found->pw_gid;
}

} // namespace

int runTunnelService(platform::UniqueFd startChannel, const ServiceOptions& options) {
    const ReceivedFrame frame =
        readFrame(startChannel.get(), kMaxStartMessageBytes, after(options.startMessageWait));
    const std::optional<StartMessage> start =
        frame.message ? parseStartMessage(*frame.message) : std::nullopt;
    if (!start) {
        logService("Refused the start: " + (frame.error != FrameError::None
                                                ? describeFrameError(frame.error)
                                                : std::string("a malformed start message")));
        return kServiceStartRefused;
    }
    if (options.ownProcess && !adoptFileIdentityOf(options.startingUid)) {
        logService("Refused the start: cannot take the file identity of user " +
                   std::to_string(options.startingUid));
        return kServiceStartRefused;
    }
    std::string failure;
    std::optional<ServiceListener> listener =
        ServiceListener::open(start->socketFolder, options.startingUid, failure);
    if (!listener) {
        logService("Refused the start: " + failure);
        return kServiceStartRefused;
    }
    if (!writeFrame(startChannel.get(), encodeListening(), kMaxStartMessageBytes)) {
        logService("The window's side is gone before it connected");
        return kServiceStartRefused;
    }
    platform::UniqueFd connection = listener->acceptWindow(
        options.startingUid, start->token, startChannel.get(), after(options.connectWait));
    listener.reset();
    startChannel.reset();
    if (!connection.valid()) {
        logService("No window connected");
        return kServiceStartRefused;
    }
    if (!writeFrame(connection.get(), encodeWelcome(options.hasRights()),
                    kMaxServiceMessageBytes)) {
        logService("The window's side is gone before it was welcomed");
        return kServiceStartRefused;
    }

    ServiceSession session(std::move(connection), *options.library,
                           TunnelFolders{start->baseFolder, start->temporaryFolder});
    if (options.ownProcess) {
        forwardDebugLog(
            [outlet = session.outlet()](std::string_view text) { outlet->send(encodeLog(text)); });
    }
    session.run(options.onWindowGone);
    if (options.ownProcess)
        forwardDebugLog({}); // nothing is written anywhere any more
    return 0;
}

int runTunnelServiceProgram() {
    std::signal(SIGPIPE, SIG_IGN);
    ::umask(077);
    ServiceOptions options;
    options.startingUid = startingUserOfThisProcess();
    options.ownProcess = true;
    options.onWindowGone = [] {
        startShutdownWatchdog(kShutdownWatchdogDelay, terminateProcessNow);
    };
    return runTunnelService(platform::UniqueFd(STDIN_FILENO), options);
}

uid_t startingUserOfThisProcess() {
    const uid_t real = ::getuid();
    const char* invoker = std::getenv("PKEXEC_UID");
    // Only root's word counts: anybody else is the user who started the service.
    if (real != 0 || !invoker || *invoker < '0' || *invoker > '9')
        return real;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(invoker, &end, 10);
    if (*end != '\0' || value >= static_cast<unsigned long long>(static_cast<uid_t>(-1)))
        return real;
    return static_cast<uid_t>(value);
}

bool asksForServiceMode(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == kServiceModeArgument;
}

} // namespace corvalin::host::service
