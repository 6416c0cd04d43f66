#pragma once

// A tunnel controller for the snapshot tool: the real controller over a private messenger
// whose host end only reports one status (so the connect control shows in that state), on
// the status channel and to the status question, and answers nothing else.

#include "connection/kwt_bridge.h"
#include "shell/app_providers.h"

#include <engine/channels.h>
#include <engine/messenger.h>

#include <QObject>

#include <memory>
#include <string>

namespace corvalin::snapshot {

class SnapshotTunnel {
    QObject context_; // first: the channels below need it

public:
    explicit SnapshotTunnel(std::string status);
    ~SnapshotTunnel();
    // The factory of the app root's tunnel controller.
    shell::AppProviders::Factory controllerFactory();

private:
    std::string status_;
    engine::MessengerPair pair_;
    engine::MethodChannel coreChannel_;
    engine::EventChannel statusChannel_;
    std::unique_ptr<engine::EventSink> sink_;
    connection::KwtBridge bridge_;
};

} // namespace corvalin::snapshot
