#pragma once

// The shop's supply over the app-wide ApiProvider: forwards every call and relays its
// `changed()`.

#include "shop/shop_supply.h"

#include <QPointer>

namespace corvalin::api {
class ApiProvider;
class EndpointServices;
} // namespace corvalin::api

namespace corvalin::shop {

class ProviderShopSupply final : public ShopSupply {
    Q_OBJECT

public:
    explicit ProviderShopSupply(api::ApiProvider& provider, QObject* parent = nullptr);

    bool isAuthenticated() const override;
    bool isGuest() const override;
    Json user() const override;
    const Json& products() const override;
    const Json& bonuses() const override;
    std::optional<Json> membership() const override;
    bool isLoading() const override;
    bool bonusesLoading() const override;
    std::int64_t availableBalance() const override;

    QCoro::Task<> refreshCatalog() override;
    QCoro::Task<> loadCatalog(bool force) override;
    QCoro::Task<> loadBonuses(bool force) override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<> loadServiceRules() override;
    QCoro::Task<bool> claimBonus(std::string name) override;
    QCoro::Task<> loadOrders() override;
    QCoro::Task<> loadWallet() override;

private:
    api::ApiProvider& provider_;
};

// Lets the service's rule fetches fill ProductHelper's display prices and subscription plans.
void installPriceTables(api::EndpointServices& services);

} // namespace corvalin::shop
