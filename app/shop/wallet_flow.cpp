#include "shop/wallet_flow.h"

#include "backend/api_result.h"
#include "shop/wallet_supply.h"
#include "shop/withdrawal_rules.h"

namespace corvalin::shop {
namespace {

bool emptyRules(const Json& rules) {
    return !rules.is_object() || rules.empty();
}

// A void load as a call the time limit can wrap.
QCoro::Task<bool> finished(QCoro::Task<> load) {
    co_await std::move(load);
    co_return true;
}

} // namespace

QCoro::Task<> loadWalletAndRules(QPointer<WalletSupply> supply, platform::Timers& timers) {
    if (!supply || !supply->isAuthenticated())
        co_return;
    // Both start before either is awaited.
    auto wallet = backend::callWithTimeout<bool>(finished(supply->loadWallet()), {}, false, timers);
    auto rules =
        backend::callWithTimeout<bool>(finished(supply->loadReferralRules()), {}, false, timers);
    auto walletDone = co_await std::move(wallet);
    auto rulesDone = co_await std::move(rules);
    (void)walletDone;
    (void)rulesDone;
}

QCoro::Task<WithdrawalStartOutcome> prepareWithdrawal(QPointer<WalletSupply> supply,
                                                      std::int64_t available,
                                                      QPointer<QObject> place,
                                                      platform::Timers& timers) {
    WithdrawalStartOutcome outcome;
    if (!supply || !supply->isAuthenticated())
        co_return outcome;
    Json rules = supply->serviceRules();
    if (emptyRules(rules)) {
        auto load = backend::callWithTimeout<bool>(finished(supply->loadReferralRules()), {}, false,
                                                   timers);
        auto loaded = co_await std::move(load);
        (void)loaded;
        if (!place || !supply) {
            outcome.step = WithdrawalStart::abandoned;
            co_return outcome;
        }
        rules = supply->serviceRules();
    }
    if (emptyRules(rules)) {
        outcome.step = WithdrawalStart::rulesUnavailable;
        co_return outcome;
    }
    outcome.minimum = minimumWithdrawal(rules);
    outcome.step =
        available >= outcome.minimum ? WithdrawalStart::open : WithdrawalStart::belowMinimum;
    outcome.rules = std::move(rules);
    co_return outcome;
}

QCoro::Task<WithdrawalSendOutcome> sendWithdrawal(QPointer<WalletSupply> supply,
                                                  api::WithdrawalRequest request,
                                                  platform::Timers& timers) {
    WithdrawalSendOutcome outcome;
    if (!supply) {
        outcome.step = WithdrawalSend::serviceUnavailable;
        co_return outcome;
    }
    const std::optional<std::string> token = supply->authToken();
    if (!token) {
        outcome.step = WithdrawalSend::notSignedIn;
        co_return outcome;
    }
    auto call = backend::callWithTimeout<WithdrawalAnswer>(
        supply->withdraw(std::move(request), *token), {}, false, timers);
    backend::ApiResult<WithdrawalAnswer> result = co_await std::move(call);
    if (!result.ok) {
        outcome.step = WithdrawalSend::failed;
        outcome.message = result.error;
        co_return outcome;
    }
    if (result.value->code == 0) {
        outcome.step = WithdrawalSend::accepted;
        co_return outcome;
    }
    outcome.step = WithdrawalSend::refused;
    if (!result.value->message.empty())
        outcome.message = result.value->message;
    co_return outcome;
}

} // namespace corvalin::shop
