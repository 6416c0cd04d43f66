/*
 * Paints a page's decorated background and keeps the result in a pixmap, so that a repaint
 * normally copies just the exposed part. The pixmap is stored with the look it was drawn for, and
 * a difference in that look causes a fresh drawing. Hiding the page drops both, and the next paint
 * builds them again.
 */
#include "shell/ui/page_frame.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvalin::shell {

namespace {
// An outlined shield centred at `centre`, `size` tall.
void paintShieldOutline(QPainter& p, QPointF centre, double size, QColor colour, double stroke) {
    // For a size of 100 the outline is 72 wide and 86 high, reaching 43 above and below the
    // centre.
    const double w = size * 0.72;
    const double h = size * 0.86;
    const double top = centre.y() - h / 2;
    QPainterPath shield;
    shield.moveTo(centre.x(), top);
    shield.lineTo(centre.x() + w / 2, top + h * 0.18);
    shield.lineTo(centre.x() + w / 2, top + h * 0.48);
    // This curve runs down to the bottom tip and the next one mirrors it back up, so their control
    // points must change together.
    shield.cubicTo(centre.x() + w / 2, top + h * 0.76, centre.x() + w * 0.2, top + h * 0.92,
                   centre.x(), top + h);
    shield.cubicTo(centre.x() - w * 0.2, top + h * 0.92, centre.x() - w / 2, top + h * 0.76,
                   centre.x() - w / 2, top + h * 0.48);
    shield.lineTo(centre.x() - w / 2, top + h * 0.18);
    shield.closeSubpath();
    QPen pen(colour, stroke);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
}
} // namespace

void paintPageBackground(QPainter& p, const QRectF& page, QColor background, QColor primary,
                         QColor secondary, bool dark) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // 1. The diagonal tint.
    QLinearGradient tint(page.topLeft(), page.bottomRight());
    tint.setColorAt(0, blendOver(primary, dark ? 0.11 : 0.065, background));
    tint.setColorAt(0.52, background);
    tint.setColorAt(1, blendOver(secondary, dark ? 0.06 : 0.045, background));
    p.fillRect(page, tint);

    // 2. The watermark, overflowing the top right corner.
    const double box = scaleLength(260);
    // With unscaled lengths the centre lies 62 left of the page's right edge and 52 below its top.
    // The largest ring, of radius 124, therefore runs 62 past the right edge and 72 above the top.
    const QRectF mark(page.right() + scaleLength(68) - box, page.top() - scaleLength(78), box, box);
    p.setOpacity(dark ? 0.16 : 0.13);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary, scaleLength(1.2)));
    for (double diameter : {248.0, 176.0, 104.0}) {
        const double d = scaleLength(diameter);
        p.drawEllipse(mark.center(), d / 2, d / 2);
    }
    paintShieldOutline(p, mark.center(), scaleIconSize(42), primary, scaleLength(1.8));
    // The left ring carries its transparency in its colour, so the watermark's opacity must not
    // fade it a second time.
    p.setOpacity(1);

    // 3. The ring on the left.
    const double ring = scaleLength(180);
    const double border = scaleLength(2);
    p.setPen(QPen(withOpacity(secondary, dark ? 0.07 : 0.09), border));
    // Unscaled, the ring spans from 105 left of the page to 75 inside it. Half the border is added
    // to its position because the pen is centred on the path.
    p.drawEllipse(QRectF(page.left() - scaleLength(105) + border / 2,
                         page.top() + scaleLength(112) + border / 2, ring - border, ring - border));
    p.restore();
}

PageFrame::PageFrame(QWidget* body, std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), body_(body), background_(std::move(background)) {
    setObjectName(QStringLiteral("page-frame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0); // a desktop window has no system insets
    // The layout makes the body a child of this frame, which then deletes it along with itself.
    layout->addWidget(body_);
    followTheme(this);
}

void PageFrame::paintEvent(QPaintEvent* event) {
    updateResponsiveMetrics(this);
    const auto& theme = themeOf(this);
    const auto& colors = theme.colors();
    const QColor background = background_.value_or(colors.background);
    const qreal ratio = devicePixelRatioF();
    // A new input to the background drawing must be added here too, or the old pixmap stays in use
    // after that input changes.
    const DrawnLook look{size(),
                         ratio,
                         background.rgba(),
                         colors.primary.rgba(),
                         colors.secondary.rgba(),
                         theme.isDark(),
                         ResponsiveMetrics::scaleLength(1)};
    if (!drawnLook_ || !(*drawnLook_ == look) || drawn_.isNull()) {
        // Allocated in device pixels: a 400 by 300 page at ratio 2 gets 800 by 600, while the
        // painter still works in logical units.
        drawn_ = QPixmap(size() * ratio);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
        QPainter cache(&drawn_);
        paintPageBackground(cache, QRectF(rect()), background, colors.primary, colors.secondary,
                            theme.isDark());
        drawnLook_ = look;
    }
    QPainter p(this);
    const QRect exposed = event->rect();
    // The source rectangle is in device pixels: at ratio 2, an exposed 100 by 50 area at (10, 20)
    // reads 200 by 100 at (40, 20) transposed to x 20, y 40.
    p.drawPixmap(exposed, drawn_,
                 QRectF(exposed.topLeft() * ratio, exposed.size() * ratio).toAlignedRect());
}

void PageFrame::hideEvent(QHideEvent* event) {
    drawn_ = QPixmap();
    drawnLook_.reset();
    QWidget::hideEvent(event);
}

} // namespace corvalin::shell
