#include "shop/ui/checkout_promo_section.h"

#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/settings.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/loading_spinner.h"
#include "shop/checkout_controller.h"
#include "shop/promo_rules.h"
#include "shop/ui/checkout_palette.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace corvalin::shop {

namespace {

QHBoxLayout* titleRow(QWidget* box, const QString& title, std::optional<QColor> iconColour) {
    auto* row = new QHBoxLayout();
    row->setSpacing(px(shell::scaleLength(8)));
    auto* icon = iconLabel("local_offer", box, 20);
    if (iconColour) {
        QPalette palette = icon->palette();
        palette.setColor(QPalette::WindowText, *iconColour);
        icon->setPalette(palette);
    }
    row->addWidget(icon);
    row->addWidget(plainLabel(title, box, 15, 600), 1);
    return row;
}

} // namespace

PromoSection::PromoSection(CheckoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("checkout-promo");
    const auto& texts = shopTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const int pad = px(shell::scaleLength(14));
    const double radius = shell::scaleLength(14);
    // Both boxes lie on the sheet's surface.
    const ColourOf onSurface = [](const shell::ThemeColors& c) { return c.surface; };

    entry_ = new ThemedBox(
        {[](const shell::ThemeColors& c) { return shell::withOpacity(c.onSurface, 0.03); }, nullptr,
         [](const shell::ThemeColors& c) { return c.divider; }, 1,
         shell::CornerRadii{radius, radius, radius, radius}, onSurface},
        this);
    auto* entryColumn = new QVBoxLayout(entry_);
    entryColumn->setContentsMargins(pad, pad, pad, pad);
    entryColumn->setSpacing(px(shell::scaleLength(10)));
    entryColumn->addLayout(titleRow(entry_, qs(texts.promoCode()), std::nullopt));
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setSpacing(px(shell::scaleLength(10)));
    field_ = new QLineEdit(entry_);
    field_->setObjectName("checkout-promo-field");
    field_->setPlaceholderText(
        QString::fromStdString(platform::appSettings().promoCode.value_or("")));
    field_->setMaxLength(8);
    field_->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    field_->setMinimumHeight(px(shell::scaleLength(44)));
    connect(field_, &QLineEdit::textEdited, field_, [this](const QString& text) {
        const QString kept = QString::fromStdString(filterPromoInput(text.toStdString()));
        if (kept != text)
            field_->setText(kept);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!controller_.promoChecking())
            apply();
    });
    fieldRow->addWidget(field_, 1);
    applyButton_ = new ShopButton(
        qs(texts.apply()), {}, ShopButton::Style::filled, nullptr, [this] { apply(); }, entry_);
    applyButton_->setObjectName("checkout-promo-apply");
    applyButton_->setDesignHeight(44);
    auto* spinnerHolder = new QVBoxLayout(applyButton_);
    spinnerHolder->setContentsMargins(0, 0, 0, 0);
    applySpinner_ = new shell::LoadingSpinner(18, QColor(Qt::white), 2, applyButton_);
    spinnerHolder->addWidget(applySpinner_, 0, Qt::AlignCenter);
    fieldRow->addWidget(applyButton_);
    entryColumn->addLayout(fieldRow);
    error_ = plainLabel({}, entry_, 12);
    error_->setObjectName("checkout-promo-error");
    error_->setWordWrap(true);
    entry_->tint(error_, [](const shell::ThemeColors& c) { return c.error; });
    entryColumn->addWidget(error_);
    column->addWidget(entry_);

    const QColor green = checkoutPalette::successGreen();
    applied_ = new ThemedBox(
        {[green](const shell::ThemeColors&) { return shell::withOpacity(green, 0.08); }, nullptr,
         [green](const shell::ThemeColors&) { return green; }, 1,
         shell::CornerRadii{radius, radius, radius, radius}, onSurface},
        this);
    auto* appliedColumn = new QVBoxLayout(applied_);
    appliedColumn->setContentsMargins(pad, pad, pad, pad);
    appliedColumn->setSpacing(px(shell::scaleLength(8)));
    appliedColumn->addLayout(titleRow(applied_, qs(texts.promoCode()), green));
    auto* appliedRow = new QHBoxLayout();
    appliedText_ = plainLabel({}, applied_, 14, 600);
    appliedText_->setObjectName("checkout-promo-applied");
    appliedText_->setWordWrap(true);
    applied_->tint(appliedText_,
                   [](const shell::ThemeColors&) { return checkoutPalette::darkGreen(); });
    appliedRow->addWidget(appliedText_, 1);
    auto* remove = new ShopButton(
        qs(texts.remove()), {}, ShopButton::Style::text, nullptr,
        [this] {
            platform::playHaptic(platform::HapticFeedback::lightImpact);
            controller_.removePromoCode();
        },
        applied_);
    remove->setObjectName("checkout-promo-remove");
    appliedRow->addWidget(remove);
    appliedColumn->addLayout(appliedRow);
    credit_ = plainLabel({}, applied_, 12);
    credit_->setObjectName("checkout-promo-credit");
    credit_->setWordWrap(true);
    applied_->tint(credit_, [](const shell::ThemeColors&) { return checkoutPalette::darkGreen(); });
    appliedColumn->addWidget(credit_);
    column->addWidget(applied_);

    QLineEdit* field = field_;
    controller_.onPromoFieldCleared = [field] {
        field->clear();
        field->setCursorPosition(0);
    };
    refresh();
}

void PromoSection::apply() {
    platform::launch(this, controller_.applyPromoCode(field_->text().toStdString()));
}

void PromoSection::refresh() {
    const auto& texts = shopTexts(this);
    const bool applied = controller_.appliedPromoCode().has_value();
    entry_->setVisible(!applied);
    applied_->setVisible(applied);
    const bool checking = controller_.promoChecking();
    applyButton_->setEnabled(!checking);
    applyButton_->setText(checking ? QString() : qs(texts.apply()));
    applySpinner_->setVisible(checking);
    const auto& error = controller_.promoErrorText();
    error_->setText(error ? platform::shownOutsideText(*error) : QString()); // may be the service's
    error_->setVisible(error.has_value());
    if (applied) {
        const int percent = controller_.promoDiscountPercent().value_or(0);
        appliedText_->setText(
            QString::fromStdString(texts.promoApplied(*controller_.appliedPromoCode(), percent)));
        credit_->setVisible(percent > 0 && percent < 100);
        credit_->setText(QString::fromStdString(texts.percentCreditedBack(percent)));
    }
}

} // namespace corvalin::shop
