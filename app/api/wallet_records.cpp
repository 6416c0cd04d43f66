#include "api/wallet_records.h"

#include "backend/api_errors.h"

#include <algorithm>

namespace corvalin::api {
namespace {
const Json& required(const MemberReader& r, std::string_view key) {
    const Json* value = r.find(key);
    if (!value)
        r.missing(key);
    return *value;
}
} // namespace

Wallet Wallet::fromJson(const Json& json) {
    const MemberReader r(json, "Wallet");
    Wallet wallet;
    required(r, "id");
    wallet.id = r.text("id");
    required(r, "balance");
    wallet.balance = r.money("balance");
    wallet.clearingBalance =
        r.has("clearing_balance") ? r.money("clearing_balance") : r.money("held_balance", 0);
    // Money still clearing is not available: without the service's figure, the balance less
    // what clears, never below zero.
    wallet.availableBalance = r.money(
        "available_balance", std::max<std::int64_t>(0, wallet.balance - wallet.clearingBalance));
    wallet.nextAvailableAt = tryParseTime(r.optionalText("next_available_at"));
    required(r, "currency");
    wallet.currency = r.text("currency");
    required(r, "status");
    wallet.status = r.text("status");
    return wallet;
}

WalletTransactions WalletTransactions::fromJson(const Json& json) {
    const MemberReader r(json, "WalletTransactions");
    WalletTransactions result;
    if (const Json* transactions = r.array("transactions")) {
        for (const Json& entry : *transactions) {
            result.transactions.push_back(requireObject(entry, "WalletTransactions entry"));
        }
    }
    required(r, "wallet_id");
    result.walletId = r.text("wallet_id");
    required(r, "balance");
    result.balance = r.money("balance");
    required(r, "currency");
    result.currency = r.text("currency");
    return result;
}

Json WithdrawalRequest::toJson() const {
    return Json{
        {"name", optionalToJson(name)},       {"account", optionalToJson(account)},
        {"address", optionalToJson(address)}, {"city", optionalToJson(city)},
        {"post", optionalToJson(post)},       {"target_currency", optionalToJson(targetCurrency)}};
}

} // namespace corvalin::api
