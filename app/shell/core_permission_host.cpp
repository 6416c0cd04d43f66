#include "shell/core_permission_host.h"

#include "connection/kwt_bridge.h"

namespace corvalin::shell {

CorePermissionHost::CorePermissionHost(connection::KwtBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {}

QCoro::Task<bool> CorePermissionHost::checkKwtPermission() {
    const bool held = co_await bridge_.checkKwtPermission();
    co_return held;
}

QCoro::Task<bool> CorePermissionHost::requestKwtPermission() {
    const bool granted = co_await bridge_.requestKwtPermission();
    co_return granted;
}

QCoro::Task<bool> CorePermissionHost::isUACEnabled() {
    const bool enabled = co_await bridge_.isUACEnabled();
    co_return enabled;
}

} // namespace corvalin::shell
