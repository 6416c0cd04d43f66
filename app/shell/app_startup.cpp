#include "shell/app_startup.h"
#include "platform/logging.h"

#include "shell/startup_trace.h"

#include <exception>

namespace corvalin::shell {

QCoro::Task<StartupOutcome> runStartupOrder(PermissionHost& permissions, StartupSeams seams) {
    const TunnelPermission permission = co_await settleTunnelPermission(permissions);
    if (permission == TunnelPermission::ElevatedCopyStarted) {
        co_return StartupOutcome::EndedForElevatedCopy;
    }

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
    co_return StartupOutcome::RootShown;
}

} // namespace corvalin::shell
