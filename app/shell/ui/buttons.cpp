/*
 * Paints two push buttons by hand on top of QAbstractButton, which supplies the click handling and
 * the clicked signal. Each constructor connects that signal to a haptic followed by the caller's
 * callback, and each paint reads the theme and the scaled lengths afresh. The wide button has a
 * busy flag shared by its click handler, its cursor and its painting; the round one has no state
 * of its own.
 */
#include "shell/ui/buttons.h"

#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvalin::shell {

namespace {
// Rounds to the nearest pixel, with halves going away from zero: 10.5 becomes 11.
int px(double value) {
    return static_cast<int>(std::lround(value));
}
} // namespace

BusyButton::BusyButton(const QString& label, std::function<void()> onPressed, bool busy,
                       const QString& icon, double height, QWidget* parent)
    : QAbstractButton(parent), onPressed_(std::move(onPressed)), busy_(busy), icon_(icon),
      height_(height) {
    setObjectName(QStringLiteral("busy-button"));
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateResponsiveMetrics(this);
    setFixedHeight(px(scaleLength(height_)));
    spin_ = makeProgressTurn(this);
    // The busy flag is read at the moment of the click, so the widget stays enabled while busy and
    // a change through setBusy counts from the next tap. An empty callback still gives the haptic.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (busy_)
            return; // a busy button ignores taps
        platform::playHaptic(platform::HapticFeedback::selectionClick);
        if (onPressed_)
            onPressed_();
    });
    // The flag is already set by the initializer; this call brings the cursor and the spinner into
    // line with it. It must come after spin_ is created, because setBusy uses that pointer
    // unchecked.
    setBusy(busy);
    followTheme(this);
}

void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // With animations turned off the spinner stays stopped even while busy, and paintEvent then
    // draws a still arc instead.
    if (busy && animationsEnabled())
        spin_->start();
    else
        spin_->stop();
    update();
}

QSize BusyButton::sizeHint() const {
    return {px(scaleLength(200)), px(scaleLength(height_))};
}

// Both colours replace the theme's from here on, including after a theme change, as there is no
// way back to the theme's pair. The busy state still halves the opacity of a fill given here.
void BusyButton::setColors(QColor fill, QColor ink) {
    fill_ = fill;
    ink_ = ink;
    update();
}

void BusyButton::paintEvent(QPaintEvent*) {
    updateResponsiveMetrics(this);
    const auto& colors = themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = scaleLength(12);
    p.setPen(Qt::NoPen);
    const QColor fill = fill_.value_or(colors.primary);
    const QColor ink = ink_.value_or(colors.onPrimary);
    p.setBrush(busy_ ? withOpacity(fill, 0.5) : fill);
    p.drawRoundedRect(QRectF(rect()), r, r);
    if (busy_) {
        const double side = scaleLength(20);
        // The fixed 0.2 keeps the arc visible when the animation isn't running.
        const double t =
            spin_->state() == QAbstractAnimation::Running ? spin_->currentValue().toDouble() : 0.2;
        paintProgressArc(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), ink, 2,
                         t);
        return;
    }
    const QFont labelFont = sizedFont(this, scaleFontSize(16), 600);
    const QFontMetricsF metrics(labelFont);
    const double pad = scaleLength(16);
    const double iconSize = scaleIconSize(15);
    const double gap = scaleLength(8);
    const double iconPart = icon_.isEmpty() ? 0 : iconSize + gap;
    // The label gets its natural width or what the padding and icon leave, whichever is smaller.
    // At scale 1 in a button 200 wide with an icon, that is 200 - 32 - 23 = 145, so a label of 180
    // is cut to 145 and the group starts at x = 16.
    const double labelWidth =
        std::min(metrics.horizontalAdvance(text()), width() - 2 * pad - iconPart);
    double x = (width() - iconPart - labelWidth) / 2;
    p.setPen(ink);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF iconBox(x, 0, iconSize, height());
    QRectF textBox(x + iconPart, 0, labelWidth, height());
    // Right to left, the text takes the group's start and the icon follows after the gap. The
    // total width is the same, so the group stays centred.
    if (rtl) {
        textBox.moveLeft(x);
        iconBox.moveLeft(x + labelWidth + gap);
    }
    if (!icon_.isEmpty()) {
        p.setFont(materialIconFont(iconSize));
        p.drawText(iconBox, Qt::AlignCenter, icon_);
    }
    p.setFont(labelFont);
    p.drawText(textBox, Qt::AlignCenter,
               metrics.elidedText(text(), Qt::ElideRight, textBox.width()));
}

RoundBackButton::RoundBackButton(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("round-back-button"));
    setCursor(Qt::PointingHandCursor);
    updateResponsiveMetrics(this);
    setFixedSize(sizeHint());
    // The callback is moved into the connection's lambda, which keeps it for as long as the
    // connection lasts.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        if (onTap)
            onTap();
    });
    followTheme(this);
}

QSize RoundBackButton::sizeHint() const {
    // The glyph, 12 on each side, and room for the shadow below.
    const int side = px(scaleIconSize(15) + 2 * scaleLength(12));
    // Must agree with the box in paintEvent, which starts at (2, 2). At scale 1 the side is 15 +
    // 24 = 39 and the widget 43 by 47, leaving 2 pixels beside the box and 6 below it for the
    // shadow.
    return {side + 4, side + px(scaleLength(2)) + 6};
}

void RoundBackButton::paintEvent(QPaintEvent*) {
    updateResponsiveMetrics(this);
    const auto& colors = themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = scaleIconSize(15) + 2 * scaleLength(12);
    const QRectF box(2, 2, side, side);
    const double r = scaleLength(12);
    paintSoftShadow(p, box, r, withOpacity(Qt::black, 0.1), scaleLength(8), scaleLength(2));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.surface, 0.8));
    p.drawRoundedRect(box, r, r);
    p.setPen(colors.onSurface);
    p.setFont(iconGlyphFont(scaleIconSize(15)));
    // The arrow points back: to the right in a right-to-left layout.
    if (layoutDirection() == Qt::RightToLeft) {
        // Mirrors the glyph about the box's centre line, so it stays inside the box. With a side
        // of 39 the centre is at 21.5, and the left edge at 2 lands on 41.
        p.translate(box.center());
        p.scale(-1, 1);
        p.translate(-box.center());
    }
    p.drawText(box, Qt::AlignCenter, glyphText(glyph::kArrowLeft));
}

} // namespace corvalin::shell
