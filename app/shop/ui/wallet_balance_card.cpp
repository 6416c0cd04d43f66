/*
 * Builds the wallet's balance card and its breakdown as widget trees from one BalanceFigures
 * value. Nothing here updates a finished card, so new figures need a new one. makeBalanceCard()
 * stacks the top row, the balance, the optional breakdown and the withdraw button inside
 * GradientCard, which paints the background within the margins that also hold its content. Texts
 * of unknown length go through FittingLabel, which fits them again at each resize.
 */
#include "shop/ui/wallet_balance_card.h"

#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/layout_side_text.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// One line of text that never wraps: cut with an ellipsis, or its font scaled down until the
// text fits the width.
class FittingLabel : public QLabel {
public:
    enum class Mode { elide, shrink };
    FittingLabel(const QString& text, Mode mode, QWidget* parent)
        : QLabel(parent), full_(text), mode_(mode) {
        // Keeps characters such as angle brackets in a text from being read as markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        // This and the Ignored policy let the layout make the label narrower than its text;
        // otherwise the text's own width would hold the row open and fit() would have nothing to
        // do.
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Sets the font that shrinking starts from. Shrink mode needs a size given in pixels, since
    // QFont::pixelSize() is -1 for a font sized in points.
    void setBaseFont(const QFont& font) {
        base_ = font;
        setFont(font);
        fit();
    }
    // text() may return the shortened form; this returns the whole one.
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        // At the minimum width there is no room to fit to, so text and font stay as they are.
        if (width() <= 1)
            return;
        if (mode_ == Mode::elide) {
            // Cut from full_ and not from the text shown, so a label that widens gets its
            // characters back.
            setText(QFontMetrics(font()).elidedText(full_, Qt::ElideRight, width()));
            return;
        }
        // Measured from base_ and not from the current font, so the text grows again with the
        // label. With a 34 px base and a text 400 px wide, a label of 200 px gets 34 * 200 / 400 =
        // 17 px; at 50 px the result of 4 is raised to the floor of 8.
        QFont font = base_;
        const double wanted = QFontMetricsF(base_).horizontalAdvance(full_);
        if (wanted > width() && wanted > 0)
            font.setPixelSize(std::max(8, int(base_.pixelSize() * width() / wanted)));
        setFont(font);
    }

    QString full_;
    Mode mode_;
    QFont base_;
};

// The card's teal gradient with its soft teal shadow, a little inside its own rectangle.
class GradientCard : public QWidget {
public:
    explicit GradientCard(QWidget* parent) : QWidget(parent) {
        const int m = shadowMargin();
        // Leaves room for the shadow, more below than above because it falls downwards. With m =
        // 12 the margins are 12 left, 6 top, 12 right and 18 bottom.
        setContentsMargins(m, m / 2, m, m + m / 2);
        shell::followTheme(this);
    }
    static int shadowMargin() { return px(shell::scaleLength(12)); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& wallet = shell::themeOf(this).shapes().wallet;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painted card is the widget less its contents margins, the same area the layout
        // fills, so background and content share their edges.
        const QRectF card = QRectF(rect()).marginsRemoved(contentsMargins().toMarginsF());
        const double r = shell::scaleLength(20);
        // Painted first, so that the gradient covers the part of the shadow under the card.
        shell::paintSoftShadow(p, card, r, withOpacity(wallet.teal, 0.22), shell::scaleLength(20),
                               shell::scaleLength(8));
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, wallet.teal);
        gradient.setColorAt(1, wallet.deepGreen);
        p.fillPath(shell::roundedPath(card, {r, r, r, r}), gradient);
    }
};

// The card's text colour (white in both brightnesses).
QColor onCard(const QWidget* place) {
    return shell::themeOf(place).shapes().wallet.onCard;
}

// Changes one role in a copy of the widget's palette and leaves the others. The colour is read
// once, when the label is made.
void paintWhite(QWidget* widget, double opacity) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, withOpacity(onCard(widget), opacity));
    widget->setPalette(palette);
}

QLabel* whiteLabel(const QString& text, QWidget* parent, double size, int weight, double opacity) {
    auto* label = plainLabel(text, parent, size, weight);
    paintWhite(label, opacity);
    return label;
}

QWidget* topRow(const BalanceFigures& figures, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(shell::scaleLength(10)));
    const QColor white = onCard(parent);
    // Both colour functions ignore the theme colours handed to them and use the card's own text
    // colour, captured by value.
    auto* circle = iconDisc(
        "account_balance_wallet", 36, 20,
        [white](const ThemeColors&) { return withOpacity(white, 0.2); },
        [white](const ThemeColors&) { return white; }, row);
    layout->addWidget(circle);
    if (!figures.walletId.empty()) {
        auto* id = new FittingLabel(qs(figures.walletId), FittingLabel::Mode::elide, row);
        id->setObjectName("wallet-id");
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Scaling may not take the id below 8 px.
        mono.setPixelSize(std::max(8, px(shell::scaleFontSize(10))));
        id->setBaseFont(mono);
        paintWhite(id, 0.7);
        // Beside the icon, in either direction (the id is Latin in every language).
        id->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        shell::alignToLayoutSide(id);
        layout->addWidget(id, 1);
    } else {
        // Without an id a stretch takes its place, which keeps the currency code at the far end of
        // the row.
        layout->addStretch(1);
    }
    auto* code = whiteLabel(qs(ProductHelper::mainCurrencyCode()), row, 14, 600, 0.9);
    code->setObjectName("wallet-currency-code");
    layout->addWidget(code);
    return row;
}

