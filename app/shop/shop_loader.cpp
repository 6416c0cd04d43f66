#include "shop/shop_loader.h"

#include "shop/product_helper.h"
#include "shop/shop_supply.h"

namespace corvalin::shop {

bool& shareBonusPending() {
    static bool pending = false;
    return pending;
}

std::string userIdentity(const Json& user) {
    if (user.is_object()) {
        for (const char* key : {"id", "uuid", "email"}) {
            const auto found = user.find(key);
            if (found != user.end() && !found->is_null())
                return valueText(*found);
        }
    }
    return "authenticated";
}

bool hasTwoYearPlan(const Json& products) {
    if (!products.is_array())
        return false;
    for (const Json& product : products) {
        if (!product.is_object())
            continue;
        const auto period = product.find("period");
        if (period != product.end() && period->is_number() && period->get<double>() == 730)
            return true;
    }
    return false;
}

std::optional<Json> highestPricedEntry(const Json& entries) {
    if (!entries.is_array() || entries.empty())
        return std::nullopt;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (!(numberOr(entries[kept], "price", 0) > numberOr(entries[i], "price", 0)))
            kept = i;
    }
    return entries[kept];
}

QCoro::Task<bool> ShopLoader::loadShopData(ShopSupply* supply, bool force) {
    return runLoad(state_, supply, clock_.monotonicNow(), force);
}

QCoro::Task<bool> ShopLoader::runLoad(std::shared_ptr<LoadState> state, QPointer<ShopSupply> supply,
                                      std::chrono::steady_clock::time_point now, bool force) {
    if (!supply)
        co_return false;
    const bool signedIn = supply->isAuthenticated();
    if (!signedIn)
        state->lastIdentity.reset();
    const std::string identity = userIdentity(supply->user());
    const bool identityChanged = signedIn && (force || state->lastIdentity != identity);

    const Json products = supply->products();
    const bool productsEmpty = !products.is_array() || products.empty();
    const bool bonusesEmpty = !supply->bonuses().is_array() || supply->bonuses().empty();
    const bool twoYearMissing = !productsEmpty && !hasTwoYearPlan(products);
    if (!force && !productsEmpty && !bonusesEmpty && !identityChanged && !twoYearMissing)
        co_return false;
    // Only the empty-list reason is throttled.
    if (!force && !identityChanged && !twoYearMissing && state->lastLoadStartedAt &&
        now - *state->lastLoadStartedAt < kEmptyListRetry)
        co_return false;
    state->lastLoadStartedAt = now;

    co_await supply->refreshCatalog();
    if (twoYearMissing && supply)
        co_await supply->loadCatalog(false);
    if (identityChanged && supply) {
        co_await supply->refreshMembership();
        state->lastIdentity = identity;
    }
    co_return true;
}

ShopLoader::ResumeAction ShopLoader::onResume() {
    if (!firstLoadDone_)
        return ResumeAction::nothing;
    if (shareBonusPending()) {
        shareBonusPending() = false;
        return ResumeAction::reloadBonuses;
    }
    return ResumeAction::loadShopData;
}

bool ShopLoader::onRouteChanged(const std::string& location) {
    if (!firstLoadDone_)
        return false;
    const bool cameBack =
        location.starts_with("/shop") && lastLocation_ && !lastLocation_->starts_with("/shop");
    lastLocation_ = location;
    return cameBack;
}

} // namespace corvalin::shop
