/*
 * Stands in for the wallet's service with data its owner sets. Calls are counted through record(),
 * whose onCall hook may change that data or throw before the call completes. A withdrawal also
 * keeps its request and can be held until releaseWithdrawal() is called, which lets a test act
 * while the payout is pending. fillSample sets a full wallet with transaction times relative to
 * now.
 */
#include "shop/scripted_wallet_supply.h"

#include "api/time_text.h"

#include <QCoroSignal>

#include <chrono>

namespace corvalin::shop {

void ScriptedWalletSupply::record(const std::string& call) {
    ++calls[call];
    if (onCall)
        onCall(call);
}

int ScriptedWalletSupply::callCount(const std::string& call) const {
    const auto found = calls.find(call);
    return found == calls.end() ? 0 : found->second;
}

QCoro::Task<> ScriptedWalletSupply::loadWallet() {
    record("loadWallet");
    co_return;
}

QCoro::Task<> ScriptedWalletSupply::loadReferralRules() {
    record("loadReferralRules");
    // Follows record(), so the hook can still choose the rules to load, and a hook that throws
    // leaves the old ones in place.
    if (rulesAfterLoad)
        rules = *rulesAfterLoad;
    co_return;
}

QCoro::Task<WithdrawalAnswer> ScriptedWalletSupply::withdraw(api::WithdrawalRequest request,
                                                             std::string) {
    // Stored before the wait, whereas the count rises only after it: during a hold, withdrawals
    // has the request but callCount("withdraw") does not include it yet.
    withdrawals.push_back(std::move(request));
    // Waits for the next emission, so a release sent before this point has no effect, and one
    // release frees every withdrawal then waiting.
    if (holdWithdrawal)
        co_await qCoro(this, &ScriptedWalletSupply::withdrawalReleased);
    record("withdraw");
    co_return answer;
}

void ScriptedWalletSupply::fillSample(ScriptedWalletSupply& supply) {
    using namespace std::chrono;
    // Read once, so all the ages below are measured from the same moment and look the same
    // whenever the sample is shown.
    const api::Microseconds now = api::utcNow().wall;
    const auto ago = [now](microseconds span) {
        return api::writeTime(api::utcFromMicros(now - span));
    };
    supply.signedIn = true;
    supply.token = "sample-token";
    supply.balance = 128450;
    supply.clearing = 30000;
    // The balance less the clearing part: 128450 - 30000 = 98450. The clearing amount equals the
    // newest credit below.
    supply.available = 98450;
    supply.id = "wal_5f3a9c2e71d04b8a";
    supply.productList = Json::array({Json{{"id", "p-month"}, {"name", "Monthly"}}});
    // Newest first, with ages from 12 minutes to 400 days, so the list reaches back into an
    // earlier calendar year.
    supply.transactions = Json::array({
        Json{{"id", 9012},
             {"type", "credit"},
             {"amount", 30000},
             {"reason", "commission"},
             {"created_at", ago(minutes(12))}},
        Json{{"id", 9011},
             {"type", "debit"},
             {"amount", 999},
             {"reason", "purchase"},
             {"reference", "order:77,product:p-month"},
             {"created_at", ago(hours(5))}},
        Json{{"id", 9010},
             {"type", "credit"},
             {"amount", 250},
             {"reason", "promo_cashback"},
             {"created_at", ago(hours(30))}},
        Json{{"id", 9009},
             {"type", "debit"},
             {"amount", 60000},
             {"reason", "withdrawal"},
             {"created_at", ago(hours(24 * 9))}},
        Json{{"id", 9008},
             {"type", "credit"},
             {"amount", 100000},
             {"reason", "deposit"},
             {"created_at", ago(hours(24 * 70))}},
        Json{{"id", 9007},
             {"type", "debit"},
             {"amount", 1500},
             {"reason", "commission_reversal"},
             {"created_at", ago(hours(24 * 400))}},
    });
    supply.rules = Json{{"min_withdraw_config", 50000},
                        {"withdrawal_fee_config", 200},
                        {"rate_fee_config", Json{{"HKD", 0.99}, {"AUD", 1.0}, {"CNY", 0.985}}},
                        {"supported_currencies", Json::array({"HKD", "AUD", "CNY"})}};
}

} // namespace corvalin::shop
