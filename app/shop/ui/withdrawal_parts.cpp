/*
 * Supplies the building blocks of a withdrawal form: a cost summary, a notice for a currency
 * without payouts, a captioned input with a message line, and a currency chooser with a floating
 * menu. The summary and the notice are built once from their arguments, while the input and the
 * chooser paint themselves from the current theme. The chooser lays its menu over the whole
 * window, so it must take it down itself; a pick closes the menu first and then reports the
 * currency to the owner.
 */
#include "shop/ui/withdrawal_parts.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::ThemeShapes;
using shell::withOpacity;

// Returns a reference into the theme. Code that keeps the colours for later, as the summary card's
// colour functions do, takes a copy.
const shell::WalletColors& walletColors(const QWidget* place) {
    return shell::themeOf(place).shapes().wallet;
}

QColor pineOn(const ThemeColors& c, const shell::WalletColors& wallet) {
    return c.brightness == shell::Brightness::dark ? wallet.mint : wallet.pine;
}

// The code "EUR" with the name "Euro" gives "EUR - Euro". The chooser, its menu and the
// unsupported panel share this wording.
QString currencyText(const CurrencySpec& spec) {
    return qs(std::string(spec.code) + " - " + std::string(spec.name));
}

// Takes a value widget that was made on the card, moves it into the row and renames it
// "summary-value", so a name set on it earlier is lost. The label takes the stretch, which pushes
// the value to the far edge. Tints are registered on the card, not on the row, which is a plain
// QWidget.
QWidget* summaryRow(const char* key, std::string_view label, QWidget* value, ThemedBox* card) {
    auto* row = new QWidget(card);
    row->setObjectName(key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = plainLabel(qs(label), row, 13);
    card->tint(name, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.75); });
    layout->addWidget(name, 1);
    value->setParent(row);
    value->setObjectName("summary-value");
    layout->addWidget(value);
    return row;
}

// The floating list of currencies over a barrier that closes it on a tap outside.
class CurrencyMenuOverlay : public QWidget {
public:
    // Covers the window's whole rectangle, so presses anywhere outside the panel land here and not
    // on the form below. The size is taken once, when the menu opens.
    CurrencyMenuOverlay(QWidget* window, std::function<void()> onOutside)
        : QWidget(window), onOutside_(std::move(onOutside)) {
        setObjectName("withdrawal-currency-barrier");
        setGeometry(window->rect());
    }
    void setPanel(QWidget* panel) { panel_ = panel; }

protected:
    // The menu's raised look: a soft shadow under the panel.
    void paintEvent(QPaintEvent*) override {
        // The panel is made as a child of the overlay and handed over afterwards, so there is none
        // yet right after construction.
        if (panel_ == nullptr)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& theme = shell::themeOf(this);
        const ThemeShapes& shapes = theme.shapes();
        QColor shadow = theme.colors().shadow;
        // QColor's alpha ends at 255, so the theme's value has to be 127 or less for the doubling
        // to fit.
        shadow.setAlpha(shapes.softShadow.alpha * 2);
        shell::paintSoftShadow(p, QRectF(panel_->geometry()), shell::scaleLength(12), shadow,
                               shell::scaleLength(16), shell::scaleLength(6));
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press on the panel that none of its children took arrives here as well, and must not
        // close the menu. The panel is a direct child, so its geometry and the event position
        // share the same coordinates.
        if (panel_ == nullptr || !panel_->geometry().contains(event->position().toPoint())) {
            event->accept();
            if (onOutside_)
                onOutside_();
        }
    }

private:
    std::function<void()> onOutside_;
    QWidget* panel_ = nullptr;
};

} // namespace

