#pragma once

// What the wallet screen and the withdrawal need of the app-wide ApiProvider, as one small
// interface: the real one forwards to the provider (`ProviderWalletSupply`), tests and
// snapshots hand the screen a scripted one through the same lookup (`findWalletSupply`).

#include "api/wallet_records.h"
#include "platform/json.h"

#include <QObject>

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::shop {

// The service's answer to a withdrawal: its code (0: accepted) and message.
struct WithdrawalAnswer {
    std::int64_t code = 0;
    std::string message;
};

class WalletSupply : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAuthenticated() const = 0;
    virtual std::optional<std::string> authToken() const = 0;
    // Whole cents; the available part is the service's, else the balance less what clears.
    virtual std::int64_t walletBalance() const = 0;
    virtual std::int64_t clearingBalance() const = 0;
    virtual std::int64_t availableBalance() const = 0;
    virtual std::string walletId() const = 0;
    virtual Json walletTransactions() const = 0;
    virtual Json products() const = 0;
    virtual bool isLoading() const = 0;
    // The payout rules ("min_withdraw_config", "withdrawal_fee_config", "rate_fee_config",
    // "supported_currencies"); empty until loaded.
    virtual Json serviceRules() const = 0;

    virtual QCoro::Task<> loadWallet() = 0;
    virtual QCoro::Task<> loadReferralRules() = 0;
    // Sends the withdrawal with the token, once: a request that may have reached the service
    // is never sent again. Throws when no answer came.
    virtual QCoro::Task<WithdrawalAnswer> withdraw(api::WithdrawalRequest request,
                                                   std::string token) = 0;

signals:
    void changed();
};

// The wallet supply above the place: the app-wide object itself, its child, or a view of the
// ApiProvider made as the provider's child at the first lookup. None without a provider.
WalletSupply* findWalletSupply(const QObject* place);

} // namespace corvalin::shop
