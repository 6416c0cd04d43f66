#pragma once

// VPNService: the host's only user of the tunnel library.
//
// Thread rules
// - startTunnel, stopTunnel and currentStatus may be called from any thread. One service lock
//   is held for the whole of every start and every stop and while the status is read, so a
//   status read or a stop that arrives during a start waits until the start has finished
//   (currentStatus therefore only ever answers "STOPPED" or "STARTED"), and a start waits for
//   a stop in progress. Starts can take long: call them from a worker thread.
// - Every status change ("STARTING", "STARTED", "STOPPING", "STOPPED") goes to the status
//   callback on the service's own dispatch thread: in the order made, one at a time, never
//   while the service lock is held, and without the changing thread waiting for it. The
//   callback may call currentStatus, startTunnel and stopTunnel, but must not destroy the
//   VPNService.
// - Install the callback with setStatusCallback once, before the first start.
// - Destruction stops a running service, then delivers the status changes still queued (the
//   callback may run during the destructor), then drops the callback: keep what the callback
//   uses alive until the VPNService is gone.
// - Lock order: service lock, then the library set-up lock, then the debug-log lock. The
//   library's log callback may run on any of its threads, also inside a start or stop; it
//   takes only the debug-log lock.

#include "ordered_dispatcher.h"
#include "tunnel_library.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvalin::host {

// The folders handed to the library's set-up: its base folder (also its working folder, so
// the relative rule-set paths the app writes resolve inside it) and its temporary folder.
struct TunnelFolders {
    std::string base;
    std::string temporary;
};

// This process's user's folders: the host data folder and the temporary folder.
TunnelFolders tunnelFoldersOfThisUser();

class VPNService {
public:
    using StatusCallback = std::function<void(const std::string& status)>;

    // Without `folders`, the library gets this process's user's folders (worked out at the
    // first start); the tunnel service passes the window's user's folders instead.
    explicit VPNService(const TunnelLibrary& library = linkedTunnelLibrary(),
                        std::optional<TunnelFolders> folders = std::nullopt);
    ~VPNService();
    VPNService(const VPNService&) = delete;
    VPNService& operator=(const VPNService&) = delete;

    // Creates and starts a service from the configuration text, which reaches the library
    // unread. True when the tunnel runs; false when one already runs or the library refused.
    bool startTunnel(const std::string& configuration);

    // Closes the service. True when none is left running without error (also when none ran).
    bool stopTunnel();

    // "STOPPED" or "STARTED" (waits while a start or stop is in progress).
    std::string currentStatus() const;

    void setStatusCallback(StatusCallback callback);

    // Returns once every status change made so far has been handed to the callback, so what
    // the caller sends next goes after them. Not from inside the callback.
    void flushStatus();

private:
    void setStatusAndNotify(const char* status);
    void ensureLibrarySetup();
    static void logServiceLine(const std::string& text);

    const TunnelLibrary library_;
    const std::optional<TunnelFolders> folders_;
    int64_t handle_ = 0; // 0: no service exists
    mutable std::mutex lock_;
    std::string status_ = "STOPPED";
    std::shared_ptr<const StatusCallback> callback_;
    OrderedDispatcher statusDispatcher_;
};

} // namespace corvalin::host
