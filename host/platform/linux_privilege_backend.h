#pragma once

#include "platform/privilege_backend.h"

#include <optional>
#include <string>
#include <vector>

namespace corvalin::host::platform {

struct LinuxElevationSettings {
    // The elevation prompt; the first one that exists and is executable is used.
    std::vector<std::string> promptProgramCandidates = {"/usr/bin/pkexec", "/bin/pkexec"};
};

// The elevation prompt's program: the absolute path in CORVALIN_ELEVATION_PROGRAM when that
// names an executable (another pkexec-like tool; the tests' stand-in), else the first
// executable candidate; none when there is no prompt.
std::optional<std::string> elevationPromptProgram(const std::vector<std::string>& candidates);

// Administrator is effective uid 0 or the network-admin capability; the prompt is pkexec,
// which starts the tunnel service as root (service/service_starter.h).
class LinuxPrivilegeBackend : public PrivilegeBackend {
public:
    explicit LinuxPrivilegeBackend(LinuxElevationSettings settings = {});

    bool hasAdministratorRights() override;
    bool elevationPromptAvailable() override;

private:
    LinuxElevationSettings settings_;
};

} // namespace corvalin::host::platform
