/*
 * Shows the app's picture clipped to a rounded square, and draws a gradient mark in its place when
 * the picture lookup gives a null image. The picture is requested at paint time rather than kept
 * in the widget, so a paint after a move to a screen with another pixel ratio asks for the size
 * that screen needs.
 */
#include "shell/ui/brand_logo.h"

#include "shell/ui/brand_assets.h"
#include "shell/ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvalin::shell {
namespace {

// The logo art at the device size; null only when the resource is missing.
QImage assetLogo(double size, qreal pixelRatio) {
    // Rounded up so the picture has at least as many device pixels as it covers: 30 at a ratio of
    // 1.25 is 37.5 and asks for 38.
    const int side = static_cast<int>(std::ceil(size * pixelRatio));
    return brandAssetImage(kLogoAsset, QSize(side, side));
}

} // namespace

BrandLogo::BrandLogo(double size, QWidget* parent, std::optional<double> cornerRadius)
    : QWidget(parent), size_(size), cornerRadius_(cornerRadius) {
    setFixedSize(static_cast<int>(size), static_cast<int>(size));
    setObjectName(QStringLiteral("brand-logo"));
}

void BrandLogo::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size_, size_);
    QPainterPath clip;
    // The theme's radius is meant for a logo of side 44 and shrinks or grows with the size, so a
    // side of 22 gets half of it. A radius from the caller is used unscaled.
    const double radius = cornerRadius_.value_or(theme.shapes().radii.logo * size_ / 44.0);
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);

    const QImage logo = assetLogo(size_, devicePixelRatioF());
    if (!logo.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, logo);
        return;
    }
    // The brand mark: a shield-like arc on the primary gradient.
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, colors.primary);
    fill.setColorAt(1, colors.secondary);
    painter.fillRect(box, fill);
    QPen pen(colors.onPrimary, size_ * 0.11, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring = box.adjusted(size_ * 0.24, size_ * 0.24, -size_ * 0.24, -size_ * 0.24);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
    // this leaves a quarter open on the right.
    painter.drawArc(ring, 45 * 16, 270 * 16);
    painter.setBrush(colors.onPrimary);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(ring.center(), size_ * 0.07, size_ * 0.07);
}

} // namespace corvalin::shell
