#pragma once

#include "shell/tunnel_permission.h"

#include <QCoroTask>

#include <functional>
#include <memory>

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
    // Hears how the tunnel permission settled, whenever that is (after the root, when the
    // request waits for the user at a prompt).
    std::function<void(TunnelPermission)> permissionSettled = [](TunnelPermission) {};
};

// The entry's order once the trace runs and the engine bindings are set: the tunnel
// permission's questions go out first and settle in the background (a prompt for the request
// must not hold back the first frame; the landing shows meanwhile), then storage, "storage
// ready", the session refresh without waiting, and the app root. `permissions` stays alive
// until its questions are answered.
QCoro::Task<> runStartupOrder(std::shared_ptr<PermissionHost> permissions, StartupSeams seams);

} // namespace corvalin::shell
