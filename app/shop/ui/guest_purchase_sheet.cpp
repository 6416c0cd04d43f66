/*
 * Builds a sheet of two paragraphs with a cancel and a create-account button, shows it, and
 * suspends the caller until it closes. Each button closes the sheet with a bool, and that value
 * comes back through the awaited task as the answer.
 */
#include "shop/ui/guest_purchase_sheet.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"

#include <QVBoxLayout>

namespace corvalin::shop {

QCoro::Task<bool> askGuestToRegister(QWidget* context) {
    const auto& texts = shopTexts(context);
    auto* content = new ThemedBox({});
    content->setObjectName("guest-purchase-dialog");
    auto* column = new QVBoxLayout(content);
    // One scaled length serves both directions: the full value at the sides, half of it, rounded
    // down, at top and bottom.
    const int side = px(shell::scaleLength(24));
    column->setContentsMargins(side, side / 2, side, side / 2);
    auto* body = plainLabel(qs(texts.dataStoredDeviceOnlyIf()) + "\n\n" +
                                qs(texts.beforePayLinkUsernameEmail()),
                            content, 14);
    body->setWordWrap(true);
    content->tint(body, [](const shell::ThemeColors& c) { return c.onSurface; });
    column->addWidget(body);
    column->addStretch(1);
    auto* cancel = new ShopButton(
        qs(texts.cancel()), {}, ShopButton::Style::text, {},
        [content] { closeSheetWith(content, false); }, content);
    cancel->setObjectName("guest-purchase-cancel");
    column->addWidget(cancel, 0, Qt::AlignTrailing);

    shell::SheetAction create;
    create.label = qs(texts.createAccountNow());
    create.primary = true;
    create.onPressed = [content] { closeSheetWith(content, true); };
    auto answer = shell::showTitledSheet(content, context, create, "person_add",
                                         qs(texts.youreUsingTemporaryGuestAccount()));
    const QVariant result = co_await std::move(answer);
    // A sheet closed without a value gives an invalid QVariant, which counts as false, so a
    // dismissal is no consent to register.
    co_return result.isValid() && result.toBool();
}

} // namespace corvalin::shop
