#pragma once

#include "platform/privilege_backend.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace corvalin::host::platform {

struct PrivilegeOptions {
    // Time between answering a successful elevation and ending this process, so the answer
    // reaches the app first.
    std::chrono::milliseconds exitDelay{500};
    // Where the informational lines go; the console by default.
    std::function<void(std::string_view)> writeLine;
    std::function<void(std::string_view)> writeErrorLine;
    // Ends the process at once with the given exit code, without any clean-up.
    std::function<void(int)> terminateProcess;
};

// Administrator rights and elevation: the decisions, independent of the operating system.
// Each check is computed once and its first result holds for the life of this object (the
// process-wide instance lives as long as the process). Safe to use from several threads.
class Privileges {
public:
    explicit Privileges(std::unique_ptr<PrivilegeBackend> backend, PrivilegeOptions options = {});

    bool isRunningAsAdmin();
    // The administrator check's result once it has been computed; none before that, and none
    // while it is being computed. Never blocks, so a thread that must not wait can ask.
    std::optional<bool> knownAdminResult();
    // Whether an elevation prompt is on ("UAC" in the app's words).
    bool isUacEnabled();
    // Starts an elevated copy; true when one runs now, or when none is needed.
    bool relaunchElevated();
    // The flow behind the app's permission request; `reply` gets the answer once. After a
    // successful relaunch this process ends `exitDelay` after the reply.
    void requestElevation(const std::function<void(bool)>& reply);
    // Body of the thread that ends the process after a successful relaunch.
    void exitAfterElevation();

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
