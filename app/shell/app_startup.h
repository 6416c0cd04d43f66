#pragma once

#include "shell/tunnel_permission.h"

#include <QCoroTask>

#include <functional>

namespace corvalin::shell {

// The steps of the start-up that belong to later layers. Each has a default that does
// nothing, so the entry runs before those layers exist.
struct StartupSeams {
    // The api service's storage initialisation (preferences, endpoint set-up, sign-in hook,
    // session, devices, bonus status). Absorbs the failures of its own reads.
    std::function<QCoro::Task<>()> initStorage = []() -> QCoro::Task<> { co_return; };
    // Starts the start-up sequence (endpoint, bootstrap batch, session check) in the
    // background; the entry does not wait for it.
    std::function<void()> refreshSessionIfStale = [] {};
    // Builds the app root and hands it to the engine as the root of the UI tree.
    std::function<void()> showAppRoot = [] {};
};

enum class StartupOutcome {
    RootShown,            // the app root was handed over
    EndedForElevatedCopy, // the host started an elevated copy; this process shows nothing
};

// The entry's order once the trace runs and the engine bindings are set: settle the tunnel
// permission, initialise storage, mark "storage ready", start the session refresh without
// waiting, show the app root. Ends early, with no root, when an elevated copy took over.
QCoro::Task<StartupOutcome> runStartupOrder(PermissionHost& permissions, StartupSeams seams);

} // namespace corvalin::shell
