#pragma once

// The inputs of the checkout sheet, made only by `makeCheckoutOptions` from the plan picker's
// choice, and the options as a map for the sheet's stand-in and the checkout.

#include "platform/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::shop {

struct CheckoutOptions {
    Json product = Json::object();       // the product map with "quantity"
    double amount = 0;                   // cents: unit price x quantity, or the unit price
    std::optional<double> walletBalance; // one-time orders only
    std::int64_t quantity = 1;
    bool isSubscription = false;
    std::optional<std::string> planName; // subscriptions only
};

// A subscription when the product bills as one and its plan is a subscription plan; else a
// one-time order of `quantity` units.
CheckoutOptions makeCheckoutOptions(const Json& product, double unitPrice, double walletBalance,
                                    std::int64_t quantity);

// The product's price shown on this platform: "displayPrice", else "price", else 0.
double unitPriceOf(const Json& product);

} // namespace corvalin::shop
