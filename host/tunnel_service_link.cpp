#include "tunnel_service_link.h"

#include "debug_log.h"

#include <corvalin/tunnel_protocol.h>

namespace corvalin::host {

using platform::ElevatedStartOutcome;
using platform::ElevatedStartResult;
using service::ServiceStartMode;

TunnelServiceLink::TunnelServiceLink(std::unique_ptr<service::ServiceStarter> starter)
    : starter_(std::move(starter)) {}

TunnelServiceLink::~TunnelServiceLink() {
    close();
}

void TunnelServiceLink::setStatusCallback(StatusCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::make_shared<const StatusCallback>(std::move(callback));
}

std::shared_ptr<service::ServiceConnection> TunnelServiceLink::connected() const {
    std::lock_guard lock(mutex_);
    return connection_ && connection_->alive() ? connection_ : nullptr;
}

bool TunnelServiceLink::ensureService(bool ownRightsAllowed) {
    if (connected())
        return true;
    if (!ownRightsAllowed)
        return false;
    return startService(ServiceStartMode::OwnRights).outcome == ElevatedStartOutcome::Started;
}

bool TunnelServiceLink::startTunnel(const std::string& configuration) {
    const auto connection = connected();
    return connection && connection->start(configuration).value_or(false);
}

bool TunnelServiceLink::stopTunnel() {
    const auto connection = connected();
    // A service that is gone has stopped its tunnel with it.
    return !connection || connection->stop().value_or(true);
}

std::string TunnelServiceLink::currentStatus() const {
    const auto connection = connected();
    const std::optional<std::string> status = connection ? connection->status() : std::nullopt;
    return status.value_or(tunnel_protocol::status::kStopped);
}

bool TunnelServiceLink::serviceHasRights() {
    const auto connection = connected();
    return connection && connection->hasRights();
}

ElevatedStartResult TunnelServiceLink::startElevatedService() {
    return startService(ServiceStartMode::Elevated);
}

ElevatedStartResult TunnelServiceLink::startService(ServiceStartMode mode) {
    std::lock_guard starting(startMutex_);
    // A start that waited for another may find its work done.
    if (const auto connection = connected();
        connection && (mode == ServiceStartMode::OwnRights || connection->hasRights()))
        return {ElevatedStartOutcome::Started, 0};

    std::shared_ptr<const StatusCallback> callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    service::ServiceConnection::Handlers handlers;
    handlers.onStatus = [callback](const std::string& status) {
        if (callback)
            (*callback)(status);
    };
    handlers.onLog = [](std::string_view text) { writeDebugLog(text); };
    service::ServiceStartResult result = starter_->start(mode, std::move(handlers));
    if (result.outcome != ElevatedStartOutcome::Started || !result.connection)
        return {result.outcome == ElevatedStartOutcome::Started ? ElevatedStartOutcome::Failed
                                                                : result.outcome,
                result.errorCode};
    std::shared_ptr<service::ServiceConnection> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(connection_, std::move(result.connection));
    }
    // A service without the rights gives way to the one with them; it stops its tunnel.
    replaced.reset();
    return {ElevatedStartOutcome::Started, 0};
}

void TunnelServiceLink::close() {
    std::shared_ptr<service::ServiceConnection> closing;
    {
        std::lock_guard lock(mutex_);
        closing = std::move(connection_);
    }
    if (closing)
        closing->close();
}

std::shared_ptr<TunnelServiceLink> makeProcessTunnelServiceLink() {
    return std::make_shared<TunnelServiceLink>(std::make_unique<service::ProcessServiceStarter>());
}

} // namespace corvalin::host
