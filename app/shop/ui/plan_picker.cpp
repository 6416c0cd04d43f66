/*
 * Builds the plan picker and runs it as a sheet that ends in a purchase callback. The quantity
 * lives in the model alone: a press on minus, plus or a quick pick changes the model, and refresh
 * then copies its state into the labels and buttons. openPlanPickerSheet wraps the view in a
 * sheet, whose buy button closes it with the quantity of that moment. The waiting coroutine
 * receives that number and passes it on.
 */
#include "shop/ui/plan_picker.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/cards.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/shop_card_rules.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QPointer>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// Gives no colour when the product is not an object, has no "color" or holds something other than
// an integer there, such as a string or 1.5; callers then fall back to the theme.
std::optional<QColor> productColour(const Json& product) {
    if (!product.is_object())
        return std::nullopt;
    const auto found = product.find("color");
    if (found == product.end() || !found->is_number_integer())
        return std::nullopt;
    // The conversion keeps the low 32 bits, so a colour stored as a signed number works too: -1
    // becomes 0xFFFFFFFF.
    return argb(found->get<std::uint32_t>());
}

// The product's colour is looked up once and captured by value, so the returned function may
// outlive the product. The fallback is taken from the theme passed in at each call and so follows
// a theme change.
ColourOf accentOf(const Json& product) {
    const auto colour = productColour(product);
    return [colour](const ThemeColors& c) { return colour.value_or(c.primary); };
}

void tap() {
    platform::playHaptic(platform::HapticFeedback::selectionClick);
}

} // namespace

PlanPickerView::PlanPickerView(Json product, QWidget* parent)
    : QWidget(parent), model_(std::move(product)) {
    setObjectName("plan-picker");
    const auto& texts = shopTexts(parent != nullptr ? static_cast<QObject*>(parent) : this);
    // The parameter has been moved into the model by now, so the product is read back from there.
    const ColourOf accent = accentOf(model_.product());
    auto* column = new QVBoxLayout(this);
    const int side = px(shell::scaleLength(20));
    column->setContentsMargins(side, px(shell::scaleLength(12)), side, px(shell::scaleLength(12)));
    column->setSpacing(px(shell::scaleLength(16)));

    // The section card takes its rows as a finished list, so they are collected first. That lets
    // the saving row be left out entirely when the model has none to show.
    std::vector<QWidget*> details;
    auto* price = new shell::InfoRow(qs(texts.price()), QString::fromStdString(model_.priceText()));
    price->setObjectName("plan-picker-price");
    details.push_back(price);
    auto* duration = new shell::InfoRow(qs(texts.duration()),
                                        QString::fromStdString(model_.durationText(texts)));
    duration->setObjectName("plan-picker-duration");
    details.push_back(duration);
    if (model_.showsSaving()) {
        auto* save =
            new shell::InfoRow(qs(texts.save()), QString::fromStdString(model_.savingText()));
        save->setObjectName("plan-picker-save");
        details.push_back(save);
    }
    column->addWidget(new shell::SectionCard(qs(texts.packageDetails()), details, "info", this));

    std::vector<QWidget*> features;
    for (const std::string& line : packageFeatureTexts(texts)) {
        auto* row = new ThemedBox({});
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, px(shell::scaleLength(8)));
        layout->setSpacing(px(shell::scaleLength(10)));
        auto* check = iconLabel("check", row, 18);
        row->tint(check, accent);
        auto* text = plainLabel(QString::fromStdString(line), row, 14);
        text->setWordWrap(true);
        row->tint(text, [](const ThemeColors& c) { return c.onSurface; });
        layout->addWidget(check);
        layout->addWidget(text, 1);
        features.push_back(row);
    }
    column->addWidget(new shell::SectionCard(qs(texts.features()), features, "verified", this));

    // The quantity card: minus, the field, plus; the quick picks below.
    const double r = shell::scaleLength(16);
    auto* quantityCard = new ThemedBox(
        {[](const ThemeColors& c) { return c.surfaceVariant; }, {}, {}, 1, {r, r, r, r}}, this);
    quantityCard->setObjectName("plan-picker-quantity");
    auto* quantityColumn = new QVBoxLayout(quantityCard);
    const int pad = px(shell::scaleLength(16));
    quantityColumn->setContentsMargins(pad, pad, pad, pad);
    quantityColumn->setSpacing(px(shell::scaleLength(12)));
    auto* quantityTitle = plainLabel(qs(texts.quantity()), quantityCard, 15, 600);
    quantityCard->tint(quantityTitle, [](const ThemeColors& c) { return c.onSurface; });
    quantityColumn->addWidget(quantityTitle);
    auto* stepper = new QHBoxLayout();
    minus_ = new ShopButton(
        {}, "remove", ShopButton::Style::outlined, accent,
        [this] {
            // The button is disabled at the limit, but the handler checks again, so a press that
            // gets through gives neither a haptic nor a change. The model has to change before
            // refresh, which only shows what the model holds.
            if (!model_.canDecrease())
                return;
            tap();
            model_.decrease();
            refresh();
        },
        quantityCard);
    minus_->setObjectName("plan-picker-minus");
    quantityField_ = plainLabel({}, quantityCard, 20, 700);
    quantityField_->setObjectName("plan-picker-quantity-value");
    quantityField_->setAlignment(Qt::AlignCenter);
    quantityCard->tint(quantityField_, [](const ThemeColors& c) { return c.onSurface; });
    plus_ = new ShopButton(
        {}, "add", ShopButton::Style::outlined, accent,
        [this] {
            // The same guard as for minus, at the upper limit.
            if (!model_.canIncrease())
                return;
            tap();
            model_.increase();
            refresh();
        },
        quantityCard);
    plus_->setObjectName("plan-picker-plus");
    stepper->addWidget(minus_);
    stepper->addWidget(quantityField_, 1);
    stepper->addWidget(plus_);
    quantityColumn->addLayout(stepper);
    auto* picks = new QHBoxLayout();
    picks->setSpacing(px(shell::scaleLength(8)));
    for (const int pick : PlanPickerModel::kQuickPicks) {
        auto* button = new ShopButton(
            QString::number(pick), {}, ShopButton::Style::outlined, accent,
            [this, pick] {
                tap();
                // A pick sets the quantity outright, whatever it was before, so it needs no limit
                // check here.
                model_.pick(pick);
                refresh();
            },
            quantityCard);
        button->setObjectName(QStringLiteral("plan-picker-pick-%1").arg(pick));
        button->setDesignHeight(36);
        picks->addWidget(button, 1);
        // The number is kept beside its button so that refresh can tell which pick matches the
        // quantity.
        quickPicks_.emplace_back(pick, button);
    }
    quantityColumn->addLayout(picks);
    column->addWidget(quantityCard);

    // The summary bar: the total amount and the total duration.
    auto* summary =
        new ThemedBox({[accent](const ThemeColors& c) { return withOpacity(accent(c), 0.08); },
                       {},
                       {},
                       1,
                       {r, r, r, r}},
                      this);
    summary->setObjectName("plan-picker-summary");
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(pad, pad, pad, pad);
    // Builds one caption and value column. The value label is returned through the reference,
    // which sets the member that refresh fills later. Leading and trailing alignment swap sides in
    // a right-to-left layout.
    const auto pair = [&](std::string_view label, QLabel*& value, const char* key, bool trailing,
                          ColourOf colour) {
        auto* box = new QVBoxLayout();
        auto* caption = plainLabel(qs(label), summary, 12);
        summary->tint(caption, [](const ThemeColors& c) { return c.mutedText; });
        value = plainLabel({}, summary, 18, 700);
        value->setObjectName(key);
        summary->tint(value, colour);
        const Qt::Alignment align = trailing ? Qt::AlignTrailing : Qt::AlignLeading;
        caption->setAlignment(align);
        value->setAlignment(align);
        box->addWidget(caption);
        box->addWidget(value);
        summaryRow->addLayout(box, 1);
    };
    pair(texts.amount(), totalAmount_, "plan-picker-total-amount", false, accent);
    pair(texts.duration(), totalDuration_, "plan-picker-total-duration", true,
         [](const ThemeColors& c) { return c.onSurface; });
    column->addWidget(summary);
    // The quantity and total labels are still empty here. This call must stay last, because
    // refresh uses each of the widgets made above without a null check.
    refresh();
}

