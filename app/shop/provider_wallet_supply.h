#pragma once

// The wallet's supply over the app-wide ApiProvider: forwards every call, sends withdrawals
// through the app's REST client and relays the provider's `changed()`.

#include "shop/wallet_supply.h"

namespace corvalin::api {
class ApiProvider;
}

namespace corvalin::shop {

class ProviderWalletSupply final : public WalletSupply {
    Q_OBJECT

public:
    explicit ProviderWalletSupply(api::ApiProvider& provider, QObject* parent = nullptr);

    bool isAuthenticated() const override;
    std::optional<std::string> authToken() const override;
    std::int64_t walletBalance() const override;
    std::int64_t clearingBalance() const override;
    std::int64_t availableBalance() const override;
    std::string walletId() const override;
    Json walletTransactions() const override;
    Json products() const override;
    bool isLoading() const override;
    Json serviceRules() const override;

    QCoro::Task<> loadWallet() override;
    QCoro::Task<> loadReferralRules() override;
    QCoro::Task<WithdrawalAnswer> withdraw(api::WithdrawalRequest request,
                                           std::string token) override;

private:
    api::ApiProvider& provider_;
};

} // namespace corvalin::shop
