/*
 * Adapts the app-wide provider to the shop's supply interface. Reads return the provider's current
 * values and loads return the provider's own tasks, so nothing is cached here; loadOrders alone
 * does not reach the provider. Listeners learn of new data through the relayed changed() signal. A
 * separate function routes fetched price tables into ProductHelper.
 */
#include "shop/provider_shop_supply.h"

#include "api/api_provider.h"
#include "shop/product_helper.h"

namespace corvalin::shop {

ProviderShopSupply::ProviderShopSupply(api::ApiProvider& provider, QObject* parent)
    : ShopSupply(parent), provider_(provider) {
    // Joins signal to signal, with no slot between. Qt drops the link when either object is
    // destroyed, but provider_ is a plain reference, so the provider must outlive this object.
    connect(&provider, &api::ApiProvider::changed, this, &ShopSupply::changed);
}

bool ProviderShopSupply::isAuthenticated() const {
    return provider_.isAuthenticated();
}
bool ProviderShopSupply::isGuest() const {
    return provider_.isGuest();
}
Json ProviderShopSupply::user() const {
    const auto& user = provider_.user();
    // No user becomes a null Json; a present one is returned as a copy.
    return user ? *user : Json();
}
const Json& ProviderShopSupply::products() const {
    return provider_.products();
}
const Json& ProviderShopSupply::bonuses() const {
    return provider_.bonuses();
}
std::optional<Json> ProviderShopSupply::membership() const {
    return provider_.membership();
}
bool ProviderShopSupply::isLoading() const {
    return provider_.isLoading();
}
bool ProviderShopSupply::bonusesLoading() const {
    return provider_.bonusesLoading();
}
std::int64_t ProviderShopSupply::availableBalance() const {
    return provider_.availableBalance();
}

QCoro::Task<> ProviderShopSupply::refreshCatalog() {
    return provider_.refreshCatalog();
}
QCoro::Task<> ProviderShopSupply::loadCatalog(bool force) {
    return provider_.loadCatalog(force);
}
QCoro::Task<> ProviderShopSupply::loadBonuses(bool force) {
    return provider_.loadBonuses(force);
}
QCoro::Task<> ProviderShopSupply::refreshMembership() {
    return provider_.refreshMembership();
}
QCoro::Task<> ProviderShopSupply::loadServiceRules() {
    return provider_.loadServiceRules();
}
QCoro::Task<bool> ProviderShopSupply::claimBonus(std::string name) {
    return provider_.claimBonus(std::move(name));
}
// The order load joins the provider with the account lists; until then the purchase entry's
// refresh after a payment covers the membership and the wallet.
QCoro::Task<> ProviderShopSupply::loadOrders() {
    // Makes the function a coroutine, so callers get a finished task they can await like the
    // others.
    co_return;
}
QCoro::Task<> ProviderShopSupply::loadWallet() {
    return provider_.loadWallet();
}

void installPriceTables(api::EndpointServices& services) {
    // The lambda captures nothing and writes through static ProductHelper setters, so it depends
    // on no supply object's lifetime. One call fills both tables, display prices first.
    services.setPriceTablesSink([](const Json& displayPrices, const Json& priceIds) {
        ProductHelper::setDisplayPrices(displayPrices);
        ProductHelper::setSubscriptionPriceIds(priceIds);
    });
}

} // namespace corvalin::shop
