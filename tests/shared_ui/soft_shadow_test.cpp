// Soft shadows are drawn once per shape and copied after: the copy must land where the layers
// would have been drawn, on fractional positions, under a moved painter and at a device pixel
// ratio of 2, and a faded painter still draws the layers themselves.
#include "shell/ui/shared_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>

namespace corvalin::shell {
namespace {

// The shadow's look, drawn in place: six widening layers of a sixth of the colour each.
void drawLayersInPlace(QPainter& painter, const QRectF& rect, double radius, QColor colour,
                       double blur, double offsetY) {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        const double grow = blur / 2 * i / 6;
        painter.setBrush(withOpacity(colour, 1.0 / 6));
        painter.drawRoundedRect(rect.translated(0, offsetY).adjusted(-grow, -grow, grow, grow),
                                radius + grow, radius + grow);
    }
    painter.restore();
}

struct Case {
    const char* name;
    QRectF rect;
    QPointF moved; // the painter's translation
    double ratio;
    double opacity;
};

QImage canvas(double ratio) {
    QImage image(QSize(120, 90) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// The case's canvas with the painter set up as the case says, drawn on by `draw`.
QImage painted(const Case& c, const std::function<void(QPainter&)>& draw) {
    QImage image = canvas(c.ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(c.opacity);
    painter.translate(c.moved);
    draw(painter);
    painter.end();
    return image;
}

TEST(SoftShadow, CopiesLandWhereTheLayersWouldBeDrawn) {
    const Case cases[] = {
        {"whole pixels", QRectF(20, 15, 60, 40), QPointF(0, 0), 1, 1},
        {"fractions", QRectF(20.5, 15.25, 60.3, 40.7), QPointF(0, 0), 1, 1},
        {"moved painter", QRectF(10.75, 5.5, 50, 30), QPointF(13.5, 20.25), 1, 1},
        {"ratio 2", QRectF(20.25, 15.5, 60, 40), QPointF(3, 0), 2, 1},
        {"faded painter", QRectF(20.5, 15, 60, 40), QPointF(0, 0), 1, 0.5},
    };
    const QColor colour(20, 40, 160, 90);
    for (const Case& c : cases) {
        const QImage expected = painted(
            c, [&](QPainter& painter) { drawLayersInPlace(painter, c.rect, 12, colour, 12, 3); });
        // Twice: the first draws the image, the second copies the one kept.
        for (int round = 0; round < 2; ++round) {
            const QImage actual = painted(
                c, [&](QPainter& painter) { paintSoftShadow(painter, c.rect, 12, colour, 12, 3); });
            EXPECT_LE(largestDifference(actual, expected), 2) << c.name << ", round " << round;
        }
    }
}

} // namespace
} // namespace corvalin::shell