// Shows the way from balance to payout: the balance, the fixed fee, the conversion percentage,
// then the estimate. The estimate comes from convertedWithdrawal with the same balance, rules and
// currency code, not from the texts above it, so the rows agree only as long as the rules
// functions do.
QWidget* makeWithdrawalSummaryCard(std::int64_t balance, const Json& rules,
                                   const CurrencySpec& spec, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const shell::WalletColors wallet = walletColors(parent);
    const double r = shell::scaleLength(16);
    ThemedBox::Look look;
    // The gradient is made from the box passed in at painting time, so it runs from corner to
    // corner whatever size the layout gives the card.
    look.brush = [wallet](const ThemeColors&, const QRectF& box) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, withOpacity(wallet.mint, 0.14));
        gradient.setColorAt(1, withOpacity(wallet.deepGreen, 0.06));
        return QBrush(gradient);
    };
    look.border = [wallet](const ThemeColors&) { return withOpacity(wallet.mint, 0.28); };
    look.radii = {r, r, r, r};
    auto* card = new ThemedBox(std::move(look), parent);
    card->setObjectName("withdrawal-summary");
    auto* column = new QVBoxLayout(card);
    const int pad = px(shell::scaleLength(16));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(8)));
    auto* title = plainLabel(qs(texts.withdrawalSummary()), card, 15, 700);
    card->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    column->addWidget(title);

    // A double holds whole numbers exactly up to 2^53, so the conversion changes nothing for
    // balances below that.
    auto* balanceText = plainLabel(qs(ProductHelper::formatPrice(double(balance))), card, 14, 600);
    card->tint(balanceText, [](const ThemeColors& c) { return c.onSurface; });
    column->addWidget(
        summaryRow("withdrawal-summary-balance", texts.walletBalance(), balanceText, card));

    const auto feeTone = [](const ThemeColors& c) { return withOpacity(c.error, 0.8); };
    // The minus is only text in front of the formatted fee; withdrawalFixedFee itself is passed on
    // unchanged.
    auto* fee = plainLabel(qs("- " + ProductHelper::formatPrice(double(withdrawalFixedFee(rules)))),
                           card, 14, 600);
    card->tint(fee, feeTone);
    column->addWidget(summaryRow("withdrawal-summary-fee", texts.processingFee(), fee, card));

    const double chipRadius = shell::scaleLength(8);
    auto* chip = new ThemedBox({[](const ThemeColors& c) { return withOpacity(c.error, 0.08); },
                                {},
                                {},
                                1,
                                {chipRadius, chipRadius, chipRadius, chipRadius}},
                               card);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(px(shell::scaleLength(8)), px(shell::scaleLength(2)),
                                   px(shell::scaleLength(8)), px(shell::scaleLength(2)));
    // For the code "EUR" the chip reads "EUR " followed by the percentage text for that currency.
    auto* chipText = plainLabel(
        qs(std::string(spec.code) + " " + feePercentText(withdrawalFeePercent(rules, spec.code))),
        chip, 12, 600);
    chipText->setObjectName("withdrawal-conversion-chip");
    chip->tint(chipText, feeTone);
    chipLayout->addWidget(chipText);
    // Here the value is the whole chip, so the chip becomes "summary-value" and its label keeps
    // the name "withdrawal-conversion-chip".
    column->addWidget(
        summaryRow("withdrawal-summary-conversion", texts.conversionFee(), chip, card));

    auto* divider = new ThemedBox({[](const ThemeColors& c) { return c.divider; }}, card);
    // One pixel on purpose of being a hairline: unlike the other lengths it is not scaled.
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* received = plainLabel(
        qs(payoutEstimateText(convertedWithdrawal(balance, rules, spec.code))), card, 16, 700);
    card->tint(received, [wallet](const ThemeColors& c) { return pineOn(c, wallet); });
    auto* receivedRow =
        summaryRow("withdrawal-summary-received", texts.youllReceive(), received, card);
    column->addWidget(receivedRow);

    auto* noteRow = new QHBoxLayout();
    noteRow->setSpacing(px(shell::scaleLength(6)));
    auto* infoIcon = iconLabel("info_outline", card, 14);
    card->tint(infoIcon, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.55); });
    // Aligned to the top so the icon stays beside the first line when the note wraps.
    noteRow->addWidget(infoIcon, 0, Qt::AlignTop);
    auto* note = plainLabel(qs(texts.finalAmountMayVaryBased()), card, 11);
    note->setWordWrap(true);
    card->tint(note, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.6); });
    noteRow->addWidget(note, 1);
    column->addLayout(noteRow);
    return card;
}

