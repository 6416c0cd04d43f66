#pragma once

#include <QCoroTask>

namespace corvalin::shell {

// The host's answers about administrator rights that the entry needs. None of them fails:
// each implementation turns null answers and failed calls into its fixed default.
class PermissionHost {
public:
    virtual ~PermissionHost() = default;
    // True when the host runs with administrator rights (default false).
    virtual QCoro::Task<bool> checkKwtPermission() = 0;
    // True when an elevated copy was started or no elevation was needed (default false).
    virtual QCoro::Task<bool> requestKwtPermission() = 0;
    // True when the system prompts for elevation (default false: after a failure the app
    // goes on without rights rather than wait for a copy that may not exist).
    virtual QCoro::Task<bool> isUACEnabled() = 0;
};

enum class TunnelPermission {
    Held,                // the host runs with administrator rights
    MissingAppRuns,      // no rights: the request was refused, or granted without a prompt
    ElevatedCopyStarted, // no rights: the host started an elevated copy and ends this one
};

// Settles the tunnel permission before any screen exists: check; when missing, request
// elevation; when granted, check again; when still missing, ask whether the system prompts.
// One question at a time, each after the previous answer.
QCoro::Task<TunnelPermission> settleTunnelPermission(PermissionHost& host);

} // namespace corvalin::shell
