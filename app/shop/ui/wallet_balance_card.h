#pragma once

// The wallet's balance card: the teal card with the wallet id and currency, the current
// balance, the breakdown of what still clears (only while something does) and the withdraw
// button.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace corvalin::shop {

struct BalanceFigures {
    std::int64_t balance = 0;
    std::int64_t clearing = 0;
    std::int64_t available = 0;
    std::string walletId;
};

// The card ("wallet-balance-card"); `onWithdraw` runs after the button's haptic feedback.
QWidget* makeBalanceCard(const BalanceFigures& figures, std::function<void()> onWithdraw,
                         QWidget* parent);

// The tappable breakdown ("wallet-breakdown"): total, clearing and the emphasised available
// part; a tap explains the clearing periods in a sheet.
QWidget* makeBalanceBreakdownCard(const BalanceFigures& figures, QWidget* parent);

} // namespace corvalin::shop
