#include "shell/app_startup.h"
#include "platform/coroutines.h"
#include "platform/logging.h"

#include "shell/startup_trace.h"

#include <exception>

namespace corvalin::shell {
namespace {

QCoro::Task<> settleInBackground(std::shared_ptr<PermissionHost> permissions,
                                 std::function<void(TunnelPermission)> settled) {
    const TunnelPermission permission = co_await settleTunnelPermission(*permissions);
    if (permission == TunnelPermission::GrantedNotHeld)
        platform::log::warn(platform::log::appEntry(),
                            "the tunnel permission was granted, but no rights arrived");
    settled(permission);
}

} // namespace

QCoro::Task<> runStartupOrder(std::shared_ptr<PermissionHost> permissions, StartupSeams seams) {
    platform::launch(nullptr, settleInBackground(std::move(permissions), seams.permissionSettled));

    // Storage reads absorb their own failures; anything that still escapes must not leave the
    // user with a window that never appears, so the app starts with what it has.
    try {
        co_await seams.initStorage();
    } catch (const std::exception& error) {
        platform::log::warn(platform::log::appEntry(),
                            "storage initialisation failed: ", error.what());
    } catch (...) {
        platform::log::warn(platform::log::appEntry(), "storage initialisation failed");
    }
    markStartup(startup_stage::kStorageReady);

    seams.refreshSessionIfStale();
    seams.showAppRoot();
}

} // namespace corvalin::shell
