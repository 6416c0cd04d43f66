#include "shop/ui/checkout_bodies.h"

#include "platform/qr_code.h"
#include "platform/shown_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/qr_image.h"
#include "shop/checkout_controller.h"
#include "shop/product_helper.h"
#include "shop/ui/checkout_palette.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalin::shop {

namespace {

QVBoxLayout* centredColumn(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, px(shell::scaleLength(16)), 0, px(shell::scaleLength(16)));
    column->setSpacing(px(shell::scaleLength(14)));
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return column;
}

void colour(QWidget* widget, QColor c) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, c);
    widget->setPalette(palette);
}

} // namespace

QrBody::QrBody(CheckoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("checkout-qr-body");
    auto* column = centredColumn(this);
    const int side = px(shell::scaleLength(180));
    code_ = new QLabel(this);
    code_->setObjectName("checkout-qr");
    code_->setFixedSize(side + px(shell::scaleLength(24)), side + px(shell::scaleLength(24)));
    code_->setAlignment(Qt::AlignCenter);
    column->addWidget(code_, 0, Qt::AlignHCenter);
    hint_ = plainLabel({}, this, 14);
    hint_->setObjectName("checkout-qr-hint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    const QColor green = checkoutPalette::successGreen();
    const double r = shell::scaleLength(12);
    auto* cashback = new ThemedBox(
        {[green](const shell::ThemeColors&) { return shell::withOpacity(green, 0.1); }, nullptr,
         [green](const shell::ThemeColors&) { return green; }, 1, shell::CornerRadii{r, r, r, r},
         [](const shell::ThemeColors& c) { return c.surface; }},
        this);
    cashback->setObjectName("checkout-cashback");
    auto* cashbackRow = new QHBoxLayout(cashback);
    const int pad = px(shell::scaleLength(12));
    cashbackRow->setContentsMargins(pad, pad, pad, pad);
    auto* gift = iconLabel("card_giftcard", cashback, 20);
    colour(gift, green);
    cashbackRow->addWidget(gift);
    cashbackText_ = plainLabel({}, cashback, 13, 500);
    cashbackText_->setWordWrap(true);
    cashback->tint(cashbackText_,
                   [](const shell::ThemeColors&) { return checkoutPalette::darkGreen(); });
    cashbackRow->addWidget(cashbackText_, 1);
    cashback_ = cashback;
    column->addWidget(cashback);

    auto* waiting = new QHBoxLayout();
    waiting->setSpacing(px(shell::scaleLength(8)));
    waiting->addStretch(1);
    waiting->addWidget(new shell::LoadingSpinner(16, std::nullopt, 2, this));
    auto* waitingText = plainLabel(qs(shopTexts(this).waitingForPayment()), this, 13);
    waitingText->setObjectName("checkout-waiting");
    waiting->addWidget(waitingText);
    waiting->addStretch(1);
    column->addLayout(waiting);
    // The code is drawn by the first refresh, when the face is shown: it may be made ahead,
    // before the payment's answer carries the page's address. The rest is known already, so
    // the answer changes nothing else and the face needs no new layout then.
    refreshTexts();
}

void QrBody::paintEvent(QPaintEvent*) {
    // The white rounded box under the code, in both brightnesses.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = shell::themeOf(this);
    p.setPen(QPen(theme.colors().divider, 1)); // keeps the box apart from a light surface
    p.setBrush(theme.shapes().qr.paper);
    const double r = shell::scaleLength(16);
    p.drawRoundedRect(QRectF(code_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void QrBody::refreshTexts() {
    const auto& texts = shopTexts(this);
    hint_->setText(qs(controller_.selectedMethodId() == "wechat_pay"
                          ? texts.openWechatAnotherDeviceScan()
                          : texts.scanPhoneCompletePayment()));
    const auto cashback = controller_.cashbackCents();
    cashback_->setVisible(cashback.has_value());
    if (cashback)
        cashbackText_->setText(QString::fromStdString(
            texts.cashbackCredited(ProductHelper::formatPrice(double(*cashback)))));
}

void QrBody::refresh() {
    const QString text = QString::fromStdString(controller_.redirectUrl().value_or(""));
    if (!drawn_ || text != shownText_) {
        drawn_ = true;
        shownText_ = text;
        code_->setProperty("qrText", text);
        // Level L, square modules, a quiet margin of 10 inside the 180 square.
        const auto qr =
            platform::QrCode::encode(text.toStdString(), platform::QrErrorCorrection::low);
        if (qr) {
            const auto& look = shell::themeOf(this).shapes().qr;
            const double ratio = devicePixelRatioF();
            code_->setPixmap(QPixmap::fromImage(shell::renderQrImage(
                *qr, px(shell::scaleLength(180)),
                shell::QrDrawStyle{look.ink, look.paper, shell::scaleLength(10),
                                   shell::QrModuleShape::square},
                ratio)));
        } else {
            code_->clear();
        }
    }
    refreshTexts();
}

ProgressBody::ProgressBody(CheckoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("checkout-progress-body");
    auto* column = centredColumn(this);
    column->addSpacing(px(shell::scaleLength(24)));
    column->addWidget(new shell::LoadingSpinner(40, std::nullopt, 3, this), 0, Qt::AlignHCenter);
    text_ = plainLabel({}, this, 16, 500);
    text_->setObjectName("checkout-progress-text");
    hint_ = plainLabel({}, this, 13);
    hint_->setObjectName("checkout-progress-hint");
    nextCheck_ = plainLabel({}, this, 13);
    nextCheck_->setObjectName("checkout-next-check");
    for (QLabel* label : {text_, hint_, nextCheck_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    const QColor muted = shell::themeOf(this).colors().mutedText;
    colour(hint_, muted);
    colour(nextCheck_, muted);
    refresh();
}

void ProgressBody::refresh() {
    const auto& texts = shopTexts(this);
    const PaymentState state = controller_.state();
    const bool waiting = state == PaymentState::redirecting || state == PaymentState::polling;
    text_->setText(qs(state == PaymentState::redirecting ? texts.completePaymentInYourBrowser()
                      : state == PaymentState::polling   ? texts.confirmingYourPayment()
                                                         : texts.pleaseWait()));
    hint_->setVisible(waiting);
    nextCheck_->setVisible(waiting);
    if (waiting) {
        hint_->setText(qs(texts.thisMayTakeAMoment()));
        nextCheck_->setText(
            QString::fromStdString(texts.nextCheckIn(controller_.secondsToNextCheck())));
    }
}

ResultBody::ResultBody(CheckoutController& controller, bool success, QWidget* parent)
    : QWidget(parent), controller_(controller), success_(success) {
    setObjectName(success ? "checkout-success" : "checkout-error");
    auto* column = centredColumn(this);
    column->addSpacing(px(shell::scaleLength(16)));
    const int side = px(shell::scaleLength(88));
    disc_ = new QWidget(this);
    disc_->setFixedSize(side, side);
    auto* discLayout = new QVBoxLayout(disc_);
    discLayout->setContentsMargins(0, 0, 0, 0);
    const QColor tone =
        success ? checkoutPalette::successGreen() : shell::themeOf(this).colors().error;
    auto* icon = iconLabel(success ? "check_circle" : "warning", disc_, 48);
    colour(icon, tone);
    discLayout->addWidget(icon, 0, Qt::AlignCenter);
    column->addWidget(disc_, 0, Qt::AlignHCenter);
    text_ = plainLabel({}, this, success ? 18 : 15, success ? 700 : 500);
    text_->setObjectName(success ? "checkout-success-text" : "checkout-error-text");
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    colour(text_, tone);
    column->addWidget(text_);
    refresh();
}

void ResultBody::refresh() {
    const auto& texts = shopTexts(this);
    if (success_) {
        text_->setText(qs(texts.paymentSuccessful()));
        return;
    }
    const auto& error = controller_.errorText();
    // The error may be the service's own message.
    text_->setText(error ? platform::shownOutsideText(*error) : qs(texts.somethingWentWrong()));
}

void ResultBody::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone =
        success_ ? checkoutPalette::successGreen() : shell::themeOf(this).colors().error;
    p.setPen(Qt::NoPen);
    p.setBrush(shell::withOpacity(tone, 0.12));
    p.drawEllipse(QRectF(disc_->geometry()));
}

} // namespace corvalin::shop
