#pragma once

// How the wallet screen reads the service's transactions: direction, signed amount and its
// text, colour, icon, type label, the product a purchase refers to, the description, the
// relative time and the direction filter. Pure functions over the transaction maps; every
// money text goes through ProductHelper::formatPrice.

#include "api/service_clock.h"
#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shop {

// The transaction list's direction filter.
enum class WalletFilter { all, credit, debit };

// "all", "credit" or "debit".
std::string_view walletFilterKey(WalletFilter filter);

// "type" decides ("credit"/"debit", any case); otherwise a non-negative amount is a credit.
bool isCreditTransaction(const Json& transaction);
// The amount's magnitude in whole cents, positive for a credit and negative otherwise: the
// service's sign is not trusted.
std::int64_t signedTransactionAmount(const Json& transaction);
// "+A$5.00" or "-A$12.50"; zero is always "+".
std::string signedAmountText(const Json& transaction);
// The amount without a sign, as the detail sheet shows it.
std::string transactionMagnitudeText(const Json& transaction);

inline constexpr std::uint32_t kCreditColor = 0xFF4CAF50;
inline constexpr std::uint32_t kDebitColor = 0xFFF44336;
std::uint32_t transactionColor(const Json& transaction);
// The detail sheet's tint: green only for an amount above zero.
std::uint32_t transactionDetailColor(const Json& transaction);
// A Material icon name by the reason.
std::string_view transactionIcon(const Json& transaction);

// The localized label of a reason; an unknown reason is shown as received.
std::string transactionTypeLabel(const texts::AppLocalizations& texts, const std::string& reason);
// The product id of the first reference part that begins with "product:".
std::optional<std::string> productIdFromReference(std::string_view reference);
// "Purchase: Monthly Package" when a purchase names a known product, else the type label.
std::string transactionDescription(const texts::AppLocalizations& texts, const Json& transaction,
                                   const Json& products);

// "Just now", "5 min ago", "3 hours ago", "Yesterday", "4 days ago", "2 weeks ago", ... the
// same in every language. An unreadable time is returned as received, a missing one is empty;
// a time after `now` counts as now.
std::string relativeTimeText(const std::optional<std::string>& serviceTime, api::Microseconds now);

// The transactions that pass the filter, in the service's order.
Json filterTransactions(const Json& transactions, WalletFilter filter);

} // namespace corvalin::shop
