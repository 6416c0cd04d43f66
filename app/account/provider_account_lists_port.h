/*
 * Declares the port through which the devices and orders pages reach the API provider. It keeps no
 * lists of its own: both reads and actions go to provider_, and the order status filter is
 * likewise stored on the provider's side.
 */
#pragma once

// The app's ApiProvider as the devices and orders pages see it.

#include "account/account_lists_port.h"

namespace corvalin::api {
// A forward declaration is enough for the reference held below and keeps the API header out of
// this one.
class ApiProvider;
}

namespace corvalin::account {

class ProviderAccountListsPort final : public AccountListsPort {
    Q_OBJECT

public:
    // Lives as the provider's child.
    explicit ProviderAccountListsPort(api::ApiProvider& provider);

    bool isAuthenticated() const override;
    bool isLoading() const override;
    std::optional<std::string> lastError() const override;
    const Json& devices() const override;
    std::int64_t deviceLimit() const override;
    const Json& orders() const override;
    std::string orderStatusFilter() const override;
    void setOrderStatusFilter(const std::string& filter) override;
    const Json& products() const override;

    QCoro::Task<> loadDevices() override;
    QCoro::Task<bool> removeDevice(std::string serial) override;
    QCoro::Task<> loadOrders() override;
    QCoro::Task<bool> cancelOrder(std::string id) override;

private:
    api::ApiProvider& provider_;
};

} // namespace corvalin::account
