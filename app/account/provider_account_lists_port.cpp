/*
 * Serves the devices and orders pages from the app's ApiProvider. Loading and changing are
 * coroutines that await the provider; the lists themselves are then read through the getters,
 * since the load tasks carry no result. The provider's changed signal is repeated so that pages
 * know when to read again.
 */
#include "account/provider_account_lists_port.h"

#include "account/provider_view.h"
#include "api/api_provider.h"

namespace corvalin::account {

ProviderAccountListsPort::ProviderAccountListsPort(api::ApiProvider& provider)
    : AccountListsPort(&provider), provider_(provider) {
    connect(&provider_, &api::ApiProvider::changed, this, &AccountListsPort::changed);
}

bool ProviderAccountListsPort::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ProviderAccountListsPort::isLoading() const {
    return provider_.isLoading();
}
std::optional<std::string> ProviderAccountListsPort::lastError() const {
    return provider_.lastError();
}
// Callers read the Json in place through the reference. One that needs the list unchanged across a
// co_await should take a copy.
const Json& ProviderAccountListsPort::devices() const {
    return provider_.devices();
}
std::int64_t ProviderAccountListsPort::deviceLimit() const {
    return provider_.deviceLimit();
}
const Json& ProviderAccountListsPort::orders() const {
    return provider_.orders();
}
std::string ProviderAccountListsPort::orderStatusFilter() const {
    return provider_.orderStatusFilter();
}
void ProviderAccountListsPort::setOrderStatusFilter(const std::string& filter) {
    provider_.setOrderStatusFilter(filter);
}
const Json& ProviderAccountListsPort::products() const {
    return provider_.products();
}

QCoro::Task<> ProviderAccountListsPort::loadDevices() {
    co_await provider_.loadDevices();
}

// Taken by value because a reference parameter could dangle once the coroutine suspends.
QCoro::Task<bool> ProviderAccountListsPort::removeDevice(std::string serial) {
    const bool removed = co_await provider_.removeDevice(std::move(serial));
    co_return removed;
}

QCoro::Task<> ProviderAccountListsPort::loadOrders() {
    co_await provider_.loadOrders();
}

QCoro::Task<bool> ProviderAccountListsPort::cancelOrder(std::string id) {
    const bool cancelled = co_await provider_.cancelOrder(std::move(id));
    co_return cancelled;
}

// A port made by an earlier call is found as the provider's direct child, so repeated lookups
// share one object and one signal connection.
AccountListsPort* findAccountListsPort(const QObject* place) {
    return findProviderView<AccountListsPort, ProviderAccountListsPort>(place);
}

} // namespace corvalin::account
