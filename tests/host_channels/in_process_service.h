#pragma once

// A tunnel service started on a thread of the test process instead of a process of its own:
// the same service code over the same start channel, socket and messages, with the tunnel
// library of the test's choice. Elevated starts can be scripted to be declined or to fail.

#include "service/service_starter.h"
#include "tunnel_library.h"
#include "tunnel_service_link.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class InProcessServiceStarter : public corvalin::host::service::ServiceStarter {
public:
    struct Script {
        std::atomic<corvalin::host::platform::ElevatedStartOutcome> elevatedOutcome =
            corvalin::host::platform::ElevatedStartOutcome::Started;
        std::atomic<int> errorCode = 0;
        // What the service tells the window about its rights, per way of starting.
        std::atomic<bool> elevatedRights = true;
        std::atomic<bool> ownRights = false;
        std::atomic<int> elevatedStarts = 0;
        std::atomic<int> ownRightsStarts = 0;
    };

    InProcessServiceStarter(const corvalin::host::TunnelLibrary& library, Script& script)
        : library_(library), script_(script) {}
    // Waits for the services, which end once their windows' connections are closed.
    ~InProcessServiceStarter() override;

    corvalin::host::service::ServiceStartResult
    start(corvalin::host::service::ServiceStartMode mode,
          corvalin::host::service::ServiceConnection::Handlers handlers) override;

private:
    const corvalin::host::TunnelLibrary& library_;
    Script& script_;
    std::mutex mutex_;
    std::vector<std::thread> services_;
};

// A link whose services run in this process over `library`.
std::shared_ptr<corvalin::host::TunnelServiceLink>
makeInProcessServiceLink(const corvalin::host::TunnelLibrary& library,
                         InProcessServiceStarter::Script& script);
