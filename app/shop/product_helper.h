#pragma once

// The one place that turns the service's membership products into what the shop, the plan
// picker and the checkout show: sorted entries with badge and accent colour, money texts,
// plan names and durations, and the per-platform display prices from the service's rules.
// Every money text of the app is made by formatPrice or formatUsdPrice, in ASCII digits with
// a point and no grouping, whatever the locale.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::shop {

class ProductHelper {
public:
    // The accent colours, from the cheapest plan to the dearest.
    static constexpr std::uint32_t kBlue = 0xFF2196F3;
    static constexpr std::uint32_t kGreen = 0xFF66BB6A;
    static constexpr std::uint32_t kOrange = 0xFFFFB74D;
    static constexpr std::uint32_t kRed = 0xFFF44336;

    // Products sorted by price, then period, each with "originalPrice", "badge", "color" and
    // the purchase limits the service sent ("limit", "count", "purchase_count").
    static Json normalizeProducts(const Json& products);
    static Json buildProductEntry(const std::string& id, int index, bool lowest, bool highest,
                                  double period, double price, const Json& product, int count);
    static std::uint32_t planAccentColor(int index, int count, bool lowest, bool highest);

    // Money texts in the main currency (A$ by default) and in US dollars.
    static std::string formatPrice(double cents);
    static std::string formatUsdPrice(double cents);
    static std::string displayPriceText(const Json& product);
    static std::string originalPriceText(const Json& product);
    static bool hasDiscount(const Json& product);
    // The struck-through US price: ends in 99 cents; none without a discount or a US price.
    static std::optional<std::int64_t> usdOriginalPrice(const Json& product);
    static std::optional<std::string> usdOriginalPriceText(const Json& product);
    // Whole percent saved against the original price; 0 without a discount.
    static int discountPercent(const Json& product);

    static std::string badgeLabel(const texts::AppLocalizations& texts,
                                  const std::optional<std::string>& badge);
    static std::string periodDurationText(const texts::AppLocalizations& texts, double days);
    static std::string getProductName(const texts::AppLocalizations& texts,
                                      const std::string& name);
    static std::string normalizePlanName(std::string_view name);

    static std::optional<std::int64_t> displayPriceOf(const std::optional<std::string>& plan);
    static std::optional<std::int64_t> displayPriceUsdOf(const std::optional<std::string>& plan);
    static bool isSubscriptionPlan(const std::optional<std::string>& plan);
    // Replace the tables the service's rules announce (none or a non-object: empty).
    static void setDisplayPrices(const std::optional<Json>& prices);
    static void setSubscriptionPriceIds(const std::optional<Json>& ids);
    static const Json& displayPrices();
    static const Json& subscriptionPriceIds();

    // The currency word shown beside wallet amounts ("AUD" in English).
    static const std::string& mainCurrencyCode();
};

// A member of a map; null when absent or when the value is not a map.
const Json& orNull(const Json& map, const char* key);
// Cents as a plain amount with exactly two decimals and no prefix ("586.04"): the digits of
// every money text.
std::string amountText(double cents);
// A JSON number as double, or the fallback for anything else.
double numberOr(const Json& map, std::string_view key, double fallback);
// A JSON value as the text a screen shows ("" for null, numbers without a trailing ".0").
std::string valueText(const Json& value);
// Rounds halves away from zero.
std::int64_t roundHalfAway(double value);
// A number with at most one decimal, ASCII ("1.5", "2").
std::string oneDecimalText(double value);

} // namespace corvalin::shop
