#include "vpn_service.h"

#include "debug_log.h"
#include "host_folders.h"
#include "host_test_hooks.h"
#include "platform/user_folders.h"

#include <corvalin/outside_text.h>

#include <iostream>

namespace corvalin::host {
namespace {

// The library is set up once per process, whichever service starts first.
struct LibrarySetup {
    std::mutex lock;
    bool done = false;
};

LibrarySetup& librarySetup() {
    static LibrarySetup setup;
    return setup;
}

} // namespace

TunnelFolders tunnelFoldersOfThisUser() {
    return {hostDataFolderPath(), temporaryFolderPath()};
}

VPNService::VPNService(const TunnelLibrary& library, std::optional<TunnelFolders> folders)
    : library_(library), folders_(std::move(folders)) {}

VPNService::~VPNService() {
    stopTunnel(); // does nothing when no service exists
    statusDispatcher_.drain();
    std::lock_guard guard(lock_);
    callback_.reset();
}

void VPNService::setStatusCallback(StatusCallback callback) {
    std::lock_guard guard(lock_);
    callback_ = callback ? std::make_shared<const StatusCallback>(std::move(callback)) : nullptr;
}

void VPNService::flushStatus() {
    statusDispatcher_.drain();
}

std::string VPNService::currentStatus() const {
    std::lock_guard guard(lock_);
    return status_;
}

bool VPNService::startTunnel(const std::string& configuration) {
    std::lock_guard guard(lock_);
    if (handle_ != 0) {
        logServiceLine("Service already running");
        return false;
    }
    ensureLibrarySetup();
    initDebugLog();
    setStatusAndNotify("STARTING");

    QuillnetOptions options{};
    options.log_callback = &libraryLogSink;
    const int64_t handle = library_.newService(configuration.c_str(), -1, &options);
    if (handle < 0) {
        const auto reason = takeLibraryText(library_, library_.getLastError());
        logServiceLine("Failed to create service: " + reason.value_or("Unknown error"));
        setStatusAndNotify("STOPPED");
        return false;
    }
    handle_ = handle;

    if (const auto error = takeLibraryText(library_, library_.serviceStart(handle_))) {
        logServiceLine("Failed to start service: " + *error);
        takeLibraryText(library_, library_.serviceClose(handle_)); // not logged: the start failed
        handle_ = 0;
        setStatusAndNotify("STOPPED");
        return false;
    }
    logServiceLine("Service started successfully");
    setStatusAndNotify("STARTED");
    return true;
}

bool VPNService::stopTunnel() {
    std::lock_guard guard(lock_);
    if (handle_ == 0)
        return true;
    setStatusAndNotify("STOPPING");
    const auto error = takeLibraryText(library_, library_.serviceClose(handle_));
    handle_ = 0; // invalid after the close, whatever it answered
    if (error) {
        logServiceLine("Error stopping service: " + *error);
        setStatusAndNotify("STOPPED");
        return false;
    }
    logServiceLine("Service stopped");
    setStatusAndNotify("STOPPED");
    return true;
}

void VPNService::setStatusAndNotify(const char* status) {
    status_ = status;
    if (!callback_)
        return;
    statusDispatcher_.post(
        [callback = callback_, text = std::string(status)] { (*callback)(text); });
}

void VPNService::ensureLibrarySetup() {
    LibrarySetup& setup = librarySetup();
    std::lock_guard guard(setup.lock);
    if (setup.done)
        return;
    // The base folder is also the working folder, so the relative rule-set paths the app
    // writes into the configuration ("rules/<file>") resolve inside it.
    const TunnelFolders folders = folders_ ? *folders_ : tunnelFoldersOfThisUser();
    const std::string& baseFolder = folders.base;
    const std::string& temporaryFolder = folders.temporary;
    if (!baseFolder.empty())
        platform::createFolderWithParents(baseFolder);
    if (const auto error =
            takeLibraryText(library_, library_.setup(baseFolder.c_str(), baseFolder.c_str(),
                                                     temporaryFolder.c_str(), 0, 0))) {
        writeDebugLog("Setup failed: " + corvalin::outside::escapeControlCharacters(*error));
    }
    library_.setMemoryLimit(1);
    setup.done = true; // never retried within the process, whatever Setup answered
}

void VPNService::logServiceLine(const std::string& text) {
    // The library's failure texts may quote the configuration: one line, whatever they hold.
    const std::string line = corvalin::outside::escapeControlCharacters(text);
    std::cerr << ("[VPNService] " + line + "\n") << std::flush; // one piece: no interleaving
    writeDebugLog(line); // dropped there when the log has no path
}

namespace test_hooks {

void forgetTunnelLibrarySetup() {
    LibrarySetup& setup = librarySetup();
    std::lock_guard guard(setup.lock);
    setup.done = false;
}

} // namespace test_hooks
} // namespace corvalin::host