// Resolves the accent against the current theme into a plain colour; unlike the tint functions,
// the result does not follow a later theme change.
QColor PlanPickerView::accent() const {
    return accentOf(model_.product())(shell::themeOf(this).colors());
}

// Must run after each change to the model. With the range of 1 to 12, a quantity of 1 disables
// minus and 12 disables plus.
void PlanPickerView::refresh() {
    const auto& texts = shopTexts(this);
    quantityField_->setText(QString::number(model_.quantity()));
    totalAmount_->setText(QString::fromStdString(model_.totalAmountText()));
    totalDuration_->setText(QString::fromStdString(model_.totalDurationText(texts)));
    minus_->setEnabled(model_.canDecrease());
    plus_->setEnabled(model_.canIncrease());
    for (auto& [pick, button] : quickPicks_) {
        // At quantity 3 the pick 3 is filled and the others are outlined; at 4 no pick matches and
        // all are outlined.
        const bool selected = pick == model_.quantity();
        button->setButtonStyle(selected ? ShopButton::Style::filled : ShopButton::Style::outlined);
        button->setChecked(selected);
    }
}

QCoro::Task<> openPlanPickerSheet(QWidget* context, Json product,
                                  std::function<void(int quantity)> onPurchase) {
    const auto& texts = shopTexts(context);
    // The check comes first because value() throws on JSON that is not an object. Such a product,
    // or one without a name, gives an empty name.
    const std::string name =
        valueText(product.is_object() ? product.value("name", Json("")) : Json(""));
    auto* view = new PlanPickerView(product, context);
    // The context served as parent so the constructor could find its texts there. Detached, the
    // view is no longer deleted along with the context and can be placed in the sheet's scrolling
    // content.
    view->setParent(nullptr);
    const QColor accent = view->accent();
    // The buy handler may outlive the view, so it holds a guarded pointer and does nothing once
    // the view is gone.
    QPointer<PlanPickerView> picker(view);
    shell::SheetAction buy;
    buy.label = qs(texts.purchaseNow());
    buy.primary = true;
    buy.color = accent;
    buy.onPressed = [picker] {
        if (!picker)
            return;
        platform::playHaptic(platform::HapticFeedback::mediumImpact);
        // The quantity is read at the press, not when the sheet opens, and travels as the sheet's
        // result.
        closeSheetWith(picker, picker->model().quantity());
    };
    auto shown = shell::showTitledSheet(
        scrollingSheetContent(view), context, buy, "workspace_premium",
        QString::fromStdString(ProductHelper::getProductName(texts, name)), accent);
    const QVariant result = co_await std::move(shown);
    // Closing with 3 runs onPurchase(3). A sheet closed without a value leaves the result invalid
    // and buys nothing. The view is not touched here, as it may be gone with the sheet.
    if (result.isValid() && onPurchase)
        onPurchase(result.toInt());
}

} // namespace corvalin::shop
