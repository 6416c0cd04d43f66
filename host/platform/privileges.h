#pragma once

#include "platform/privilege_backend.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace corvalin::host::platform {

struct PrivilegeOptions {
    // Where the informational lines go; the console by default.
    std::function<void(std::string_view)> writeLine;
    std::function<void(std::string_view)> writeErrorLine;
};

// Administrator rights and elevation: the decisions, independent of the operating system.
// Each check of this process is computed once and its first result holds for the life of this
// object (the process-wide instance lives as long as the process). Safe to use from several
// threads.
//
// Elevation never restarts this program: the window keeps the user's rights and the request
// starts the tunnel service with raised rights instead (service/tunnel_service.h).
class Privileges {
public:
    explicit Privileges(std::unique_ptr<PrivilegeBackend> backend, PrivilegeOptions options = {});

    // This process has administrator rights.
    bool isRunningAsAdmin();
    // The administrator check's result once it has been computed; none before that, and none
    // while it is being computed. Never blocks, so a thread that must not wait can ask.
    std::optional<bool> knownAdminResult();
    // Whether an elevation prompt is on ("UAC" in the app's words).
    bool isUacEnabled();
    // Starts the tunnel service through the prompt; true when it runs now, or when neither
    // this process nor the service needs it.
    bool startElevatedService(ElevatedServiceControl& service);
    // The flow behind the app's permission request: true when this process holds the rights,
    // when the service runs with them, when no prompt exists (the request is granted without
    // one), or once the prompt started the service; false when it was refused or failed.
    bool requestElevation(ElevatedServiceControl& service);

private:
    struct CachedCheck {
        std::mutex mutex;
        std::optional<bool> result;
    };
    bool cached(CachedCheck& check, const std::function<bool()>& compute);
    static std::optional<bool> known(CachedCheck& check);

    std::unique_ptr<PrivilegeBackend> backend_;
    PrivilegeOptions options_;
    CachedCheck adminCheck_;
    CachedCheck uacCheck_;
};

// The process-wide instance over this platform's backend. Never destroyed, so detached
// workers may use it until the process ends.
Privileges& processPrivileges();

} // namespace corvalin::host::platform
