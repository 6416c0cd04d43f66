#pragma once

#include "platform/privilege_backend.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::host::platform {

struct LinuxElevationSettings {
    // The elevation mechanism; the first one that exists and is executable is used.
    std::vector<std::string> promptProgramCandidates = {"/usr/bin/pkexec", "/bin/pkexec"};
    // The program to start elevated; none: this program (/proc/self/exe, resolved here,
    // because the prompt program would resolve it to itself).
    std::optional<std::string> programPath;
    // Who the confirming copy must run as: root, the user the prompt program switches to.
    uid_t confirmingUid = 0;
    // How long the prompt and the copy's start may take in all.
    std::chrono::milliseconds confirmationDeadline{std::chrono::minutes(5)};
};

// Administrator is effective uid 0 or the network-admin capability; the prompt is pkexec,
// which starts this program as root with the invoking user's display and folders.
class LinuxPrivilegeBackend : public PrivilegeBackend {
public:
    explicit LinuxPrivilegeBackend(LinuxElevationSettings settings = {});

    bool hasAdministratorRights() override;
    bool elevationPromptAvailable() override;
    ElevatedStartResult startElevatedCopy() override;

private:
    std::optional<std::string> promptProgram() const;

    LinuxElevationSettings settings_;
};

} // namespace corvalin::host::platform
