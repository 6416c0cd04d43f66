#pragma once

#include "shell/tunnel_permission.h"

#include <engine/channels.h>

#include <QObject>

namespace corvalin::connection {
class KwtBridge;
}

namespace corvalin::shell {

// The entry's permission questions as the host answers them on the core channel: the two
// permission queries through the bridge, the UAC query directly on the channel.
class CorePermissionHost : public QObject, public PermissionHost {
    Q_OBJECT
public:
    CorePermissionHost(connection::KwtBridge& bridge, engine::BinaryMessenger& messenger,
                       QObject* parent = nullptr);

    QCoro::Task<bool> checkKwtPermission() override;
    QCoro::Task<bool> requestKwtPermission() override;
    // "isUACEnabled": a null answer and any failure count as true.
    QCoro::Task<bool> isUACEnabled() override;

private:
    connection::KwtBridge& bridge_;
    engine::MethodChannel core_;
};

} // namespace corvalin::shell
