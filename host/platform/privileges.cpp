#include "platform/privileges.h"

#include "console_lines.h"

#include <string>

namespace corvalin::host::platform {
namespace {

PrivilegeOptions withDefaults(PrivilegeOptions options) {
    if (!options.writeLine)
        options.writeLine = writeConsoleLine;
    if (!options.writeErrorLine)
        options.writeErrorLine = writeConsoleErrorLine;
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

bool Privileges::startElevatedService(ElevatedServiceControl& service) {
    // The admin-check lock is held only while the cached answer is read, never across the prompt.
    if (isRunningAsAdmin() || service.serviceHasRights())
        return true;

    const ElevatedStartResult result = service.startElevatedService();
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

bool Privileges::requestElevation(ElevatedServiceControl& service) {
    if (isRunningAsAdmin()) {
        options_.writeLine("Already running as administrator");
        return true;
    }
    if (service.serviceHasRights()) {
        options_.writeLine("Tunnel service already running with administrator rights");
        return true;
    }
    if (!isUacEnabled()) {
        options_.writeLine("UAC is disabled, assuming permission granted");
        return true;
    }
    options_.writeLine("Requesting elevation via UAC...");
    if (!startElevatedService(service)) {
        options_.writeLine("Elevation request failed or was cancelled");
        return false;
    }
    options_.writeLine("Elevated tunnel service started, this process keeps running");
    return true;
}

} // namespace corvalin::host::platform
