/*
 * Draws a QR symbol either through a caller's painter or into a new image. Both entry points lay
 * down the paper, take the quiet margin off a square, divide what is left by the symbol's module
 * count and pass the origin and module size to paintModules. They also set antialiasing for the
 * shape first, because paintModules leaves the render hints as it finds them.
 */
#include "shell/ui/qr_image.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace corvalin::shell {

namespace {

// The three 7 x 7 finder patterns in the corners (all but bottom right).
bool inFinder(int x, int y, int size) {
    // For a symbol of 21 modules the right and bottom bands begin at 14, so (14, 6) is inside a
    // finder and (14, 14) is not.
    const bool left = x < 7;
    const bool top = y < 7;
    const bool right = x >= size - 7;
    const bool bottom = y >= size - 7;
    return (left && top) || (right && top) || (left && bottom);
}

// A finder pattern in the circle style: a ring one module thick round a dot three modules
// wide, which keeps the 1:1:3:1:1 proportions that scanners look for along every line
// through the centre.
void paintRoundFinder(QPainter& painter, QPointF topLeft, double module, const QColor& ink) {
    const QPointF centre = topLeft + QPointF(3.5 * module, 3.5 * module);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its radius of 3 modules, so the ink runs from 2.5 to 3.5 modules out and
    // the ring's outer edge spans exactly 7.
    painter.setPen(QPen(ink, module));
    painter.drawEllipse(centre, 3 * module, 3 * module);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(centre, 1.5 * module, 1.5 * module);
}

void paintModules(QPainter& painter, const platform::QrCode& code, QPointF origin, double module,
                  const QrDrawStyle& style) {
    const bool round = style.shape == QrModuleShape::circle;
    const int size = code.size();
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.ink);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // In the circle style the finder modules are left out here and drawn as whole rings
            // after the loop.
            if (!code.isDark(x, y) || (round && inFinder(x, y, size))) {
                continue;
            }
            const QRectF cell(origin.x() + x * module, origin.y() + y * module, module, module);
            if (round) {
                painter.drawEllipse(cell);
            } else {
                painter.drawRect(cell);
            }
        }
    }
    // 21 modules is the smallest standard QR size; below it the three finders would have no proper
    // room.
    if (round && size >= 21) {
        const double far = (size - 7) * module;
        paintRoundFinder(painter, origin, module, style.ink);
        paintRoundFinder(painter, origin + QPointF(far, 0), module, style.ink);
        paintRoundFinder(painter, origin + QPointF(0, far), module, style.ink);
    }
}

} // namespace

void paintQrCode(QPainter& painter, const QRectF& area, const platform::QrCode& code,
                 const QrDrawStyle& style) {
    const double side = std::min(area.width(), area.height());
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // paintModules changes the pen and brush, so the caller's painter state is saved and put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, style.shape == QrModuleShape::circle);
    painter.fillRect(box, style.paper);
    // A margin that uses up the whole side gives 0, and then only the paper is painted.
    const double inner = std::max(0.0, side - 2 * style.quietMargin);
    if (code.size() > 0 && inner > 0) {
        const double module = inner / code.size();
        paintModules(painter, code, box.topLeft() + QPointF(style.quietMargin, style.quietMargin),
                     module, style);
    }
    painter.restore();
}

QImage renderQrImage(const platform::QrCode& code, int side, const QrDrawStyle& style,
                     double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // At least one pixel, so the image is valid even for a side of 0.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(style.paper);
    if (code.size() > 0) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, style.shape == QrModuleShape::circle);
        const double margin = style.quietMargin * ratio;
        const double inner = std::max(0.0, pixels - 2 * margin);
        // Whole device pixels per module when there is room for at least one: blurred module
        // edges make scanning from a screen harder.
        double module = inner / code.size();
        // With 276 pixels for 25 modules, 11.04 becomes 11. Below one pixel the fraction stays,
        // since rounding down would give 0 and draw nothing.
        if (module >= 1.0) {
            module = std::floor(module);
        }
        const double offset = (pixels - module * code.size()) / 2;
        paintModules(painter, code, QPointF(offset, offset), module, style);
    }
    // Set only after painting: the coordinates above are already device pixels, and a painter
    // opened on an image with a ratio would scale them again.
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace corvalin::shell
