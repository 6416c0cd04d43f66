#pragma once

// Native side of the connectivity plug-in: answers "check" with the current connection
// kinds and streams the kinds to the app whenever they change.

#include "network_change_source.h"

#include <engine/channels.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::plugins {

class ConnectivityPlugin : public QObject {
    Q_OBJECT
public:
    using Kinds = std::vector<std::string>;
    // Throws ConnectivityCheckError (or any std::exception) when the check fails.
    using KindsProbe = std::function<Kinds()>;

    // Changes come in bursts (a link goes up, gets an address, gets routes); the kinds are
    // read again once the burst has been quiet for `settleTime`.
    ConnectivityPlugin(engine::BinaryMessenger& messenger, QObject* context, KindsProbe probe,
                       std::unique_ptr<NetworkChangeSource> changes,
                       std::chrono::milliseconds settleTime);
    ~ConnectivityPlugin() override;

private:
    void handleCall(const engine::MethodCall& call, engine::MethodReply reply);
    std::optional<engine::MethodError> startStream(std::unique_ptr<engine::EventSink> sink);
    void reportKinds();

    KindsProbe probe_;
    std::unique_ptr<NetworkChangeSource> changes_;
    QTimer settle_;
    engine::MethodChannel method_;
    engine::EventChannel events_;
    std::unique_ptr<engine::EventSink> sink_;
    std::optional<Kinds> lastSent_;
};

} // namespace corvalin::plugins