QWidget* figureRow(const char* key, std::string_view label, std::int64_t cents, bool emphasised,
                   QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const double opacity = emphasised ? 0.95 : 0.75;
    const int weight = emphasised ? 700 : 400;
    layout->addWidget(whiteLabel(qs(label), row, 13, weight, opacity), 1);
    // formatPrice() takes a double; whole cents convert exactly up to 2^53.
    auto* value =
        whiteLabel(qs(ProductHelper::formatPrice(double(cents))), row, 13, weight, opacity);
    value->setObjectName("wallet-figure-value");
    layout->addWidget(value);
    return row;
}

} // namespace

// Shows the three amounts as they are passed in; the available part is not worked out here from
// total and clearing.
QWidget* makeBalanceBreakdownCard(const BalanceFigures& figures, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(12);
    auto* card = new ThemedBox(
        {[white = onCard(parent)](const ThemeColors&) { return withOpacity(white, 0.1); },
         {},
         {},
         1,
         {r, r, r, r}},
        parent);
    card->setObjectName("wallet-breakdown");
    auto* column = new QVBoxLayout(card);
    const int pad = px(shell::scaleLength(12));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(6)));
    auto* header = new QHBoxLayout();
    header->setSpacing(px(shell::scaleLength(6)));
    header->addWidget(whiteLabel(qs(texts.commissionBalance()), card, 13, 600, 0.95), 1);
    auto* info = iconLabel("info_outline", card, 16);
    paintWhite(info, 0.8);
    header->addWidget(info);
    column->addLayout(header);
    column->addWidget(
        figureRow("wallet-breakdown-total", texts.total(), figures.balance, false, card));
    column->addWidget(
        figureRow("wallet-breakdown-clearing", texts.clearing(), figures.clearing, false, card));
    column->addWidget(figureRow("wallet-breakdown-available", texts.availableAlt(),
                                figures.available, true, card));
    // The card keeps this handler itself, which is why it can hold the card as a raw pointer.
    card->setOnTap([card] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        // Looked up at the tap, so the sheet does not depend on a reference taken when the card
        // was built.
        const auto& t = shopTexts(card);
        platform::launch(card, shell::showInfoSheet(card, qs(t.commissionAddedWalletSoonSomeone()),
                                                    qs(t.commissionBalance())));
    });
    return card;
}

QWidget* makeBalanceCard(const BalanceFigures& figures, std::function<void()> onWithdraw,
                         QWidget* parent) {
    const auto& texts = shopTexts(parent);
    auto* card = new GradientCard(parent);
    card->setObjectName("wallet-balance-card");
    auto* outer = new QVBoxLayout(card); // inside the card's shadow margins
    // The card's contents margins still apply around the layout; with none added here, the body
    // fills exactly the painted area.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(card);
    auto* column = new QVBoxLayout(body);
    const int pad = px(shell::scaleLength(20));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(8)));
    column->addWidget(topRow(figures, body));
    column->addSpacing(px(shell::scaleLength(8)));
    column->addWidget(whiteLabel(qs(texts.currentBalance()), body, 14, 400, 0.85));
    auto* balance = new FittingLabel(qs(ProductHelper::formatPrice(double(figures.balance))),
                                     FittingLabel::Mode::shrink, body);
    balance->setObjectName("wallet-balance");
    // The size must go through setBaseFont(): fit() works from base_ and would replace a font set
    // directly.
    balance->setBaseFont(shell::sizedFont(balance, shell::scaleFontSize(34), 700));
    paintWhite(balance, 1.0);
    column->addWidget(balance);
    // With a balance of 5000 and 1200 clearing the breakdown appears; at zero or below it is left
    // out, and the available amount with it.
    if (figures.clearing > 0) {
        column->addSpacing(px(shell::scaleLength(4)));
        column->addWidget(makeBalanceBreakdownCard(figures, body));
    }
    column->addSpacing(px(shell::scaleLength(8)));
    auto* withdraw = new ShopButton(
        qs(texts.withdrawAction()), "arrow_upward", ShopButton::Style::outlined,
        [white = onCard(parent)](const ThemeColors&) { return white; },
        [onWithdraw = std::move(onWithdraw)] {
            platform::playHaptic(platform::HapticFeedback::lightImpact);
            // An empty callback is allowed; the button then gives its haptic tap and does nothing
            // more.
            if (onWithdraw)
                onWithdraw();
        },
        body);
    withdraw->setObjectName("wallet-withdraw");
    withdraw->setDesignHeight(46);
    column->addWidget(withdraw);
    outer->addWidget(body);
    return card;
}

} // namespace corvalin::shop
