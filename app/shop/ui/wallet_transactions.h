#pragma once

// The wallet's transaction parts: the direction filter pills, one row per transaction, the
// area below the filters (spinner, empty state or list) and the detail sheet.

#include "platform/json.h"
#include "shop/wallet_rules.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace corvalin::shop {

// The three filter pills ("wallet-filter-all", "-credit", "-debit"); the selected one is mint
// with a pine border. A tap gives haptic feedback and hands the new filter on.
QWidget* makeFilterRow(WalletFilter current, std::function<void(WalletFilter)> onChange,
                       QWidget* parent);

// One transaction ("wallet-transaction-" and its id): the icon in a tinted circle, the
// description over the relative time, and the signed amount; a tap runs `onTap`.
QWidget* makeTransactionRow(const Json& transaction, const Json& products, api::Microseconds now,
                            std::function<void()> onTap, QWidget* parent);

// What stands below the filters: a spinner while loading ("wallet-loading"), the empty state
// ("wallet-empty"), or the rows ("wallet-transactions").
QWidget* makeTransactionArea(bool loading, const Json& transactions, const Json& products,
                             std::function<void(const Json&)> onTap, QWidget* parent);

// The titled sheet of one transaction: its id, type, status and time, then its amount and
// reason; tinted green for an amount above zero, red otherwise.
QCoro::Task<> showTransactionDetails(QWidget* context, Json transaction, Json products);

} // namespace corvalin::shop
