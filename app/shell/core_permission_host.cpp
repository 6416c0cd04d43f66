#include "shell/core_permission_host.h"

#include "connection/kwt_bridge.h"

#include <exception>

namespace corvalin::shell {

CorePermissionHost::CorePermissionHost(connection::KwtBridge& bridge,
                                       engine::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), bridge_(bridge), core_(messenger, connection::kCoreChannelName, this) {}

QCoro::Task<bool> CorePermissionHost::checkKwtPermission() {
    const bool held = co_await bridge_.checkKwtPermission();
    co_return held;
}

QCoro::Task<bool> CorePermissionHost::requestKwtPermission() {
    const bool granted = co_await bridge_.requestKwtPermission();
    co_return granted;
}

QCoro::Task<bool> CorePermissionHost::isUACEnabled() {
    try {
        const engine::MethodResult result = co_await core_.invoke("isUACEnabled");
        if (!result.isSuccess())
            co_return true;
        co_return result.value().toBool().value_or(true);
    } catch (const std::exception&) {
        co_return true;
    }
}

} // namespace corvalin::shell
