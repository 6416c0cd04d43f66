/*
 * Plays the host side of the tunnel in-process: handlers on the platform end of a messenger pair
 * answer from one stored status, and a bridge on the app end connects a real KwtProvider to them.
 * Both handlers are installed in the constructor, so they are in place before a factory can be
 * asked for. The factory and the handlers capture this object, so it must still be alive whenever
 * they run.
 */
#include "snapshot_tunnel.h"

#include "connection/bridge/kwt_provider.h"

#include <corvalin/tunnel_protocol.h>

namespace corvalin::snapshot {

namespace protocol = corvalin::tunnel_protocol;

SnapshotTunnel::SnapshotTunnel(std::string status)
    : status_(std::move(status)),
      coreChannel_(pair_.platformEnd(), protocol::kCoreChannel, &context_),
      statusChannel_(pair_.platformEnd(), protocol::kStatusChannel, &context_),
      bridge_(pair_.appEnd()) {
    coreChannel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, engine::MethodReply reply) {
            if (call.method == protocol::kGetKwtStatus)
                reply.success(engine::Value(status_));
            else
                reply.notImplemented();
        });
    engine::StreamHandler handler;
    handler.onListen =
        [this](const engine::Value&,
               std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
        sink_ = std::move(sink);
        sink_->success(
            engine::Value(engine::Map{{protocol::kEventTypeKey, protocol::kStatusEventType},
                                      {protocol::kEventDataKey, status_}}));
        return std::nullopt;
    };
    handler.onCancel = [this](const engine::Value&) -> std::optional<engine::MethodError> {
        sink_.reset();
        return std::nullopt;
    };
    statusChannel_.setStreamHandler(std::move(handler));
}

SnapshotTunnel::~SnapshotTunnel() {
    // Runs before any member is destroyed, so the pair is closed while the channels and the bridge
    // still exist.
    pair_.close();
}

shell::AppProviders::Factory SnapshotTunnel::controllerFactory() {
    return [this](shell::AppProviders&) {
        connection::KwtProviderSeams seams;
        seams.refreshRuleSets = []() -> QCoro::Task<> { co_return; };
        auto controller = std::make_unique<connection::KwtProvider>(bridge_, seams);
        connection::KwtProvider* raw = controller.get();
        // Moving the unique_ptr leaves the object where it is, so the raw pointer stays valid for
        // the cleanup call.
        return shell::ProvidedObject{std::move(controller), [raw] { raw->dispose(); }};
    };
}

} // namespace corvalin::snapshot
