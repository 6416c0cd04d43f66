/*
 * Builds the checkout's inputs from a product map and decides between a subscription and a
 * one-time order.
 */
#include "shop/checkout_options.h"

#include "shop/product_helper.h"

namespace corvalin::shop {

double unitPriceOf(const Json& product) {
    return numberOr(product, "displayPrice", numberOr(product, "price", 0));
}

CheckoutOptions makeCheckoutOptions(const Json& product, double unitPrice, double walletBalance,
                                    std::int64_t quantity) {
    CheckoutOptions options;
    options.product = product;
    const std::string plan =
        valueText(product.is_object() ? product.value("name", Json()) : Json());
    // Billing value and plan name must both say subscription. The is_object tests keep value()
    // from being called on something that is not a map.
    const bool subscription = product.is_object() &&
                              product.value("billing", Json()) == Json("subscription") &&
                              ProductHelper::isSubscriptionPlan(plan);
    if (subscription) {
        // The quantity and wallet balance passed in are dropped here; walletBalance stays unset.
        options.amount = unitPrice;
        options.quantity = 1;
        options.isSubscription = true;
        options.planName = plan;
    } else {
        // For example, 499 cents x 3 units gives 1497.
        options.amount = unitPrice * double(quantity);
        options.walletBalance = walletBalance;
        options.quantity = quantity;
    }
    return options;
}

} // namespace corvalin::shop
