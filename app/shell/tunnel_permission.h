#pragma once

#include <QCoroTask>

namespace corvalin::shell {

// The host's answers about administrator rights that the entry needs. None of them fails:
// each implementation turns null answers and failed calls into its fixed default.
class PermissionHost {
public:
    virtual ~PermissionHost() = default;
    // True when the host (or its tunnel service) runs with administrator rights (default false).
    virtual QCoro::Task<bool> checkKwtPermission() = 0;
    // True when the tunnel service was started with the rights, or none was needed (default
    // false).
    virtual QCoro::Task<bool> requestKwtPermission() = 0;
    // True when the system prompts for elevation (default false).
    virtual QCoro::Task<bool> isUACEnabled() = 0;
};

enum class TunnelPermission {
    Held,           // the host or its tunnel service runs with administrator rights
    MissingAppRuns, // no rights: the request was refused, or granted without a prompt
    GrantedNotHeld, // the prompt granted the request, yet no rights arrived (the service ended)
};

// Settles the tunnel permission: check; when missing, request elevation; when granted, check
// again; when still missing, ask whether the system prompts. One question at a time, each
// after the previous answer. Whatever the outcome, the app runs on: the host never replaces
// this process, it starts a separate tunnel service.
QCoro::Task<TunnelPermission> settleTunnelPermission(PermissionHost& host);

} // namespace corvalin::shell
