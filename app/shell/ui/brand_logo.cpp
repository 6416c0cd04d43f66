#include "shell/ui/brand_logo.h"

#include "platform/engine_bindings.h"
#include "shell/ui/theme.h"

#include <engine/app_context.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

namespace corvalin::shell {
namespace {

// The logo from the engine's assets folder; null when the engine is not bound (tests, the
// snapshot tool) or the file is missing.
QPixmap assetLogo() {
    if (!platform::engineBound()) {
        return {};
    }
    const QString path =
        QString::fromStdString((platform::engineContext().assetsPath() / "logo.png").string());
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path)) {
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

} // namespace

BrandLogo::BrandLogo(double size, QWidget* parent) : QWidget(parent), size_(size) {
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
    const double radius = theme.shapes().radii.logo * size_ / 44.0;
    clip.addRoundedRect(box, radius, radius);
    painter.setClipPath(clip);

    const QPixmap logo = assetLogo();
    if (!logo.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(box.toRect(), logo);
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
    painter.drawArc(ring, 45 * 16, 270 * 16);
    painter.setBrush(colors.onPrimary);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(ring.center(), size_ * 0.07, size_ * 0.07);
}

} // namespace corvalin::shell
