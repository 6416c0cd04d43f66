#include "connectivity_plugin.h"

#include "plugin_values.h"
#include "plugins/channel_names.h"

namespace corvalin::plugins {

ConnectivityPlugin::ConnectivityPlugin(engine::BinaryMessenger& messenger, QObject* context,
                                       KindsProbe probe,
                                       std::unique_ptr<NetworkChangeSource> changes,
                                       std::chrono::milliseconds settleTime)
    : probe_(std::move(probe)), changes_(std::move(changes)),
      method_(messenger, kConnectivityChannel, context),
      events_(messenger, kConnectivityChangesChannel, context) {
    settle_.setSingleShot(true);
    settle_.setInterval(settleTime);
    connect(&settle_, &QTimer::timeout, this, &ConnectivityPlugin::reportKinds);
    if (changes_) {
        connect(changes_.get(), &NetworkChangeSource::changed, &settle_,
                qOverload<>(&QTimer::start));
    }
    method_.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodReply reply) {
        handleCall(call, std::move(reply));
    });
    events_.setStreamHandler(engine::StreamHandler{
        [this](const engine::Value&, std::unique_ptr<engine::EventSink> sink) {
            return startStream(std::move(sink));
        },
        [this](const engine::Value&) -> std::optional<engine::MethodError> {
            sink_.reset();
            lastSent_.reset();
            return std::nullopt;
        }});
}

ConnectivityPlugin::~ConnectivityPlugin() {
    method_.setMethodCallHandler({});
    events_.setStreamHandler(std::nullopt);
}

void ConnectivityPlugin::handleCall(const engine::MethodCall& call, engine::MethodReply reply) {
    if (call.method != kConnectivityCheck) {
        reply.notImplemented();
        return;
    }
    try {
        reply.success(textList(probe_()));
    } catch (const std::exception& error) {
        reply.error(kConnectivityCheckFailed, error.what());
    }
}

std::optional<engine::MethodError>
ConnectivityPlugin::startStream(std::unique_ptr<engine::EventSink> sink) {
    sink_ = std::move(sink);
    lastSent_.reset();
    reportKinds(); // a new listener learns the current kinds at once
    return std::nullopt;
}

void ConnectivityPlugin::reportKinds() {
    if (!sink_)
        return;
    try {
        Kinds kinds = probe_();
        if (lastSent_ == kinds)
            return;
        sink_->success(textList(kinds));
        lastSent_ = std::move(kinds);
    } catch (const std::exception& error) {
        lastSent_.reset(); // the next good answer is news again
        sink_->error(kConnectivityCheckFailed, error.what());
    }
}

} // namespace corvalin::plugins
