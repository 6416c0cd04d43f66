#include "platform/linux_privilege_backend.h"

#include "platform/privileges.h"
#include "platform/process_rights.h"

#include <unistd.h>

#include <cstdlib>

namespace corvalin::host::platform {

std::optional<std::string> elevationPromptProgram(const std::vector<std::string>& candidates) {
    const char* chosen = std::getenv("CORVALIN_ELEVATION_PROGRAM");
    if (chosen && chosen[0] == '/' && ::access(chosen, X_OK) == 0)
        return std::string(chosen);
    for (const std::string& candidate : candidates)
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    return std::nullopt;
}

LinuxPrivilegeBackend::LinuxPrivilegeBackend(LinuxElevationSettings settings)
    : settings_(std::move(settings)) {}

bool LinuxPrivilegeBackend::hasAdministratorRights() {
    return processHasAdministratorRights();
}

bool LinuxPrivilegeBackend::elevationPromptAvailable() {
    return elevationPromptProgram(settings_.promptProgramCandidates).has_value();
}

Privileges& processPrivileges() {
    static Privileges* const instance = new Privileges(std::make_unique<LinuxPrivilegeBackend>());
    return *instance;
}

} // namespace corvalin::host::platform
