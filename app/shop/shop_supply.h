#pragma once

// What the shop needs of the app-wide ApiProvider, as one small interface: the screen talks
// to it alone, so tests and snapshots hand the shop a scripted supply through the same lookup
// the app uses, and the real one forwards to the provider (`ProviderShopSupply`).

#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::shop {

class ShopSupply : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAuthenticated() const = 0;
    virtual bool isGuest() const = 0;
    // The signed-in user's map, or null.
    virtual Json user() const = 0;
    virtual const Json& products() const = 0;
    virtual const Json& bonuses() const = 0;
    virtual std::optional<Json> membership() const = 0;
    virtual bool isLoading() const = 0;
    virtual bool bonusesLoading() const = 0;
    virtual std::int64_t availableBalance() const = 0;

    virtual QCoro::Task<> refreshCatalog() = 0;
    virtual QCoro::Task<> loadCatalog(bool force) = 0;
    virtual QCoro::Task<> loadBonuses(bool force) = 0;
    virtual QCoro::Task<> refreshMembership() = 0;
    virtual QCoro::Task<> loadServiceRules() = 0;
    virtual QCoro::Task<bool> claimBonus(std::string name) = 0;
    virtual QCoro::Task<> loadOrders() = 0;
    virtual QCoro::Task<> loadWallet() = 0;

signals:
    // Any state above changed (the membership section follows it).
    void changed();
};

} // namespace corvalin::shop
