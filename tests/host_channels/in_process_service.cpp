#include "in_process_service.h"

#include "service/service_rendezvous.h"
#include "service/tunnel_service.h"

#include <unistd.h>

using corvalin::host::platform::ElevatedStartOutcome;
using corvalin::host::service::ServiceRendezvous;
using corvalin::host::service::ServiceStartMode;
using corvalin::host::service::ServiceStartResult;

InProcessServiceStarter::~InProcessServiceStarter() {
    for (std::thread& service : services_)
        service.join();
}

ServiceStartResult
InProcessServiceStarter::start(ServiceStartMode mode,
                               corvalin::host::service::ServiceConnection::Handlers handlers) {
    const bool elevated = mode == ServiceStartMode::Elevated;
    ++(elevated ? script_.elevatedStarts : script_.ownRightsStarts);
    if (elevated && script_.elevatedOutcome != ElevatedStartOutcome::Started)
        return {script_.elevatedOutcome.load(), script_.errorCode.load(), nullptr};

    std::string failure;
    std::optional<ServiceRendezvous> rendezvous = ServiceRendezvous::open(failure);
    if (!rendezvous)
        return {ElevatedStartOutcome::Failed, 1, nullptr};
    corvalin::host::service::ServiceOptions options;
    options.library = &library_;
    options.startingUid = ::geteuid();
    const bool rights = elevated ? script_.elevatedRights.load() : script_.ownRights.load();
    options.hasRights = [rights] { return rights; };
    {
        std::lock_guard lock(mutex_);
        services_.emplace_back([channel = rendezvous->takeServiceEnd(), options]() mutable {
            corvalin::host::service::runTunnelService(std::move(channel), options);
        });
    }
    rendezvous->sendStartMessage(corvalin::host::tunnelFoldersOfThisUser());
    if (rendezvous->waitUntilListening({}, std::chrono::steady_clock::now() +
                                               std::chrono::seconds(30)) !=
        ServiceRendezvous::Wait::Listening)
        return {ElevatedStartOutcome::Failed, 2, nullptr};
    auto connection = rendezvous->connect(::geteuid(), std::move(handlers), failure);
    if (!connection)
        return {ElevatedStartOutcome::Failed, 3, nullptr};
    return {ElevatedStartOutcome::Started, 0, std::move(connection)};
}

std::shared_ptr<corvalin::host::TunnelServiceLink>
makeInProcessServiceLink(const corvalin::host::TunnelLibrary& library,
                         InProcessServiceStarter::Script& script) {
    return std::make_shared<corvalin::host::TunnelServiceLink>(
        std::make_unique<InProcessServiceStarter>(library, script));
}
