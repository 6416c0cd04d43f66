#pragma once

// A wallet supply that answers from data set by its owner and records the calls it gets: the
// snapshot tool and the tests show the wallet and the withdrawal with it, with no service
// behind.

#include "shop/wallet_supply.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvalin::shop {

class ScriptedWalletSupply final : public WalletSupply {
    Q_OBJECT

public:
    using WalletSupply::WalletSupply;

    bool isAuthenticated() const override { return signedIn; }
    std::optional<std::string> authToken() const override { return token; }
    std::int64_t walletBalance() const override { return balance; }
    std::int64_t clearingBalance() const override { return clearing; }
    std::int64_t availableBalance() const override { return available; }
    std::string walletId() const override { return id; }
    Json walletTransactions() const override { return transactions; }
    Json products() const override { return productList; }
    bool isLoading() const override { return loading; }
    Json serviceRules() const override { return rules; }

    QCoro::Task<> loadWallet() override;
    QCoro::Task<> loadReferralRules() override;
    QCoro::Task<WithdrawalAnswer> withdraw(api::WithdrawalRequest request,
                                           std::string token) override;

    // A signed-in wallet with money clearing, a transaction of every kind and payout rules.
    static void fillSample(ScriptedWalletSupply& supply);

    // Lets a held withdrawal answer.
    void releaseWithdrawal() { emit withdrawalReleased(); }

    bool signedIn = false;
    std::optional<std::string> token;
    std::int64_t balance = 0;
    std::int64_t clearing = 0;
    std::int64_t available = 0;
    std::string id;
    Json transactions = Json::array();
    Json productList = Json::array();
    bool loading = false;
    Json rules = Json::object();
    // What the rules load fills in (none: the rules stay as they are).
    std::optional<Json> rulesAfterLoad;
    WithdrawalAnswer answer;
    // The withdrawal waits for `releaseWithdrawal` before it answers.
    bool holdWithdrawal = false;
    // Runs inside a call before it answers (a test changes the data or throws).
    std::function<void(const std::string& call)> onCall;

    std::map<std::string, int> calls;
    std::vector<api::WithdrawalRequest> withdrawals;
    int callCount(const std::string& call) const;

signals:
    void withdrawalReleased();

private:
    void record(const std::string& call);
};

} // namespace corvalin::shop
