#include "shop/wallet_rules.h"

#include "api/money.h"
#include "api/time_text.h"
#include "platform/ascii_text.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <algorithm>

namespace corvalin::shop {
namespace {

std::string reasonOf(const Json& transaction) {
    const Json& reason = orNull(transaction, "reason");
    return reason.is_null() ? std::string() : valueText(reason);
}

// The amount in whole cents (a fractional one rounds half away from zero); absent, not a
// number or out of range: 0.
std::int64_t amountCents(const Json& transaction) {
    return api::moneyCents(orNull(transaction, "amount")).value_or(0);
}

std::int64_t magnitudeOf(const Json& transaction) {
    const std::int64_t amount = amountCents(transaction);
    return amount < 0 ? -amount : amount;
}

} // namespace

std::string_view walletFilterKey(WalletFilter filter) {
    switch (filter) {
    case WalletFilter::credit:
        return "credit";
    case WalletFilter::debit:
        return "debit";
    case WalletFilter::all:
        break;
    }
    return "all";
}

bool isCreditTransaction(const Json& transaction) {
    const Json& type = orNull(transaction, "type");
    const std::string kind = type.is_null() ? std::string() : platform::asciiLower(valueText(type));
    if (kind == "credit")
        return true;
    if (kind == "debit")
        return false;
    return amountCents(transaction) >= 0;
}

std::int64_t signedTransactionAmount(const Json& transaction) {
    const std::int64_t magnitude = magnitudeOf(transaction);
    return isCreditTransaction(transaction) ? magnitude : -magnitude;
}

std::string signedAmountText(const Json& transaction) {
    const std::int64_t amount = signedTransactionAmount(transaction);
    return (amount < 0 ? "-" : "+") + transactionMagnitudeText(transaction);
}

std::string transactionMagnitudeText(const Json& transaction) {
    return ProductHelper::formatPrice(double(magnitudeOf(transaction)));
}

std::uint32_t transactionColor(const Json& transaction) {
    return isCreditTransaction(transaction) ? kCreditColor : kDebitColor;
}

std::uint32_t transactionDetailColor(const Json& transaction) {
    return signedTransactionAmount(transaction) > 0 ? kCreditColor : kDebitColor;
}

std::string_view transactionIcon(const Json& transaction) {
    const std::string reason = platform::asciiLower(reasonOf(transaction));
    if (reason == "purchase")
        return "shopping_cart";
    if (reason == "withdrawal")
        return "remove_circle_outline";
    if (reason == "deposit")
        return "add_circle_outline";
    if (reason == "commission" || reason == "commission_reversal")
        return "redeem";
    if (reason == "promo_cashback")
        return "card_giftcard";
    return "receipt";
}

std::string transactionTypeLabel(const texts::AppLocalizations& texts, const std::string& reason) {
    const std::string key = platform::asciiLower(reason);
    if (key == "purchase")
        return std::string(texts.purchase());
    if (key == "withdrawal")
        return std::string(texts.withdraw());
    if (key == "commission")
        return std::string(texts.referralReward());
    if (key == "commission_reversal")
        return std::string(texts.referralRewardReversed());
    if (key == "deposit")
        return std::string(texts.deposit());
    if (key == "promo_cashback")
        return std::string(texts.promoCashback());
    return reason;
}

std::optional<std::string> productIdFromReference(std::string_view reference) {
    constexpr std::string_view kPrefix = "product:";
    std::size_t start = 0;
    while (start <= reference.size()) {
        const std::size_t comma = reference.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? reference.size() : comma;
        const std::string_view part = reference.substr(start, end - start);
        if (part.substr(0, kPrefix.size()) == kPrefix)
            return std::string(part.substr(kPrefix.size()));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return std::nullopt;
}

std::string transactionDescription(const texts::AppLocalizations& texts, const Json& transaction,
                                   const Json& products) {
    const std::string reason = reasonOf(transaction);
    const Json& reference = orNull(transaction, "reference");
    if (reason == "purchase" && !reference.is_null() && products.is_array() && !products.empty()) {
        if (const auto productId = productIdFromReference(valueText(reference))) {
            for (const Json& product : products) {
                if (valueText(orNull(product, "id")) != *productId)
                    continue;
                const std::string name = valueText(orNull(product, "name"));
                if (!name.empty())
                    return std::string(texts.purchase()) + ": " +
                           ProductHelper::getProductName(texts, name);
                break;
            }
        }
    }
    if (reason == "promo_cashback")
        return std::string(texts.promoCashback());
    return transactionTypeLabel(texts, reason);
}

std::string relativeTimeText(const std::optional<std::string>& serviceTime, api::Microseconds now) {
    if (!serviceTime || serviceTime->empty())
        return {};
    const auto time = api::tryParseServerTime(serviceTime);
    if (!time)
        return *serviceTime;
    const std::int64_t elapsed = std::max<std::int64_t>(0, (now - time->wall).count());
    constexpr std::int64_t kMinute = 60'000'000;
    constexpr std::int64_t kHour = 60 * kMinute;
    constexpr std::int64_t kDay = 24 * kHour;
    const std::int64_t days = elapsed / kDay;
    const auto ago = [](std::int64_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many) + " ago";
    };
    if (days == 0) {
        if (const std::int64_t hours = elapsed / kHour; hours > 0)
            return std::to_string(hours) + " hours ago";
        const std::int64_t minutes = elapsed / kMinute;
        return minutes == 0 ? std::string("Just now") : std::to_string(minutes) + " min ago";
    }
    if (days == 1)
        return "Yesterday";
    if (days < 7)
        return std::to_string(days) + " days ago";
    if (days < 30)
        return ago(days / 7, "week", "weeks");
    if (days < 365)
        return ago(days / 30, "month", "months");
    return ago(days / 365, "year", "years");
}

Json filterTransactions(const Json& transactions, WalletFilter filter) {
    Json kept = Json::array();
    if (!transactions.is_array())
        return kept;
    for (const Json& transaction : transactions) {
        const bool credit = isCreditTransaction(transaction);
        if (filter == WalletFilter::all || (filter == WalletFilter::credit) == credit)
            kept.push_back(transaction);
    }
    return kept;
}

} // namespace corvalin::shop
