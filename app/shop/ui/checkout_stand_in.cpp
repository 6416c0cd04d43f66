#include "shop/ui/checkout_stand_in.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/cards.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"

#include <QVBoxLayout>

namespace corvalin::shop {

QCoro::Task<std::optional<Json>> openCheckoutStandIn(QWidget* context, CheckoutOptions options) {
    const auto& texts = shopTexts(context);
    auto* content = new QWidget();
    content->setObjectName("checkout-stand-in");
    auto* column = new QVBoxLayout(content);
    const int side = px(shell::scaleLength(24));
    column->setContentsMargins(side, side / 2, side, side / 2);
    const auto row = [&](std::string_view label, const std::string& value, const char* key) {
        auto* info = new shell::InfoRow(qs(label), QString::fromStdString(value), nullptr, content);
        info->setObjectName(key);
        column->addWidget(info);
    };
    row(texts.quantity(), std::to_string(options.quantity), "checkout-quantity");
    row(texts.amount(), ProductHelper::formatPrice(options.amount), "checkout-amount");
    if (options.walletBalance)
        row(texts.walletBalance(), ProductHelper::formatPrice(*options.walletBalance),
            "checkout-wallet");
    row(texts.duration(),
        ProductHelper::periodDurationText(
            texts, numberOr(options.product, "period", 30) *
                       double(options.isSubscription ? 1 : options.quantity)),
        "checkout-duration");
    column->addStretch(1);

    shell::SheetAction close;
    close.label = qs(texts.cancel());
    close.onPressed = [content] { closeSheetWith(content, QVariant()); };
    const std::string name =
        options.planName.value_or(valueText(options.product.value("name", Json(""))));
    auto shown =
        shell::showTitledSheet(scrollingSheetContent(content), context, close, "shopping_cart",
                               QString::fromStdString(ProductHelper::getProductName(texts, name)));
    co_await std::move(shown);
    co_return std::nullopt;
}

} // namespace corvalin::shop
