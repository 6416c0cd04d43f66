#pragma once

namespace corvalin::host::platform {

// How an attempt to start the tunnel service through the elevation prompt ended.
enum class ElevatedStartOutcome {
    Started,       // the service runs with raised rights and the window is connected to it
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

    // This process may configure the network (the tunnel needs this).
    virtual bool hasAdministratorRights() = 0;
    // An elevation prompt exists that can grant those rights.
    virtual bool elevationPromptAvailable() = 0;
};

// What the permission request needs of the tunnel service: whether one runs with the rights,
// and a start of one through the elevation prompt.
class ElevatedServiceControl {
public:
    virtual ~ElevatedServiceControl() = default;
    virtual bool serviceHasRights() = 0;
    // Shows the prompt and starts the service; returns once the window is connected to it or
    // the attempt failed.
    virtual ElevatedStartResult startElevatedService() = 0;
};

} // namespace corvalin::host::platform
