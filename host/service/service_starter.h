#pragma once

#include "platform/privilege_backend.h"
#include "service/service_connection.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::host::service {

enum class ServiceStartMode {
    Elevated,  // through the elevation prompt (pkexec): the service runs as root
    OwnRights, // directly, with the window's own rights (it holds them, or no prompt exists)
};

struct ServiceStartResult {
    platform::ElevatedStartOutcome outcome = platform::ElevatedStartOutcome::Failed;
    int errorCode = 0;
    std::unique_ptr<ServiceConnection> connection; // set exactly when the outcome is Started
};

// Brings a tunnel service up and answers the connection to it. Safe to call from any thread;
// the caller makes sure one start runs at a time.
class ServiceStarter {
public:
    virtual ~ServiceStarter() = default;
    virtual ServiceStartResult start(ServiceStartMode mode,
                                     ServiceConnection::Handlers handlers) = 0;
};

struct ServiceProcessSettings {
    // The elevation prompt's program (see platform::elevationPromptProgram).
    std::vector<std::string> promptProgramCandidates;
    // The program to start in its service mode; none: this program (/proc/self/exe, resolved
    // here, because the prompt program would resolve it to itself).
    std::optional<std::string> programPath;
    // Who the elevated service runs as: root, whom pkexec runs it as.
    uid_t elevatedUid = 0;
    // How long the prompt and the service's start may take in all; without a prompt.
    std::chrono::milliseconds promptDeadline{std::chrono::minutes(5)};
    std::chrono::milliseconds startDeadline{std::chrono::seconds(30)};
};

ServiceProcessSettings defaultServiceProcessSettings();

// Starts this program in its service mode as a process of its own: through the prompt program
// ("pkexec <program> --tunnel-service") or directly, with the start channel as its standard
// input, no other descriptor of this process, and (directly) this process's environment
// without a stale PKEXEC_UID.
class ProcessServiceStarter : public ServiceStarter {
public:
    explicit ProcessServiceStarter(
        ServiceProcessSettings settings = defaultServiceProcessSettings());
    ServiceStartResult start(ServiceStartMode mode, ServiceConnection::Handlers handlers) override;

private:
    ServiceProcessSettings settings_;
};

} // namespace corvalin::host::service
