/*
 * Adapts the account provider and the cache store to the dashboard's small interfaces by plain
 * forwarding. The adapters keep no state and hold references, so the provider and the store must
 * outlive them. Account tasks are handed through as the provider returns them, so their failures
 * reach whoever awaits them.
 */
#include "connection/dashboard/dashboard_ports.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"

namespace corvalin::connection {

bool ApiProviderAccount::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ApiProviderAccount::isMember() const {
    return provider_.isMember();
}
bool ApiProviderAccount::isMembershipExpired() const {
    return provider_.isMembershipExpired();
}
bool ApiProviderAccount::isCachedMembershipExpired() const {
    return provider_.isCachedMembershipExpired();
}
std::optional<std::string> ApiProviderAccount::membershipExpiresAt() const {
    return provider_.membershipExpiresAt();
}
QCoro::Task<> ApiProviderAccount::refreshMembership() {
    return provider_.refreshMembership();
}
QCoro::Task<std::optional<std::string>> ApiProviderAccount::getTunnelConfig() {
    return provider_.getTunnelConfig();
}
QCoro::Task<std::optional<std::string>> ApiProviderAccount::fetchFreshTunnelConfig() {
    return provider_.fetchTunnelConfig(/*useCache=*/false);
}
QCoro::Task<std::optional<std::string>> ApiProviderAccount::refreshTunnelConfig() {
    return provider_.refreshTunnelConfig();
}
QCoro::Task<> ApiProviderAccount::storeTunnelConfig(std::string encoded) {
    return provider_.storeTunnelConfig(std::move(encoded));
}
// Gives the provider itself, so this adapter's notifier is never null; the dashboard connects to
// its `changed()` signal by name.
QObject* ApiProviderAccount::notifier() {
    return &provider_;
}

std::optional<std::string> CacheStoreSettings::selectedZone() const {
    return store_.selectedZone();
}
void CacheStoreSettings::setSelectedZone(const std::optional<std::string>& zone) {
    store_.setSelectedZone(zone);
}
bool CacheStoreSettings::routeModeGlobal() const {
    return store_.routeModeGlobal();
}
QCoro::Task<> CacheStoreSettings::setRouteModeGlobal(bool global) {
    // The store writes the preference and sets the request header at once.
    store_.setRouteModeGlobal(global);
    // Makes this body a coroutine, as the interface wants a task although the store's call is
    // synchronous; there is no wait in between.
    co_return;
}
std::optional<std::string> CacheStoreSettings::membershipExpiredAt() const {
    return store_.membershipExpiry();
}

} // namespace corvalin::connection
