/*
 * Stands in for the shop's service by logging each load, refresh or claim under a text key and
 * finishing without waiting. Every such call goes through record(), whose onCall hook lets a test
 * change the public data or throw before the call completes. The loads bring in no data
 * themselves, so what the shop reads is what the owner or the hook has set. fillSample supplies a
 * ready data set.
 */
#include "shop/scripted_shop_supply.h"

namespace corvalin::shop {

void ScriptedShopSupply::record(const std::string& call) {
    // Counted before the hook runs, so the hook sees a count that includes this call, and a call
    // that the hook fails still counts.
    ++calls[call];
    if (onCall)
        onCall(call);
}

int ScriptedShopSupply::callCount(const std::string& call) const {
    // Uses find because operator[] would add an entry for a call that was not made.
    const auto found = calls.find(call);
    return found == calls.end() ? 0 : found->second;
}

QCoro::Task<> ScriptedShopSupply::refreshCatalog() {
    record("refreshCatalog");
    co_return;
}
QCoro::Task<> ScriptedShopSupply::loadCatalog(bool force) {
    // Forced loads have their own key: after one loadCatalog(true), callCount("loadCatalog") is
    // still 0.
    record(force ? "loadCatalog(force)" : "loadCatalog");
    co_return;
}
QCoro::Task<> ScriptedShopSupply::loadBonuses(bool force) {
    record(force ? "loadBonuses(force)" : "loadBonuses");
    co_return;
}
QCoro::Task<> ScriptedShopSupply::refreshMembership() {
    record("refreshMembership");
    co_return;
}
QCoro::Task<> ScriptedShopSupply::loadServiceRules() {
    record("loadServiceRules");
    co_return;
}
QCoro::Task<bool> ScriptedShopSupply::claimBonus(std::string name) {
    // The bonus name is part of the key, as in "claimBonus:share_bonus", so claims are counted per
    // bonus. The answer is read afterwards, so the hook can still change it.
    record("claimBonus:" + name);
    co_return claimAnswer;
}
QCoro::Task<> ScriptedShopSupply::loadOrders() {
    record("loadOrders");
    co_return;
}
QCoro::Task<> ScriptedShopSupply::loadWallet() {
    record("loadWallet");
    co_return;
}

void ScriptedShopSupply::fillSample(ScriptedShopSupply& supply) {
    supply.signedIn = true;
    supply.userMap = Json{{"id", 42}, {"email", "sample@corvalin.test"}};
    supply.productList = Json::array({
        Json{{"id", "p-week"}, {"name", "Weekly"}, {"price", 299}, {"period", 7}},
        Json{{"id", "p-month"},
             {"name", "Monthly"},
             {"price", 999},
             {"period", 30},
             {"original_price", 1299}},
        Json{{"id", "p-quarter"}, {"name", "Quarterly"}, {"price", 2499}, {"period", 90}},
        Json{{"id", "p-half"}, {"name", "Semi-Annual"}, {"price", 4499}, {"period", 180}},
        Json{{"id", "p-year"},
             {"name", "Annual"},
             {"price", 7999},
             {"period", 365},
             {"original_price", 12000},
             {"limit", 3},
             {"purchase_count", 1}},
        Json{{"id", "p-two"}, {"name", "2 Years"}, {"price", 12999}, {"period", 730}},
    });
    // One offer for each card state: the first is claimed, the second is locked because neither
    // flag is true, and the third is available. The 0.5 days show as 12 hours.
    supply.bonusList = Json::array({
        Json{{"name", "welcome_bonus"}, {"days", 1}, {"claimed", true}, {"available", false}},
        Json{{"name", "first_payment"}, {"days", 0.5}, {"available", false}},
        Json{{"name", "share_bonus"}, {"days", 2}, {"available", true}},
    });
    supply.membershipMap = Json{{"status", "active"},
                                {"expired_at", "2030-06-30T00:00:00Z"},
                                {"updated_at", "2026-01-01T00:00:00Z"}};
    // Lies between the monthly price of 999 and the quarterly one of 2499.
    supply.balance = 1500;
}

} // namespace corvalin::shop
