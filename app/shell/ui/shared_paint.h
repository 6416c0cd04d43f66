#pragma once

// Small painting helpers of the shared visual parts: colour tints, corner radii, rounded
// shapes with four radii and soft shadows.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

class QPainter;
class QWidget;

namespace corvalin::shell {

// The colour at `opacity` (0..1) of its full strength.
QColor withOpacity(QColor colour, double opacity);
// `tint` at `opacity` laid over the opaque `base`.
QColor blendOver(QColor tint, double opacity, QColor base);
// A straight mix: 0 gives `from`, 1 gives `to`.
QColor mixColors(QColor from, QColor to, double t);

struct CornerRadii {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
    bool operator==(const CornerRadii&) const = default;
};

// The same circular radius of `scaleLength(r)` on all four corners.
CornerRadii scaledCornerRadius(double r);

QPainterPath roundedPath(const QRectF& rect, const CornerRadii& radii);

// A soft shadow under a rounded shape: `blur` wide, moved down by `offsetY`.
void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, QColor colour,
                     double blur, double offsetY);

// Repaints the widget whenever the theme above it changes. Unlike connecting at once, it
// waits until the widget is shown in its place, so parts made before they are parented
// still follow the theme.
void followTheme(QWidget* widget);

// The widget's font at a pixel size and weight (100..900).
QFont sizedFont(const QWidget* widget, double pixelSize, int weight = 400);

} // namespace corvalin::shell
