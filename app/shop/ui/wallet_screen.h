#pragma once

// The wallet page at "/wallet": the balance card with what still clears, the transactions
// with their direction filter and detail sheet, and the way into a withdrawal. It keeps no
// wallet data of its own: it reads the supply when it builds and builds again after its own
// loads, after a filter change and when its language changes.

#include "platform/timers.h"
#include "shop/wallet_rules.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

namespace corvalin::shop {

class WalletSupply;

class WalletScreen : public QWidget {
public:
    // `timers`: the clock of the time limits (the system's when none).
    explicit WalletScreen(QWidget* parent = nullptr, platform::Timers* timers = nullptr);

    // Reloads the wallet and the payout rules, then builds the page again.
    QCoro::Task<> loadWallet();
    WalletFilter filter() const { return filter_; }
    void setFilter(WalletFilter filter);
    // The withdraw button's action, with the available balance shown on the card.
    void withdraw();
    WalletSupply* supply() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void rebuildContent();
    QWidget* makeContent();
    void fadeIn();
    void leave();
    QCoro::Task<> runWithdrawal();

    platform::Timers& timers_;
    QPointer<WalletSupply> supply_;
    WalletFilter filter_ = WalletFilter::all;
    std::int64_t shownAvailable_ = 0;
    bool built_ = false;
    bool withdrawing_ = false;
    QWidget* holder_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace corvalin::shop