// Purely a notice: it takes no handler and sets no tap action, so the user moves on by picking
// another currency elsewhere in the form.
QWidget* makeUnsupportedCurrencyPanel(const CurrencySpec& spec, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(16);
    auto* panel = new ThemedBox({[](const ThemeColors& c) { return c.surfaceVariant; },
                                 {},
                                 [](const ThemeColors& c) { return withOpacity(c.outline, 0.3); },
                                 1,
                                 {r, r, r, r}},
                                parent);
    panel->setObjectName("withdrawal-unsupported");
    auto* column = new QVBoxLayout(panel);
    const int pad = px(shell::scaleLength(24));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(px(shell::scaleLength(10)));
    auto* icon = iconLabel("info_outline", panel, 40);
    panel->tint(icon, [](const ThemeColors& c) { return c.primary; });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name = plainLabel(currencyText(spec), panel, 16, 600);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    panel->tint(name, [](const ThemeColors& c) { return c.onSurface; });
    column->addWidget(name);
    auto* soon = plainLabel(qs(texts.comingSoon()), panel, 14, 600);
    soon->setObjectName("withdrawal-coming-soon");
    soon->setAlignment(Qt::AlignCenter);
    panel->tint(soon, [](const ThemeColors& c) { return c.primary; });
    column->addWidget(soon);
    auto* hint = plainLabel(qs(texts.wereWorkingSupportCurrencyWithdrawals()), panel, 13);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    panel->tint(hint, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.7); });
    column->addWidget(hint);
    return panel;
}

// Stacks the caption, the box with the input, and the message line. The box is a plain QWidget
// whose look is drawn in eventFilter, and the text colours are set in paintEvent.
LabeledField::LabeledField(const QString& label, const QString& hint, FieldKeyboard keyboard,
                           const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(6)));
    caption_ = plainLabel(label, this, 13, 600);
    caption_->setObjectName("field-label");
    caption_->setWordWrap(true);
    column->addWidget(caption_);
    // A filled box around a frameless input; its border shows the focus.
    box_ = new QWidget(this);
    box_->installEventFilter(this);
    auto* row = new QHBoxLayout(box_);
    row->setContentsMargins(px(shell::scaleLength(12)), px(shell::scaleLength(4)),
                            px(shell::scaleLength(12)), px(shell::scaleLength(4)));
    input_ = new QLineEdit(box_);
    input_->setObjectName("field-input");
    input_->setFrame(false);
    input_->setMinimumHeight(px(shell::scaleLength(40)));
    // Otherwise macOS would draw its own focus ring inside the box, next to the border that
    // already shows the focus.
    input_->setAttribute(Qt::WA_MacShowFocusRect, false);
    input_->setPlaceholderText(hint);
    input_->setText(text);
    input_->setFont(shell::sizedFont(input_, shell::scaleFontSize(14)));
    input_->installEventFilter(this);
    // The hints steer the on-screen keyboard only. Hardware keys and pasted text can still bring
    // in other characters, so the text needs its own check before use.
    if (keyboard == FieldKeyboard::email)
        input_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    else if (keyboard == FieldKeyboard::number)
        input_->setInputMethodHints(Qt::ImhDigitsOnly);
    row->addWidget(input_);
    column->addWidget(box_);
    message_ = plainLabel({}, this, 12);
    message_->setObjectName("field-message");
    message_->setWordWrap(true);
    // A hidden widget takes no room in the layout, so the field is shorter until there is a
    // message.
    message_->hide();
    column->addWidget(message_);
    shell::followTheme(this);
}

// An empty message hides the line. Its visibility matters beyond the text: the box draws the error
// border only while the line is visible.
void LabeledField::setMessage(const QString& message) {
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}

