/*
 * Draws the choice of payment method and keeps it in step with the controller.
 * MethodListBody::refresh() rebuilds the tiles when the order's method ids change, then marks the
 * selected one; a tap only tells the controller, and the tile's look follows at the next
 * refresh(). Each tile lays out its labels and empty slots, and paints the icon, the scheme marks
 * and the radio mark into those slots. One number, look_, runs between 0 and 1 during a selection
 * change and drives the colours, the border and the check mark together.
 */
#include "shop/ui/checkout_method_list.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shop/checkout_controller.h"
#include "shop/ui/checkout_palette.h"
#include "shop/ui/checkout_promo_section.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <map>
#include <utility>

namespace corvalin::shop {

// Chooses the font and the text by kind. Letters are drawn in a font taken from the context widget
// at 0.8 of the size, so 24 becomes 19.2 before scaling; that is the only branch that uses
// `context`.
MethodIconFace methodIconFace(const MethodIcon& icon, double size, const QWidget* context) {
    switch (icon.kind) {
    case MethodIcon::Kind::material:
        return {shell::materialIconFont(shell::scaleIconSize(size)),
                QString::fromStdString(icon.text)};
    case MethodIcon::Kind::glyph:
        return {shell::iconGlyphFont(shell::scaleIconSize(size)), shell::glyphText(icon.glyph)};
    case MethodIcon::Kind::letter:
        break;
    }
    return {shell::sizedFont(context, shell::scaleFontSize(size * 0.8), 800),
            QString::fromStdString(icon.text)};
}

QWidget* makeMethodIcon(const MethodIcon& icon, QColor colour, double size, QWidget* parent) {
    const MethodIconFace face = methodIconFace(icon, size, parent);
    auto* label = new QLabel(face.text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(face.font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

namespace {

// The card schemes a card tile shows, in their own colours.
constexpr std::pair<char32_t, std::uint32_t> kSchemeMarks[] = {
    {cardGlyph::kVisa, 0xFF1A1F71u},
    {cardGlyph::kMastercard, 0xFFEB001Bu},
    {cardGlyph::kAmex, 0xFF006FCFu}};
constexpr double kSchemeMarkSize = 20;

QFont schemeMarkFont() {
    return shell::iconGlyphFont(shell::scaleIconSize(kSchemeMarkSize));
}

// The size a label of the mark takes, which is the room the row gives it (measured once per
// size of the font).
QSize schemeMarkSize(char32_t code) {
    // The cache is shared by the tiles and has no lock, which suits the GUI thread that QLabel
    // requires anyway. The pixel size is part of the key, so a new scale measures again; this
    // needs a font sized in pixels, as pixelSize() is -1 for one sized in points.
    static std::map<std::pair<char32_t, int>, QSize> measured;
    const QFont font = schemeMarkFont();
    const auto key = std::pair{code, font.pixelSize()};
    auto found = measured.find(key);
    if (found == measured.end()) {
        QLabel label(shell::glyphText(code));
        label.setFont(font);
        found = measured.emplace(key, label.sizeHint()).first;
    }
    return found->second;
}

} // namespace

MethodTileView::MethodTileView(const MethodTile& tile, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), colour_(argb(tile.color)), onTap_(std::move(onTap)) {
    setObjectName(QString::fromStdString("checkout-method-" + tile.id));
    setCursor(Qt::PointingHandCursor);
    icon_ = methodIconFace(tile.icon, 24, this);
    // The slots are spacer items, and a box layout puts no spacing next to those: the gaps
    // are written out.
    auto* row = new QHBoxLayout(this);
    const int pad = px(shell::scaleLength(14));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(0);
    const int gap = px(shell::scaleLength(14));
    const int side = px(shell::scaleLength(44));
    // The layout owns the spacers; the tile keeps pointers to them to read their geometry when
    // painting.
    iconSlot_ = new QSpacerItem(side, side, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addItem(iconSlot_);
    row->addSpacing(gap);

    auto* texts = new QVBoxLayout();
    auto* label = plainLabel(QString::fromStdString(tile.label), this, 15, 600);
    label->setObjectName("checkout-method-label");
    texts->addWidget(label);
    // Scheme marks take precedence: a tile that shows them gets no second line. Otherwise
    // brandRow_ stays null, and brandMarkRects() then returns nothing.
    if (tile.showsCardBrands) {
        texts->addSpacing(px(shell::scaleLength(4)));
        brandRow_ = new QSpacerItem(0, schemeMarkSize(cardGlyph::kVisa).height(),
                                    QSizePolicy::Expanding, QSizePolicy::Fixed);
        texts->addItem(brandRow_);
    } else if (!tile.secondLine.empty()) {
        texts->setSpacing(px(shell::scaleLength(4)));
        auto* second = plainLabel(QString::fromStdString(tile.secondLine), this, 12);
        second->setObjectName("checkout-method-detail");
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    row->addSpacing(gap);
    const int markSide = px(shell::scaleLength(22));
    markSlot_ = new QSpacerItem(markSide, markSide, QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addItem(markSlot_);
    shell::followTheme(this);

    change_ = new QVariantAnimation(this);
    change_->setDuration(200);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
    change_->setEasingCurve(curve);
    connect(change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        look_ = value.toDouble();
        update();
    });
}

// selected_ changes at once, so the property reports the final state while look_ is still on its
// way.
void MethodTileView::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    const double target = selected ? 1.0 : 0.0;
    if (!shell::animationsEnabled()) {
        look_ = target;
        update();
        return;
    }
    // start() does nothing on a running animation, so it is stopped first. Beginning at look_
    // avoids a jump: a tile deselected at 0.4 runs from 0.4 back to 0.
    change_->stop();
    change_->setStartValue(look_);
    change_->setEndValue(target);
    change_->start();
}

std::vector<QRectF> MethodTileView::brandMarkRects() const {
    std::vector<QRectF> rects;
    if (brandRow_ == nullptr)
        return rects;
    const QRect row = brandRow_->geometry();
    const int gap = px(shell::scaleLength(6));
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int along = 0;
    for (const auto& [code, colour] : kSchemeMarks) {
        const int width = schemeMarkSize(code).width();
        // QRect::right() is the last pixel inside, hence the + 1. For a row at x 70, 200 wide,
        // with marks 30 wide and a gap of 6, the marks start at 70, 106 and 142, or from right to
        // left at 240, 204 and 168.
        const int x = rightToLeft ? row.right() + 1 - along - width : row.left() + along;
        rects.emplace_back(x, row.top(), width, row.height());
        along += width + gap;
    }
    return rects;
}

// A square of `side` in the middle of `slot`, where the layout would centre a widget of that
// size.
static QRectF centredSquare(const QRect& slot, int side) {
    // A slot is as tall as the row, so a square of 44 in a slot 60 tall is moved down by 8.
    // Integer division keeps the square on whole pixels.
    return QRectF(slot.x() + (slot.width() - side) / 2, slot.y() + (slot.height() - side) / 2, side,
                  side);
}

void MethodTileView::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    // Tinted here: a dark brand colour takes a lighter tone on the dark surface.
    const QColor ink = shell::legibleOnSurface(colour_, colors);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = 1.0 + look_; // the border doubles when selected
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double r = shell::scaleLength(14);
    // The tile lies on the sheet's surface: its faint shades are mixed over what is under
    // them ahead of painting (the same look; translucent fills cost the painter far more).
    const QColor fill =
        shell::blendOver(shell::mixColors(shell::withOpacity(colors.onSurface, 0.03),
                                          shell::withOpacity(colors.primary, 0.06), look_),
                         1.0, colors.surface);
    p.setPen(QPen(shell::mixColors(colors.divider, colors.primary, look_), width));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);

    // The icon's box, tinted with the method's colour or, selected, the primary colour.
    const QRectF iconBox = centredSquare(iconSlot_->geometry(), px(shell::scaleLength(44)));
    p.setPen(Qt::NoPen);
    // The icon's box and later the radio mark are blended over `fill`, not over the surface,
    // because the tile's shade is what lies under them.
    p.setBrush(shell::blendOver(shell::mixColors(shell::withOpacity(ink, 0.1),
                                                 shell::withOpacity(colors.primary, 0.15), look_),
                                1.0, fill));
    const double boxRadius = shell::scaleLength(10);
    p.drawRoundedRect(iconBox, boxRadius, boxRadius);
    p.setPen(ink);
    p.setFont(icon_.font);
    p.drawText(iconBox, Qt::AlignCenter, icon_.text);

    // Scheme marks keep their own colours; on the dark surface they stand on a pale plate.
    const std::vector<QRectF> marks = brandMarkRects();
    if (colors.brandPlate.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.brandPlate);
        const double plateRadius = shell::scaleLength(3);
        for (const QRectF& mark : marks)
            p.drawRoundedRect(mark.adjusted(-2, 0, 2, 0), plateRadius, plateRadius);
    }
    p.setFont(schemeMarkFont());
    // The rectangles come in the order of kSchemeMarks, one for each entry, so the same index
    // fetches the glyph and the colour.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        p.setPen(argb(kSchemeMarks[i].second));
        p.drawText(marks[i], Qt::AlignCenter, shell::glyphText(kSchemeMarks[i].first));
    }

    // The radio-style mark: empty, or a primary disc around a check mark.
    const QRectF mark =
        centredSquare(markSlot_->geometry(), px(shell::scaleLength(22))).adjusted(1, 1, -1, -1);
    p.setPen(QPen(
        shell::blendOver(shell::mixColors(colors.outline, colors.primary, look_), 1.0, fill), 2));
    // At exactly 0 the mark stays hollow; above it the disc fades in from the tile's shade to the
    // primary colour.
    if (look_ > 0)
        p.setBrush(shell::blendOver(colors.primary, look_, fill));
    else
        p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
    // The check is drawn at full strength rather than faded, so it waits until the disc is more
    // than half tinted. With a mark 20 wide its points are (5.6, 10.4), (8.8, 13.6) and (14.8,
    // 6.8).
    if (look_ > 0.5) {
        p.setPen(QPen(colors.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = mark.width();
        const QPointF points[3] = {mark.topLeft() + QPointF(w * 0.28, w * 0.52),
                                   mark.topLeft() + QPointF(w * 0.44, w * 0.68),
                                   mark.topLeft() + QPointF(w * 0.74, w * 0.34)};
        p.drawPolyline(points, 3);
    }
}

void MethodTileView::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the tile cancels the tap, and a tile without a callback ignores it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

MethodListBody::MethodListBody(CheckoutController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("checkout-method-list");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(16)));
    tiles_ = new QVBoxLayout();
    tiles_->setSpacing(px(shell::scaleLength(12)));
    column->addLayout(tiles_);
    if (!controller_.options().isSubscription) {
        promo_ = new PromoSection(controller_, this);
        column->addWidget(promo_);
    }
    column->addStretch(1);
    refresh();
}

void MethodListBody::refresh() {
    // The lists are compared with their order, so a mere reordering rebuilds the tiles too. An
    // empty list at the start equals shownIds_ and leaves the body without tiles.
    if (controller_.orderMethodIds() != shownIds_) {
        shownIds_ = controller_.orderMethodIds();
        for (MethodTileView* view : tileViews_) {
            tiles_->removeWidget(view);
            view->hide();
            // Hidden now and deleted from the event loop: a refresh reached from a tile's own tap
            // would otherwise destroy the tile while its handler is still running.
            view->deleteLater();
        }
        tileViews_.clear();
        for (const MethodTile& tile : methodTilesFor(shownIds_, shopTexts(this))) {
            const std::string id = tile.id;
            // The callback holds the controller and its own copy of the id, not the loop's tile,
            // which is gone by the time of a tap.
            CheckoutController* controller = &controller_;
            auto* view = new MethodTileView(
                tile,
                [controller, id] {
                    platform::playHaptic(platform::HapticFeedback::selectionClick);
                    controller->selectMethod(id);
                },
                this);
            tiles_->addWidget(view);
            // Shown now, not on the layout's next turn: the frame after the answer already
            // holds the tiles, instead of one frame without them and one more with them.
            view->show();
            tileViews_.push_back(view);
        }
    }
    for (MethodTileView* view : tileViews_) {
        // The prefix is 16 characters long, so "checkout-method-card" yields "card". The number
        // must stay in step with the object name set in MethodTileView's constructor.
        const std::string id = view->objectName().toStdString().substr(16); // "checkout-method-"
        view->setSelected(controller_.selectedMethodId() == id);
    }
    if (promo_)
        promo_->refresh();
}

} // namespace corvalin::shop
