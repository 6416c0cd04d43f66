/*
 * Shows the painted scene and the ring spinner as widgets. The scene is rendered once into a
 * cached image, and paint events copy only the exposed part until size, theme or pixel ratio
 * changes. The spinner is redrawn for each animation value instead, and its animation runs only
 * between show and hide.
 */
#include "shell/ui/scene_views.h"

#include "shell/tap_debouncer.h"
#include "shell/ui/scene_painters.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace corvalin::shell {

// The reference points into the cache, so the next call with other arguments changes the image
// behind it. An empty size gives a null image and does not count as a render.
const QImage& ConnectionSceneCache::image(QSize size, bool dark, qreal pixelRatio) {
    if (size == size_ && dark == dark_ && pixelRatio == ratio_ && !image_.isNull())
        return image_;
    size_ = size;
    dark_ = dark;
    ratio_ = pixelRatio;
    // Rounded up so that a fractional size is fully covered: 101 at a ratio of 1.5 needs 152
    // pixels, not 151.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * pixelRatio)),
                       static_cast<int>(std::ceil(size.height() * pixelRatio)));
    if (pixels.isEmpty()) {
        image_ = QImage();
        return image_;
    }
    image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(pixelRatio);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    // The size stays logical, because the ratio set on the image already scales the painter.
    paintConnectionScene(painter, QSizeF(size), dark);
    ++renders_;
    return image_;
}

ConnectionSceneView::ConnectionSceneView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("connection-scene"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    followTheme(this);
}

void ConnectionSceneView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The source rectangle is in image pixels, the target in logical units. At a ratio of 2, an
    // exposed area at (10, 20) is read from (20, 40).
    const QImage& scene = cache_.image(size(), themeOf(this).isDark(), devicePixelRatioF());
    if (!scene.isNull())
        p.drawImage(event->rect(), scene,
                    QRectF(QPointF(event->rect().topLeft()) * scene.devicePixelRatio(),
                           QSizeF(event->rect().size()) * scene.devicePixelRatio()));
}

RingSpinner::RingSpinner(int turnMs, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ring-spinner"));
    setAttribute(Qt::WA_TranslucentBackground);
    turn_ = new QVariantAnimation(this);
    turn_->setStartValue(0.0);
    turn_->setEndValue(1.0);
    turn_->setDuration(turnMs);
    // -1 repeats the turn until it is stopped.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPhase(value.toDouble()); });
}

void RingSpinner::setPhase(double t) {
    phase_ = t;
    update();
}

void RingSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With animations off, the ring is still painted, standing at its current phase.
    if (animationsEnabled())
        turn_->start();
}

void RingSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stops the timer work and repaints while nobody can see the ring; the next show starts the
    // turn from 0.
    turn_->stop();
}

void RingSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int side = std::min(width(), height());
    p.translate((width() - side) / 2.0, (height() - side) / 2.0);
    paintRingSpinner(p, QSizeF(side, side), phase_);
}

} // namespace corvalin::shell
