/*
 * Builds the card entry box and reports its edits to the checkout controller. An edit is reduced
 * to a limited number of digits and formatted; a textChanged listener then passes on the field's
 * text, and the controller's answer can move the focus from number to expiry to CVC. Number edits
 * also refresh the scheme indicator and the expiry tick from the controller's state. The fields
 * are frameless and transparent, so the form paints the box, the dividers and the focus border
 * beneath them. takeCard() later reads the same fields afresh.
 */
#include "shop/ui/checkout_card_form.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/formatted_line_edit.h"
#include "shell/ui/icon_glyphs.h"
#include "shop/card_rules.h"
#include "shop/card_token_client.h"
#include "shop/checkout_controller.h"
#include "shop/payment_methods.h"
#include "shop/ui/checkout_method_list.h"
#include "shop/ui/checkout_palette.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QDate>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalin::shop {

namespace {

// The scheme indicator after the number: the detected scheme's mark, or the three common marks
// faded while no scheme is known.
class BrandIndicator : public QWidget {
public:
    explicit BrandIndicator(QWidget* parent) : QWidget(parent) {
        setObjectName("checkout-card-brand");
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(px(shell::scaleLength(4)));
    }
    void show(CardType type, bool empty) {
        // The starting values, unknown and empty, equal what a blank form passes on its first
        // call, so the row's count is tested too; without it the three faded marks would not be
        // built.
        if (type == type_ && empty == empty_ && row_->count() > 0)
            return;
        type_ = type;
        empty_ = empty;
        // takeAt() hands over the layout item but not ownership of its widget, so both are
        // deleted; it returns null once the row is empty, which ends the loop.
        while (QLayoutItem* item = row_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (type != CardType::unknown) {
            MethodIcon icon{MethodIcon::Kind::glyph, {}, glyphFor(type)};
            if (type == CardType::unionpay)
                icon = MethodIcon{MethodIcon::Kind::material, "credit_card", 0};
            row_->addWidget(makeMethodIcon(icon, argb(cardBrandColor(type)), 24, this));
            setProperty("brand", QString::fromStdString(cardTypeText(type)));
            setProperty("fade", 1.0);
            return;
        }
        // An empty field shows the three marks at 0.6; digits that match no known scheme dim them
        // to 0.3.
        const double fade = empty ? 0.6 : 0.3;
        for (const CardType shown : {CardType::visa, CardType::mastercard, CardType::amex}) {
            auto* mark = makeMethodIcon({MethodIcon::Kind::glyph, {}, glyphFor(shown)},
                                        argb(cardBrandColor(shown)), 20, this);
            auto* effect = new QGraphicsOpacityEffect(mark);
            effect->setOpacity(fade);
            mark->setGraphicsEffect(effect);
            row_->addWidget(mark);
        }
        setProperty("brand", QString::fromStdString(cardTypeText(type)));
        setProperty("fade", fade);
    }

protected:
    // Scheme marks keep their own colours; on the dark surface they stand on a pale plate, as
    // on the method tiles.
    void paintEvent(QPaintEvent*) override {
        // A fully transparent plate colour means no plates. A parent paints before its children,
        // so the plates come out under the mark labels.
        const QColor plate = shell::themeOf(this).colors().brandPlate;
        if (plate.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        const double radius = shell::scaleLength(3);
        for (int i = 0; i < row_->count(); ++i) {
            const QWidget* mark = row_->itemAt(i)->widget();
            if (mark == nullptr)
                continue;
            // The glyph's own height, centred where the row stretched the label.
            QRectF glyph(mark->geometry());
            // For a label stretched to 48 with a size hint of 24, the centre is 24, the top moves
            // to 12 and the plate covers 12 to 36.
            const double height = std::min<double>(glyph.height(), mark->sizeHint().height());
            glyph.setTop(glyph.center().y() - height / 2);
            glyph.setHeight(height);
            p.drawRoundedRect(glyph.adjusted(-2, 0, 2, 0), radius, radius);
        }
    }

private:
    static char32_t glyphFor(CardType type) {
        switch (type) {
        case CardType::visa:
            return cardGlyph::kVisa;
        case CardType::mastercard:
            return cardGlyph::kMastercard;
        case CardType::amex:
            return cardGlyph::kAmex;
        case CardType::discover:
            return cardGlyph::kDiscover;
        case CardType::jcb:
            return cardGlyph::kJcb;
        default:
            return cardGlyph::kVisa;
        }
    }

    QHBoxLayout* row_ = nullptr;
    CardType type_ = CardType::unknown;
    bool empty_ = true;
};

QLineEdit* cardField(const char* key, const QString& hint, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setPlaceholderText(hint);
    field->setFrame(false);
    // These hints steer on-screen keyboards only: a digit pad, no prediction, and a request not to
    // store what is typed. Letters from a hardware keyboard or a paste still arrive and are
    // removed by digitsUpTo().
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData |
                               Qt::ImhNoAutoUppercase);
    field->setMinimumHeight(px(shell::scaleLength(48)));
    field->setFont(shell::sizedFont(field, shell::scaleFontSize(16)));
    // The card must never reach the system's clipboard history or a context menu's tools.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setAttribute(Qt::WA_InputMethodEnabled, true);
    return field;
}

// Reduces an edit to its first `limit` digits and puts the cursor after them, so the formatters
// start from bare digits. With a limit of 4, "12 / 345" becomes "1234" with the cursor at 4; text
// without digits becomes empty with the cursor at 0.
shell::TextValue digitsUpTo(const shell::TextValue& value, std::size_t limit) {
    shell::TextValue kept = value;
    kept.text = shell::digitsOf(value.text).substr(0, limit);
    kept.selectionStart = kept.selectionEnd = static_cast<int>(kept.text.size());
    return kept;
}

} // namespace

// Lays out the box, then attaches the formatters and listeners, and calls refresh() last because
// that needs the fields, the indicator and the tick to exist. The controller is kept by reference
// and must outlive the form.
CardForm::CardForm(CheckoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("checkout-card-form");
    const auto& texts = shopTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(10)));
    column->addWidget(plainLabel(qs(texts.cardInformation()), this, 15, 600));

    box_ = new QWidget(this);
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(0);
    const int pad = px(shell::scaleLength(14));
    auto* numberRow = new QHBoxLayout();
    numberRow->setContentsMargins(pad, 0, pad, 0);
    number_ = cardField("checkout-card-number", "1234 1234 1234 1234", box_);
    numberRow->addWidget(number_, 1);
    brand_ = new BrandIndicator(box_);
    numberRow->addWidget(brand_);
    boxColumn->addLayout(numberRow);
    boxColumn->addSpacing(1); // the divider is painted here

    auto* lower = new QHBoxLayout();
    lower->setContentsMargins(pad, 0, pad, 0);
    lower->setSpacing(pad * 2);
    expiry_ = cardField("checkout-card-expiry", "MM / YY", box_);
    lower->addWidget(expiry_, 1);
    expiryTick_ = iconLabel("check_circle", box_, 18);
    expiryTick_->setObjectName("checkout-card-expiry-valid");
    QPalette tick = expiryTick_->palette();
    tick.setColor(QPalette::WindowText, checkoutPalette::validTick());
    expiryTick_->setPalette(tick);
    lower->addWidget(expiryTick_);
    cvc_ = cardField("checkout-card-cvc", "CVC", box_);
    cvc_->setEchoMode(QLineEdit::Password); // shown as dots
    lower->addWidget(cvc_, 1);
    auto* cvcIcon = iconLabel("credit_card", box_, 18);
    auto* cvcFade = new QGraphicsOpacityEffect(cvcIcon);
    cvcFade->setOpacity(0.4);
    cvcIcon->setGraphicsEffect(cvcFade);
    lower->addWidget(cvcIcon);
    boxColumn->addLayout(lower);
    column->addWidget(box_);

    auto* secure = new QHBoxLayout();
    secure->setSpacing(px(shell::scaleLength(6)));
    auto* lock = iconLabel("lock", this, 14);
    secure->addWidget(lock);
    auto* secureText = plainLabel(qs(texts.paymentsAreSecureAndEncrypted()), this, 12);
    secure->addWidget(secureText, 1);
    for (QWidget* muted : {static_cast<QWidget*>(lock), static_cast<QWidget*>(secureText)}) {
        QPalette palette = muted->palette();
        palette.setColor(QPalette::WindowText, shell::themeOf(this).colors().mutedText);
        muted->setPalette(palette);
    }
    column->addLayout(secure);
    column->addStretch(1);

    // Separators already in the field do not use up the limit: digitsUpTo() drops them before it
    // cuts, so 19 is a count of digits.
    shell::formatEdits(number_, [](const shell::TextValue& old, const shell::TextValue& now) {
        return cardNumberFormatter(old, digitsUpTo(now, 19));
    });
    shell::formatEdits(expiry_, [](const shell::TextValue& old, const shell::TextValue& now) {
        return expiryDateFormatter(old, digitsUpTo(now, 4));
    });
    CheckoutController* checkout = &controller_;
    // The limit is asked for at each edit because it depends on the scheme, which can change as
    // the number is typed. That is why the controller's pointer is captured rather than a fixed
    // length.
    shell::formatEdits(cvc_, [checkout](const shell::TextValue&, const shell::TextValue& now) {
        return digitsUpTo(now, static_cast<std::size_t>(cvcLength(checkout->detectedCardType())));
    });
    // Each listener reads its field as it stands: a formatted edit changes the text again
    // while the first change is still being reported.
    connect(number_, &QLineEdit::textChanged, this, [this] {
        if (controller_.onCardNumberChanged(number_->text().toStdString(), number_->hasFocus()))
            expiry_->setFocus();
        refresh();
    });
    connect(expiry_, &QLineEdit::textChanged, this, [this] {
        const QDate today = QDate::currentDate();
        if (controller_.onExpiryChanged(expiry_->text().toStdString(), expiry_->hasFocus(),
                                        today.year(), today.month()))
            cvc_->setFocus();
    });
    connect(cvc_, &QLineEdit::textChanged, this,
            [this] { controller_.onCvcChanged(cvc_->text().toStdString()); });
    for (QLineEdit* field : {number_, expiry_, cvc_})
        field->installEventFilter(this);
    refresh();
}

