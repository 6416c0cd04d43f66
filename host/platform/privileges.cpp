#include "platform/privileges.h"

#include "console_lines.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace corvalin::host::platform {
namespace {

void terminateNow(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void endProcessAfter(std::chrono::milliseconds delay, const std::function<void(int)>& terminate) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + delay);
    terminate(0);
}

PrivilegeOptions withDefaults(PrivilegeOptions options) {
    if (!options.writeLine)
        options.writeLine = writeConsoleLine;
    if (!options.writeErrorLine)
        options.writeErrorLine = writeConsoleErrorLine;
    if (!options.terminateProcess)
        options.terminateProcess = terminateNow;
    return options;
}

} // namespace

Privileges::Privileges(std::unique_ptr<PrivilegeBackend> backend, PrivilegeOptions options)
    : backend_(std::move(backend)), options_(withDefaults(std::move(options))) {}

bool Privileges::cached(CachedCheck& check, const std::function<bool()>& compute) {
    std::lock_guard lock(check.mutex);
    if (!check.result)
        check.result = compute();
    return *check.result;
}

std::optional<bool> Privileges::known(CachedCheck& check) {
    std::unique_lock lock(check.mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt; // being computed
    return check.result;
}

std::optional<bool> Privileges::knownAdminResult() {
    return known(adminCheck_);
}

bool Privileges::isRunningAsAdmin() {
    return cached(adminCheck_, [this] { return backend_->hasAdministratorRights(); });
}

bool Privileges::isUacEnabled() {
    return cached(uacCheck_, [this] { return backend_->elevationPromptAvailable(); });
}

bool Privileges::relaunchElevated() {
    // The admin-check lock is held only while the cached answer is read, never across the prompt.
    if (isRunningAsAdmin())
        return true;

    const ElevatedStartResult result = backend_->startElevatedCopy();
    switch (result.outcome) {
    case ElevatedStartOutcome::Started:
        return true;
    case ElevatedStartOutcome::Declined:
        options_.writeLine("User cancelled elevation request");
        return false;
    case ElevatedStartOutcome::NoProgramPath:
        options_.writeErrorLine("Failed to get executable path");
        return false;
    case ElevatedStartOutcome::Failed:
        break;
    }
    options_.writeErrorLine("ShellExecuteEx failed with error: " +
                            std::to_string(result.errorCode));
    return false;
}

void Privileges::requestElevation(const std::function<void(bool)>& reply) {
    if (isRunningAsAdmin()) {
        options_.writeLine("Already running as administrator");
        reply(true);
        return;
    }
    if (!isUacEnabled()) {
        options_.writeLine("UAC is disabled, assuming permission granted");
        reply(true);
        return;
    }
    options_.writeLine("Requesting elevation via UAC...");
    if (!relaunchElevated()) {
        options_.writeLine("Elevation request failed or was cancelled");
        reply(false);
        return;
    }
    options_.writeLine("Elevated process started, current process will exit");
    // Copied before the reply: whoever waits for it may release this object at once.
    auto delay = options_.exitDelay;
    auto terminate = options_.terminateProcess;
    reply(true);
    std::thread(endProcessAfter, delay, std::move(terminate)).detach();
}

void Privileges::exitAfterElevation() {
    endProcessAfter(options_.exitDelay, options_.terminateProcess);
}

} // namespace corvalin::host::platform
