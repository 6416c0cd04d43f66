#pragma once

// The purchase road after the plan picker: the sign-in and guest checks, the checkout with
// the chosen options, and the refresh and messages after a successful payment.

#include "platform/json.h"
#include "shop/checkout_options.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace corvalin::shop {

class ShopSupply;

// The steps that leave the shop: each has the app's own form, and tests replace them.
struct PurchaseSeams {
    // The guest dialog; true when the user chose to create an account.
    std::function<QCoro::Task<bool>(QWidget* context)> askGuestToRegister;
    // Opens a location over the shop and completes when the user comes back (or the shop
    // went meanwhile).
    std::function<QCoro::Task<>(QWidget* context, std::string location)> pushAndWait;
    // The checkout sheet; its result map, none when it closed without payment.
    std::function<QCoro::Task<std::optional<Json>>(QWidget* context, CheckoutOptions options)>
        openCheckout;
};
// The process's seams (the app's own forms until a test replaces them).
PurchaseSeams& purchaseSeams();
PurchaseSeams defaultPurchaseSeams();

// Runs the purchase of `quantity` periods of `product` from the shop `screen`; true when a
// payment completed. The flow ends quietly when the screen goes.
QCoro::Task<bool> purchaseProduct(QWidget* screen, QPointer<ShopSupply> supply, Json product,
                                  int quantity);

// What the checkout is opened with: the product, its unit price and the wallet balance.
using StartCheckout = std::function<QCoro::Task<std::optional<Json>>(
    QWidget* context, Json product, double unitPrice, double walletBalance)>;

QCoro::Task<bool> runCheckout(QWidget* screen, QPointer<ShopSupply> supply,
                              std::function<void()> onSuccess, StartCheckout start, Json product);

} // namespace corvalin::shop