CardDetails CardForm::takeCard() const {
    return CardDetails(number_->text().toStdString(), expiry_->text().toStdString(),
                       cvc_->text().toStdString());
}

void CardForm::refresh() {
    // brand_ is a plain QWidget in the header because BrandIndicator is local to this file; the
    // constructor puts nothing else into it, which keeps the cast valid.
    static_cast<BrandIndicator*>(brand_)->show(controller_.detectedCardType(),
                                               number_->text().isEmpty());
    // A hidden tick also gives up its room in the row, so the two fields widen; the painted split
    // stays at the box's centre either way.
    expiryTick_->setVisible(controller_.expiryValid());
}

// The form, not the field, paints the focus border, so a focus change in a field must repaint the
// form. The base class's result is returned so that the field still handles the event itself.
bool CardForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QWidget::eventFilter(watched, event);
}

void CardForm::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    // The fields draw on the box painted below, in the theme's ink (set here, where the theme
    // in force is known, as the other text fields do).
    for (QLineEdit* field : {number_, expiry_, cvc_}) {
        QPalette ink = field->palette();
        ink.setColor(QPalette::Text, colors.onSurface);
        ink.setColor(QPalette::PlaceholderText, colors.mutedText);
        ink.setColor(QPalette::Base, Qt::transparent);
        // Setting a palette triggers another repaint, so it is done only on a real difference;
        // otherwise each paint would ask for the next.
        if (ink != field->palette())
            field->setPalette(ink);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(box_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = shell::scaleLength(12);
    p.setPen(QPen(colors.outline, 1));
    p.setBrush(colors.surface);
    p.drawRoundedRect(box, r, r);
    // The field's geometry is relative to box_, so the box's own top is added to reach the form's
    // coordinates. A box at 30 with the number's bottom at 47 gives 77.5.
    const double middle = box_->geometry().top() + number_->geometry().bottom() + 0.5;
    p.setPen(QPen(colors.divider, 1));
    p.drawLine(QPointF(box.left(), middle), QPointF(box.right(), middle));
    // The lower row is split in two equal cells (mirrored in right-to-left layouts).
    const double split = box.center().x();
    p.drawLine(QPointF(split, middle), QPointF(split, box.bottom()));
    // The focused cell's border: the primary colour, twice the normal width.
    for (QLineEdit* field : {number_, expiry_, cvc_}) {
        if (!field->hasFocus())
            continue;
        QRectF cell(box.left(), box.top(), box.width(), middle - box.top());
        if (field != number_) {
            // The side is found from where the field lies, not from which field it is, so it holds
            // in both layout directions. With a split at 150, a field centred at 60 gets the left
            // cell and one at 220 the right.
            const bool leftHalf = box_->geometry().left() + field->geometry().center().x() < split;
            cell = leftHalf ? QRectF(box.left(), middle, split - box.left(), box.bottom() - middle)
                            : QRectF(split, middle, box.right() - split, box.bottom() - middle);
        }
        p.setPen(QPen(colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), r / 2, r / 2);
    }
}

} // namespace corvalin::shop
