#include "shell/tunnel_permission.h"

namespace corvalin::shell {

QCoro::Task<TunnelPermission> settleTunnelPermission(PermissionHost& host) {
    const bool held = co_await host.checkKwtPermission();
    if (held)
        co_return TunnelPermission::Held;
    // Declined prompt, failed start or failed call: the app runs without rights.
    const bool granted = co_await host.requestKwtPermission();
    if (!granted)
        co_return TunnelPermission::MissingAppRuns;
    const bool heldNow = co_await host.checkKwtPermission();
    if (heldNow)
        co_return TunnelPermission::Held;
    // Granted yet still without rights: either the system does not prompt and granted the
    // request without any rights to give, or the service the prompt started has ended since.
    const bool systemPrompts = co_await host.isUACEnabled();
    co_return systemPrompts ? TunnelPermission::GrantedNotHeld : TunnelPermission::MissingAppRuns;
}

} // namespace corvalin::shell
