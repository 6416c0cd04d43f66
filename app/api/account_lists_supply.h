#pragma once

#include "api/provider_core.h"
#include "api/provider_lists.h"

#include <QCoroTask>

#include <string>

namespace corvalin::api {

// The provider's device, order and wallet operations over the account-side lists: each loads
// through the endpoint-service layer, stores what the answer carries and turns a failure into
// the last error.
class AccountListsSupply {
public:
    AccountListsSupply(ProviderCore& core, AccountLists& lists) : core_(core), lists_(lists) {}

    // Busy while it runs; then the current-device lookup.
    QCoro::Task<> loadDevices();
    // Notifies when the list marks a device as this computer.
    QCoro::Task<> loadCurrentDevice();
    // True when removed; the list is loaded again.
    QCoro::Task<bool> removeDevice(std::string identifier);
    QCoro::Task<> loadOrders();
    // True when cancelled; the list is loaded again.
    QCoro::Task<bool> cancelOrder(std::string id);
    // Balances and transactions; a failure of any kind reports one fixed text.
    QCoro::Task<> loadWallet();

private:
    QCoro::Task<bool> fetchDevices();
    QCoro::Task<bool> fetchOrders();
    QCoro::Task<bool> fetchWallet();
    QCoro::Task<bool> removeThenReload(std::string identifier);
    QCoro::Task<bool> cancelThenReload(std::string id);
    // A removal or cancellation (which reloads its list) within the time limit; a failure
    // goes into the last error and answers false.
    QCoro::Task<bool> changeThenReload(QCoro::Task<bool> change);
    // Puts a failed run's text into the last error and notifies.
    void reportFailure(const std::optional<std::string>& error);

    ProviderCore& core_;
    AccountLists& lists_;
};

// The maps of a list value; anything that is not a list is an empty list, entries that are
// not maps are left out.
Json mapsOf(const Json& value);

} // namespace corvalin::api
