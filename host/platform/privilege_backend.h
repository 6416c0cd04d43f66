#pragma once

namespace corvalin::host::platform {

// How an attempt to start an elevated copy of the program ended.
enum class ElevatedStartOutcome {
    Started,       // the elevated copy runs and confirmed its start
    Declined,      // the user refused or cancelled the prompt
    NoProgramPath, // the program's own path could not be determined
    Failed,        // anything else; `errorCode` tells which
};

struct ElevatedStartResult {
    ElevatedStartOutcome outcome = ElevatedStartOutcome::Failed;
    int errorCode = 0;
};

// What the privilege decisions need of the operating system. Implementations answer afresh
// on every call; caching and the console lines belong to the caller.
class PrivilegeBackend {
public:
    virtual ~PrivilegeBackend() = default;

    // The process may configure the network (the tunnel needs this).
    virtual bool hasAdministratorRights() = 0;
    // An elevation prompt exists that can grant those rights.
    virtual bool elevationPromptAvailable() = 0;
    // Shows the prompt and starts an elevated copy of this program; returns once the copy
    // confirmed its start or the attempt failed.
    virtual ElevatedStartResult startElevatedCopy() = 0;
};

} // namespace corvalin::host::platform
