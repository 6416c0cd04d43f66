#pragma once

#include "shell/tunnel_permission.h"

#include <QObject>

namespace corvalin::connection {
class KwtBridge;
}

namespace corvalin::shell {

// The entry's permission questions, asked through the bridge (the app's one client of the
// core channel).
class CorePermissionHost : public QObject, public PermissionHost {
    Q_OBJECT
public:
    explicit CorePermissionHost(connection::KwtBridge& bridge, QObject* parent = nullptr);

    QCoro::Task<bool> checkKwtPermission() override;
    QCoro::Task<bool> requestKwtPermission() override;
    // "isUACEnabled": a null answer and any failure count as true.
    QCoro::Task<bool> isUACEnabled() override;

private:
    connection::KwtBridge& bridge_;
};

} // namespace corvalin::shell
