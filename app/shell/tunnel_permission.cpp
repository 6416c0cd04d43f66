#include "shell/tunnel_permission.h"

namespace corvalin::shell {

QCoro::Task<TunnelPermission> settleTunnelPermission(PermissionHost& host) {
    const bool held = co_await host.checkKwtPermission();
    if (held)
        co_return TunnelPermission::Held;
    // Declined prompt, failed relaunch or failed call: the app runs without rights.
    const bool granted = co_await host.requestKwtPermission();
    if (!granted)
        co_return TunnelPermission::MissingAppRuns;
    const bool heldNow = co_await host.checkKwtPermission();
    if (heldNow)
        co_return TunnelPermission::Held;
    // Granted yet still without rights: either an elevated copy is starting (it takes over and
    // this process is ended by the host), or the system does not prompt and granted the
    // request without a copy, in which case this process goes on.
    const bool systemPrompts = co_await host.isUACEnabled();
    if (systemPrompts)
        co_return TunnelPermission::ElevatedCopyStarted;
    co_return TunnelPermission::MissingAppRuns;
}

} // namespace corvalin::shell
