#pragma once

// What the devices ("/device") and orders ("/order") pages need of the app's provider: the
// two lists with the device limit, the order filter and the product catalogue, the busy flag
// and last error, and the loads, removal and cancellation. The app's ApiProvider serves it
// through `ProviderAccountListsPort`; tests, the snapshot tool and the benchmark put a
// scripted one in its place.

#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::account {

class AccountListsPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~AccountListsPort() override;

    virtual bool isAuthenticated() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<std::string> lastError() const = 0;

    // The device maps as the service listed them.
    virtual const Json& devices() const = 0;
    virtual std::int64_t deviceLimit() const = 0;
    // The order maps, all of them; the filter picks among them (api::filteredOrderPositions).
    virtual const Json& orders() const = 0;
    virtual std::string orderStatusFilter() const = 0;
    virtual void setOrderStatusFilter(const std::string& filter) = 0;
    // The product maps as the service sent them.
    virtual const Json& products() const = 0;

    virtual QCoro::Task<> loadDevices() = 0;
    // True when removed (the list is then loaded again); otherwise the reason is lastError().
    virtual QCoro::Task<bool> removeDevice(std::string serial) = 0;
    virtual QCoro::Task<> loadOrders() = 0;
    // True when cancelled (the list is then loaded again); otherwise the reason is lastError().
    virtual QCoro::Task<bool> cancelOrder(std::string id) = 0;

signals:
    void changed();
};

// The port above the place, found as `findAccountDetailsPort` finds its port.
AccountListsPort* findAccountListsPort(const QObject* place);

} // namespace corvalin::account
