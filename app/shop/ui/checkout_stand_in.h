#pragma once

#include "platform/json.h"
#include "shop/checkout_options.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace corvalin::shop {

// Stands in for the checkout sheet until payments land: shows the options it was opened with
// ("checkout-stand-in") and closes without a payment.
QCoro::Task<std::optional<Json>> openCheckoutStandIn(QWidget* context, CheckoutOptions options);

} // namespace corvalin::shop
