#include "shell/app_startup.h"

#include "shell/startup_trace.h"

#include <cstdio>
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
        std::fprintf(stderr, "[AppEntry] storage initialisation failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "[AppEntry] storage initialisation failed\n");
    }
    markStartup(startup_stage::kStorageReady);

    seams.refreshSessionIfStale();
    seams.showAppRoot();
    co_return StartupOutcome::RootShown;
}

} // namespace corvalin::shell
