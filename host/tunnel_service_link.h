#pragma once

#include "platform/privilege_backend.h"
#include "service/service_connection.h"
#include "service/service_starter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace corvalin::host {

// The window's one way to its tunnel service: at most one connection at a time, started
// through the elevation prompt (the permission request) or with the window's own rights (a
// start when the window holds the rights, or no prompt exists). Status changes of whichever
// service runs reach one callback, in order; the service's log texts go to the debug log.
// Safe to use from several threads.
class TunnelServiceLink : public platform::ElevatedServiceControl {
public:
    using StatusCallback = std::function<void(const std::string& status)>;

    explicit TunnelServiceLink(std::unique_ptr<service::ServiceStarter> starter);
    // Closes the connection: the service stops its tunnel and ends.
    ~TunnelServiceLink() override;
    TunnelServiceLink(const TunnelServiceLink&) = delete;
    TunnelServiceLink& operator=(const TunnelServiceLink&) = delete;

    // Once, before the first service starts. Runs on the connection's reading thread.
    void setStatusCallback(StatusCallback callback);

    // True when a service is connected, or one could be started with the window's own rights
    // (`ownRightsAllowed`); false when only the prompt could start one.
    bool ensureService(bool ownRightsAllowed);

    // The tunnel in the service: a start without a service fails, a stop without one
    // succeeds (nothing runs), and the status without one is "STOPPED". A start or stop waits
    // for one under way, as the service does them one at a time.
    bool startTunnel(const std::string& configuration);
    bool stopTunnel();
    std::string currentStatus() const;

    bool serviceHasRights() override;
    platform::ElevatedStartResult startElevatedService() override;

    // Ends the connection, if any.
    void close();

private:
    std::shared_ptr<service::ServiceConnection> connected() const;
    platform::ElevatedStartResult startService(service::ServiceStartMode mode);

    std::unique_ptr<service::ServiceStarter> starter_;
    std::shared_ptr<const StatusCallback> callback_;
    std::mutex startMutex_; // one start at a time; taken before mutex_
    mutable std::mutex mutex_;
    std::shared_ptr<service::ServiceConnection> connection_;
};

// The link the program uses: services started as processes of their own.
std::shared_ptr<TunnelServiceLink> makeProcessTunnelServiceLink();

} // namespace corvalin::host
