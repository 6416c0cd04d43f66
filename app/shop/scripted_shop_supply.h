#pragma once

// A supply that answers from data set by its owner and counts the calls it gets: the
// snapshot tool, the benchmark and the tests show the shop with it, with no service behind.

#include "shop/shop_supply.h"

#include <functional>
#include <map>
#include <string>

namespace corvalin::shop {

class ScriptedShopSupply final : public ShopSupply {
    Q_OBJECT

public:
    using ShopSupply::ShopSupply;

    bool isAuthenticated() const override { return signedIn; }
    bool isGuest() const override { return guest; }
    Json user() const override { return userMap; }
    const Json& products() const override { return productList; }
    const Json& bonuses() const override { return bonusList; }
    std::optional<Json> membership() const override { return membershipMap; }
    bool isLoading() const override { return loading; }
    bool bonusesLoading() const override { return bonusesBusy; }
    std::int64_t availableBalance() const override { return balance; }

    QCoro::Task<> refreshCatalog() override;
    QCoro::Task<> loadCatalog(bool force) override;
    QCoro::Task<> loadBonuses(bool force) override;
    QCoro::Task<> refreshMembership() override;
    QCoro::Task<> loadServiceRules() override;
    QCoro::Task<bool> claimBonus(std::string name) override;
    QCoro::Task<> loadOrders() override;
    QCoro::Task<> loadWallet() override;

    // A shop with six plans (one of two years), three bonus offers and an active membership.
    static void fillSample(ScriptedShopSupply& supply);

    bool signedIn = false;
    bool guest = false;
    Json userMap;
    Json productList = Json::array();
    Json bonusList = Json::array();
    std::optional<Json> membershipMap;
    bool loading = false;
    bool bonusesBusy = false;
    std::int64_t balance = 0;
    bool claimAnswer = true;
    // Runs inside a call before it answers (a test changes the data or fails the call).
    std::function<void(const std::string& call)> onCall;

    // "refreshCatalog", "loadCatalog", "loadCatalog(force)", "loadBonuses(force)", ...
    std::map<std::string, int> calls;
    int callCount(const std::string& call) const;

private:
    void record(const std::string& call);
};

} // namespace corvalin::shop
