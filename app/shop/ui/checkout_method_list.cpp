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
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalin::shop {

namespace {} // namespace

QWidget* makeMethodIcon(const MethodIcon& icon, QColor colour, double size, QWidget* parent) {
    QLabel* label = nullptr;
    switch (icon.kind) {
    case MethodIcon::Kind::material:
        label = iconLabel(QString::fromStdString(icon.text), parent, size);
        break;
    case MethodIcon::Kind::glyph:
        label = new QLabel(shell::glyphText(icon.glyph), parent);
        label->setFont(shell::iconGlyphFont(shell::scaleIconSize(size)));
        break;
    case MethodIcon::Kind::letter:
        label = plainLabel(QString::fromStdString(icon.text), parent, size * 0.8, 800);
        break;
    }
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

MethodTileView::MethodTileView(const MethodTile& tile, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), colour_(argb(tile.color)), onTap_(std::move(onTap)) {
    setObjectName(QString::fromStdString("checkout-method-" + tile.id));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    const int pad = px(shell::scaleLength(14));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(shell::scaleLength(14)));
    // The icon box and the mark are painted by the tile, behind and in these two places.
    auto* box = new QWidget(this);
    const int side = px(shell::scaleLength(44));
    box->setFixedSize(side, side);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    // Tinted at paint time: a dark brand colour takes a lighter tone on the dark surface.
    icon_ = makeMethodIcon(tile.icon, colour_, 24, box);
    boxLayout->addWidget(icon_, 0, Qt::AlignCenter);
    iconBox_ = box;
    row->addWidget(box);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(px(shell::scaleLength(4)));
    auto* label = plainLabel(QString::fromStdString(tile.label), this, 15, 600);
    label->setObjectName("checkout-method-label");
    texts->addWidget(label);
    if (tile.showsCardBrands) {
        auto* brands = new QHBoxLayout();
        brands->setSpacing(px(shell::scaleLength(6)));
        for (const auto& [code, colour] : {std::pair{cardGlyph::kVisa, 0xFF1A1F71u},
                                           std::pair{cardGlyph::kMastercard, 0xFFEB001Bu},
                                           std::pair{cardGlyph::kAmex, 0xFF006FCFu}}) {
            MethodIcon mark{MethodIcon::Kind::glyph, {}, code};
            QWidget* markLabel = makeMethodIcon(mark, argb(colour), 20, this);
            brandMarks_.push_back(markLabel);
            brands->addWidget(markLabel);
        }
        brands->addStretch(1);
        texts->addLayout(brands);
    } else if (!tile.secondLine.empty()) {
        auto* second = plainLabel(QString::fromStdString(tile.secondLine), this, 12);
        second->setObjectName("checkout-method-detail");
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    mark_ = new QWidget(this);
    const int markSide = px(shell::scaleLength(22));
    mark_->setFixedSize(markSide, markSide);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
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
    change_->stop();
    change_->setStartValue(look_);
    change_->setEndValue(target);
    change_->start();
}

void MethodTileView::tintIcon(const shell::ThemeColors& colors) {
    const QColor ink = shell::legibleOnSurface(colour_, colors);
    QPalette palette = icon_->palette();
    if (palette.color(QPalette::WindowText) != ink) {
        palette.setColor(QPalette::WindowText, ink);
        icon_->setPalette(palette);
    }
}

void MethodTileView::paintEvent(QPaintEvent*) {
    const auto& colors = shell::themeOf(this).colors();
    tintIcon(colors);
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
    p.setPen(Qt::NoPen);
    p.setBrush(shell::blendOver(
        shell::mixColors(shell::withOpacity(icon_->palette().color(QPalette::WindowText), 0.1),
                         shell::withOpacity(colors.primary, 0.15), look_),
        1.0, fill));
    const double boxRadius = shell::scaleLength(10);
    p.drawRoundedRect(QRectF(iconBox_->geometry()), boxRadius, boxRadius);

    // Scheme marks keep their own colours; on the dark surface they stand on a pale plate.
    if (colors.brandPlate.alpha() > 0) {
        p.setBrush(colors.brandPlate);
        const double plateRadius = shell::scaleLength(3);
        for (QWidget* mark : brandMarks_)
            p.drawRoundedRect(QRectF(mark->geometry()).adjusted(-2, 0, 2, 0), plateRadius,
                              plateRadius);
    }

    // The radio-style mark: empty, or a primary disc around a check mark.
    const QRectF mark = QRectF(mark_->geometry()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(
        shell::blendOver(shell::mixColors(colors.outline, colors.primary, look_), 1.0, fill), 2));
    if (look_ > 0)
        p.setBrush(shell::blendOver(colors.primary, look_, fill));
    else
        p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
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
    if (controller_.orderMethodIds() != shownIds_) {
        shownIds_ = controller_.orderMethodIds();
        for (MethodTileView* view : tileViews_) {
            tiles_->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
        tileViews_.clear();
        for (const MethodTile& tile : methodTilesFor(shownIds_, shopTexts(this))) {
            const std::string id = tile.id;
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
        const std::string id = view->objectName().toStdString().substr(16); // "checkout-method-"
        view->setSelected(controller_.selectedMethodId() == id);
    }
    if (promo_)
        promo_->refresh();
}

} // namespace corvalin::shop