bool LabeledField::eventFilter(QObject* watched, QEvent* event) {
    // The focus belongs to the input but the border belongs to the box, which would not repaint by
    // itself when the focus moves.
    if (watched == input_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        box_->update();
    // Painting on the box from here is allowed because its own paint event is being delivered.
    // Returning false lets the event go on to the box, and a plain QWidget adds nothing over the
    // drawing.
    if (watched == box_ && event->type() == QEvent::Paint) {
        const auto& c = shell::themeOf(this).colors();
        QPainter p(box_);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = input_->hasFocus();
        const double width = focused ? 2.0 : 1.0;
        // A pen is centred on its path, so the path moves in by half the width: 1 when focused,
        // 0.5 otherwise. The outer edge stays in the same place and the stroke is not clipped.
        const QRectF area =
            QRectF(box_->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        const double r = shell::scaleLength(12);
        p.setBrush(c.surfaceVariant);
        // Focus wins over an error: a field with a message shows teal while it is being edited and
        // the error colour once the focus leaves. With neither, the border is transparent and only
        // the fill is seen.
        p.setPen(QPen(focused                 ? walletColors(this).teal
                      : message_->isVisible() ? c.error
                                              : QColor(Qt::transparent),
                      width));
        p.drawRoundedRect(area, r, r);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// Draws nothing itself. It hands the current theme's colours to the three children, so a repaint
// is enough to bring them up to date.
void LabeledField::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPalette ink = caption_->palette();
    ink.setColor(QPalette::WindowText, c.onSurface);
    caption_->setPalette(ink);
    QPalette field = input_->palette();
    field.setColor(QPalette::Text, c.onSurface);
    field.setColor(QPalette::PlaceholderText, withOpacity(c.onSurface, 0.45));
    // The input's own background is transparent so that the box's rounded fill shows through.
    field.setColor(QPalette::Base, Qt::transparent);
    input_->setPalette(field);
    QPalette errorInk = message_->palette();
    errorInk.setColor(QPalette::WindowText, c.error);
    message_->setPalette(errorInk);
}

// `menu` is the list of currencies on offer. A pick leaves `selected_` as it is and only goes to
// `onSelect`, so the new currency shows once the owner builds a chooser with it.
CurrencyChooser::CurrencyChooser(std::vector<CurrencySpec> menu, const CurrencySpec& selected,
                                 std::function<void(const CurrencySpec&)> onSelect, QWidget* parent)
    : QWidget(parent), specs_(std::move(menu)), selected_(selected),
      onSelect_(std::move(onSelect)) {
    setObjectName("withdrawal-currency-chooser");
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(px(shell::scaleLength(52)));
    shell::followTheme(this);
}

// The menu is a child of the window, not of the chooser, so it would outlive it, with handlers
// that still hold `this`.
CurrencyChooser::~CurrencyChooser() {
    hideMenu();
}

void CurrencyChooser::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        toggleMenu();
}

void CurrencyChooser::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = shell::scaleLength(12);
    // Half a pixel in, so a one pixel outline falls on whole pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(c.surfaceVariant);
    p.setPen(QPen(menuOpen() ? c.primary : withOpacity(c.outline, 0.4), menuOpen() ? 1.5 : 1));
    p.drawRoundedRect(box, r, r);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int pad = px(shell::scaleLength(14));
    const int iconSide = px(shell::scaleIconSize(20));
    const QFont iconFont = shell::materialIconFont(iconSide);
    const QRect inner = rect().adjusted(pad, 0, -pad, 0);
    QRect lead(inner.left(), 0, iconSide, height());
    QRect trail(inner.right() - iconSide, 0, iconSide, height());
    // Painter coordinates are not mirrored for right-to-left layouts, so the two icon places are
    // swapped by hand.
    if (rtl)
        std::swap(lead, trail);
    p.setFont(iconFont);
    p.setPen(walletColors(this).teal);
    // The string is the icon's name; the icon font draws it as a single glyph.
    p.drawText(lead, Qt::AlignCenter, QStringLiteral("account_balance_wallet"));
    p.setPen(withOpacity(c.onSurface, 0.6));
    p.drawText(trail, Qt::AlignCenter,
               menuOpen() ? QStringLiteral("arrow_drop_up") : QStringLiteral("arrow_drop_down"));
    const QFont font = shell::sizedFont(this, shell::scaleFontSize(15), 500);
    p.setFont(font);
    p.setPen(c.onSurface);
    const int gap = px(shell::scaleLength(10));
    // The same room is left on both sides, so the box is right for either direction. Unscaled, a
    // 300 wide chooser leaves 300 - 2 * (14 + 20 + 10) = 212 for the text, and anything longer is
    // elided.
    const QRect textBox = inner.adjusted(iconSide + gap, 0, -(iconSide + gap), 0);
    p.drawText(
        textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
        QFontMetrics(font).elidedText(currencyText(selected_), Qt::ElideRight, textBox.width()));
}

void CurrencyChooser::toggleMenu() {
    if (menuOpen())
        hideMenu();
    else
        showMenu();
}

void CurrencyChooser::hideMenu() {
    // Does nothing without a menu, so the destructor and every handler may call it freely. The
    // call can come from the overlay's own mouse handler or from a row's tap, so the overlay is
    // deleted later, not at once. The pointer is cleared right away because the object still
    // exists until then, and the repaint turns the arrow and border back.
    if (menu_) {
        menu_->hide();
        menu_->deleteLater();
        menu_.clear();
        update();
    }
}

// Measures the room from the chooser's lower edge to the window's bottom, less a small margin:
// unscaled, a window 800 high with the chooser ending at 500 gives 292. A result of 80 or less, or
// one within a pixel of the last, is dropped and the earlier measure stays.
void CurrencyChooser::measureMenuSpace() {
    QWidget* top = window();
    const int chooserBottom = mapTo(top, QPoint(0, height())).y();
    const double space = top->height() - chooserBottom - shell::scaleLength(8);
    if (space > 80 && std::abs(space - menuSpace_) > 1)
        menuSpace_ = space;
}

void CurrencyChooser::showMenu() {
    QWidget* top = window();
    measureMenuSpace();
    // Parented to the window so the menu can reach past the form and is not clipped by it. The
    // handler's `this` stays valid because the destructor removes the menu.
    auto* overlay = new CurrencyMenuOverlay(top, [this] { hideMenu(); });
    menu_ = overlay;
    const double r = shell::scaleLength(12);
    auto* panel = new ThemedBox({[](const ThemeColors& c) { return c.surface; },
                                 {},
                                 [](const ThemeColors& c) { return withOpacity(c.outline, 0.5); },
                                 1,
                                 {r, r, r, r}},
                                overlay);
    panel->setObjectName("withdrawal-currency-menu");
    overlay->setPanel(panel);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has no parent at first; the scroll area takes ownership in setWidget, after the rows are in
    // place.
    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    const int inset = px(shell::scaleLength(6));
    rows->setContentsMargins(inset, inset, inset, inset);
    rows->setSpacing(0);
    for (const CurrencySpec& spec : specs_) {
        // Currencies are matched by code alone.
        const bool chosen = spec.code == selected_.code;
        const double rowRadius = shell::scaleLength(8);
        ThemedBox::Look look;
        if (chosen)
            look.fill = [](const ThemeColors& c) { return withOpacity(c.primaryContainer, 0.3); };
        look.radii = {rowRadius, rowRadius, rowRadius, rowRadius};
        auto* row = new ThemedBox(std::move(look), list);
        row->setObjectName(qs("withdrawal-currency-" + std::string(spec.code)));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(px(shell::scaleLength(12)), px(shell::scaleLength(10)),
                                      px(shell::scaleLength(12)), px(shell::scaleLength(10)));
        auto* text = plainLabel(currencyText(spec), row, 14, chosen ? 600 : 400);
        row->tint(text, [](const ThemeColors& c) { return c.onSurface; });
        rowLayout->addWidget(text);
        // The spec is copied because the row's handler must not depend on the loop's reference
        // into `specs_`. The menu closes before the callback, since closing uses this chooser's
        // members and the callback may replace the chooser; nothing touches it afterwards.
        row->setOnTap([this, spec] {
            platform::playHaptic(platform::HapticFeedback::selectionClick);
            hideMenu();
            if (onSelect_)
                onSelect_(spec); // may rebuild the form that holds this chooser
        });
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(scroll);

    // The overlay starts at the window's top left corner, so window coordinates serve directly as
    // the panel's position inside it.
    const QPoint origin = mapTo(top, QPoint(0, height() + px(shell::scaleLength(4))));
    // Falls back to half the window's height as long as no usable space has been measured.
    const double limit = menuSpace_ > 0 ? menuSpace_ : top->height() / 2.0;
    const int wanted = list->sizeHint().height() + 2;
    // The panel is as high as its list or the limit, whichever is less, and the list scrolls when
    // cut. Unscaled, with the chooser ending at 500 in an 800 high window, a list of 500 wants 502
    // but gets 292: from 504 to 796, just short of the bottom edge.
    panel->setGeometry(origin.x(), origin.y(), width(), std::min(wanted, int(limit)));
    overlay->show();
    // Puts the barrier above the window's other children, so it gets the presses first. The update
    // after it repaints the chooser in its open look.
    overlay->raise();
    update();
}

} // namespace corvalin::shop
