#include "service/service_starter.h"

#include "console_lines.h"
#include "platform/linux_privilege_backend.h"
#include "service/service_messages.h"
#include "service/service_rendezvous.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvalin::host::service {
namespace {

using platform::ElevatedStartOutcome;

// pkexec's exit codes for a dismissed prompt and for a refused authorisation.
constexpr int kPromptDismissed = 126;
constexpr int kPromptRefused = 127;

void logStart(const std::string& text) {
    writeConsoleErrorLine("[TunnelService] " + text);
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

// This process's environment without PKEXEC_UID: a window that pkexec started must not make
// its own service take the invoking user for the one who started it.
std::vector<char*> childEnvironment() {
    std::vector<char*> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "PKEXEC_UID=", 11) != 0)
            environment.push_back(*entry);
    environment.push_back(nullptr);
    return environment;
}

// The child gets the start channel as its standard input and keeps standard output and error;
// every other descriptor is closed in it.
std::optional<pid_t> spawnService(const std::vector<std::string>& arguments, int startChannel,
                                  int& error) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, startChannel, STDIN_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> environment = childEnvironment();
    pid_t child = 0;
    error = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::nullopt;
    return child;
}

// The service outlives this call: a thread of its own waits for its end so it never lingers
// as a zombie.
void reapInBackground(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

ServiceStartResult outcomeOfEndedStart(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == kPromptDismissed || code == kPromptRefused)
            return {ElevatedStartOutcome::Declined, code, nullptr};
        return {ElevatedStartOutcome::Failed, code, nullptr};
    }
    return {ElevatedStartOutcome::Failed, 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0),
            nullptr};
}

} // namespace

ServiceProcessSettings defaultServiceProcessSettings() {
    ServiceProcessSettings settings;
    settings.promptProgramCandidates = platform::LinuxElevationSettings{}.promptProgramCandidates;
    return settings;
}

ProcessServiceStarter::ProcessServiceStarter(ServiceProcessSettings settings)
    : settings_(std::move(settings)) {}

ServiceStartResult ProcessServiceStarter::start(ServiceStartMode mode,
                                                ServiceConnection::Handlers handlers) {
    const bool elevated = mode == ServiceStartMode::Elevated;
    const std::optional<std::string> program =
        settings_.programPath ? settings_.programPath : ownProgramPath();
    if (!program)
        return {ElevatedStartOutcome::NoProgramPath, 0, nullptr};
    std::vector<std::string> arguments = {*program, std::string(kServiceModeArgument)};
    if (elevated) {
        const std::optional<std::string> prompt =
            platform::elevationPromptProgram(settings_.promptProgramCandidates);
        if (!prompt)
            return {ElevatedStartOutcome::Failed, ENOENT, nullptr};
        arguments.insert(arguments.begin(), *prompt);
    }

    std::string failure;
    std::optional<ServiceRendezvous> rendezvous = ServiceRendezvous::open(failure);
    if (!rendezvous) {
        const int error = errno;
        logStart("Cannot prepare the service's start: " + failure);
        return {ElevatedStartOutcome::Failed, error, nullptr};
    }
    int spawnError = 0;
    std::optional<pid_t> child;
    {
        const platform::UniqueFd serviceEnd = rendezvous->takeServiceEnd();
        child = spawnService(arguments, serviceEnd.get(), spawnError);
    }
    if (!child)
        return {ElevatedStartOutcome::Failed, spawnError, nullptr};
    rendezvous->sendStartMessage(tunnelFoldersOfThisUser());

    int status = 0;
    bool ended = false;
    const auto starterEnded = [&] {
        ended = ended || ::waitpid(*child, &status, WNOHANG) == *child;
        return ended;
    };
    const auto deadline = std::chrono::steady_clock::now() +
                          (elevated ? settings_.promptDeadline : settings_.startDeadline);
    switch (rendezvous->waitUntilListening(starterEnded, deadline)) {
    case ServiceRendezvous::Wait::Listening:
        break;
    case ServiceRendezvous::Wait::ServiceEnded:
        if (!ended)
            while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
            }
        return outcomeOfEndedStart(status);
    case ServiceRendezvous::Wait::TimedOut:
        logStart("The tunnel service did not start in time");
        // A service already running as root is beyond this kill; it ends itself when the start
        // channel closes with the rendezvous.
        ::kill(*child, SIGTERM);
        reapInBackground(*child);
        return {ElevatedStartOutcome::Failed, ETIMEDOUT, nullptr};
    }
    const uid_t serviceUid = elevated ? settings_.elevatedUid : ::geteuid();
    std::unique_ptr<ServiceConnection> connection =
        rendezvous->connect(serviceUid, std::move(handlers), failure);
    reapInBackground(*child);
    if (!connection) {
        logStart("Cannot reach the tunnel service: " + failure);
        return {ElevatedStartOutcome::Failed, EPROTO, nullptr};
    }
    return {ElevatedStartOutcome::Started, 0, std::move(connection)};
}

} // namespace corvalin::host::service
