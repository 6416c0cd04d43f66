/*
 * Draws a turning arc whose length and angle both follow from a single phase between 0 and 1. The
 * spinner owns a looping animation that supplies this phase and requests a repaint on each tick,
 * and painting reads the phase back. Showing the widget starts the loop when animations are
 * enabled, and hiding it stops the loop.
 */
#include "shell/ui/loading_spinner.h"

#include "shell/tap_debouncer.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvalin::shell {

void paintProgressArc(QPainter& p, const QRectF& box, QColor colour, double stroke, double t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // The arc grows and shrinks while it turns, like the toolkit's own indicator.
    const double sweep = 40 + 230 * (0.5 - 0.5 * std::cos(t * 2 * M_PI));
    // Two clockwise turns per cycle: at t = 0 the arc is 40 degrees long, at t = 0.5 it is 270,
    // and at t = 1 it is 40 again after 720 degrees, so the loop restarts without a jump.
    const double start = -t * 720;
    // The pen straddles its path, so half a stroke is taken off each side to keep the ring inside
    // the box.
    const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts arc angles in sixteenths of a degree, with negative values running clockwise.
    p.drawArc(arc, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
    p.restore();
}

QVariantAnimation* makeProgressTurn(QWidget* owner) {
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(1.0);
    turn->setDuration(1400);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    return turn;
}

double progressTurnPhase(const QVariantAnimation* turn) {
    return turn != nullptr && turn->state() == QAbstractAnimation::Running
               ? turn->currentValue().toDouble()
               : 0.2;
}

LoadingSpinner::LoadingSpinner(double size, std::optional<QColor> color, double strokeWidth,
                               QWidget* parent)
    : QWidget(parent), size_(size), color_(std::move(color)), stroke_(strokeWidth) {
    setObjectName(QStringLiteral("loading-spinner"));
    setMinimumSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    turn_ = makeProgressTurn(this);
    followTheme(this);
}

QColor LoadingSpinner::effectiveColor() const {
    return color_.value_or(themeOf(this).colors().primary);
}

void LoadingSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without the animation, painting uses phase 0.2, a still arc of about 120 degrees.
    if (animationsEnabled())
        turn_->start();
}

void LoadingSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_->stop();
}

void LoadingSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    const double t =
        turn_->state() == QAbstractAnimation::Running ? turn_->currentValue().toDouble() : 0.2;
    paintProgressArc(p, box, effectiveColor(), stroke_, t);
}

} // namespace corvalin::shell
