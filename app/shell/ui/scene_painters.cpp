/*
 * Paints a landscape scene and a ring spinner from fractions of the given size, so both follow the
 * widget's dimensions. The scene is built back to front, from sky to haze, and many layers are
 * translucent, so their order decides the final colours. Neither painter keeps state between
 * calls: the spinner's motion comes entirely from the value passed in, and the caller's painter
 * settings are restored at the end.
 */
#include "shell/ui/scene_painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvalin::shell {

namespace {

// The colour is taken by value, so the shared constants are never changed. Opacity is clamped
// because setAlphaF accepts only 0 to 1.
QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

const QColor kWhite{255, 255, 255};

// Fractions may lie outside 0 to 1, which lets a shape run past the edges: at a width of 1000,
// -0.1 becomes -100.
QPolygonF polygon(QSizeF size, const std::vector<QPointF>& fractions) {
    QPolygonF points;
    for (const auto& f : fractions)
        points << QPointF(f.x() * size.width(), f.y() * size.height());
    return points;
}

void fillPolygon(QPainter& p, QSizeF size, const std::vector<QPointF>& fractions, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(polygon(size, fractions));
}

// Three circles on a rounded base, all measured in e from the left circle's centre. The cloud
// reaches from x - e to x + 3e and up to y - 1.6e.
void paintCloud(QPainter& p, QPointF anchor, double e, QColor colour) {
    const double x = anchor.x();
    const double y = anchor.y();
    QPainterPath cloud;
    // The parts overlap, and the default odd-even rule would leave holes where they do. Filling
    // them as one path also keeps a translucent colour even, with no darker overlaps.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(x, y), e, e);
    cloud.addEllipse(QPointF(x + 0.9 * e, y - 0.35 * e), 1.25 * e, 1.25 * e);
    cloud.addEllipse(QPointF(x + 2 * e, y), 0.95 * e, 0.95 * e);
    cloud.addRoundedRect(QRectF(QPointF(x - e, y), QPointF(x + 3 * e, y + 0.85 * e)), e, e);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(cloud.simplified());
}

} // namespace

// The stops are fully opaque, and ConnectionSceneView relies on that when it promises Qt an opaque
// paint.
std::array<QColor, 3> connectionSkyStops(bool dark) {
    if (dark)
        return {QColor(0x17, 0x3E, 0x72), QColor(0x0E, 0x23, 0x48), QColor(0x07, 0x15, 0x2F)};
    return {QColor(0xBE, 0xE6, 0xFF), QColor(0xEA, 0xF6, 0xFF), kWhite};
}

void paintConnectionScene(QPainter& p, QSizeF size, bool dark) {
    const double w = size.width();
    const double h = size.height();
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(w > 0) || !(h > 0))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // No clip is set, so shapes that reach past this rectangle are cut only by the bounds of the
    // paint target.
    const QRectF all(0, 0, w, h);

    // 1. Sky.
    const auto stops = connectionSkyStops(dark);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, stops[0]);
    sky.setColorAt(0.5, stops[1]);
    sky.setColorAt(1, stops[2]);
    p.fillRect(all, sky);

    // 2. Glow, centred at alignment (0.15, -0.35).
    const QPointF glowCentre(w / 2 * (1 + 0.15), h / 2 * (1 - 0.35));
    const double glowRadius = 0.62 * std::min(w, h);
    QRadialGradient glow(glowCentre, glowRadius);
    glow.setColorAt(0, withAlpha(kWhite, dark ? 0.08 : 0.72));
    glow.setColorAt(1, withAlpha(kWhite, 0));
    // Beyond its radius the glow is transparent: fill only the square around it.
    const QRectF glowBox(glowCentre.x() - glowRadius, glowCentre.y() - glowRadius, 2 * glowRadius,
                         2 * glowRadius);
    p.fillRect(glowBox.intersected(all), glow);

    // 3. Clouds.
    const double e = 0.045 * w;
    const QColor cloud = dark ? withAlpha(brand::kDarkCloud, 0.08) : withAlpha(kWhite, 0.74);
    // The left cloud starts at 0.02w - 0.045w = -0.025w and so is partly cut off by the left edge.
    paintCloud(p, QPointF(0.02 * w, 0.2 * h), e, cloud);
    paintCloud(p, QPointF(0.7 * w, 0.27 * h), e, cloud);

    // 4. Orbits and their dots.
    const double stroke = std::max(1.0, 0.004 * w);
    QPen orbitPen(dark ? withAlpha(brand::kSkyBlue, 0.2) : withAlpha(brand::kBlue, 0.13), stroke);
    p.setPen(orbitPen);
    p.setBrush(Qt::NoBrush);
    const QPointF orbitCentre(0.51 * w, 0.44 * h);
    // The radii are halves of k times the size. The widest orbit has a radius of 0.51w round a
    // centre at 0.51w, so it touches the left edge and passes the right one.
    for (double k : {0.62, 0.82, 1.02})
        p.drawEllipse(orbitCentre, k * w / 2, k * 0.7 * h / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(brand::kSkyBlue, dark ? 0.45 : 0.56));
    for (const QPointF dot : {QPointF(0.14, 0.39), QPointF(0.76, 0.21), QPointF(0.88, 0.51)})
        p.drawEllipse(QPointF(dot.x() * w, dot.y() * h), 0.01 * w, 0.01 * w);

    // 5. Birds.
    QPen birdPen(withAlpha(brand::kDeepBlue, dark ? 0.3 : 0.22), stroke);
    birdPen.setCapStyle(Qt::RoundCap);
    p.setPen(birdPen);
    p.setBrush(Qt::NoBrush);
    const double s = 0.018 * w;
    for (const QPointF at : {QPointF(0.16, 0.13), QPointF(0.24, 0.18), QPointF(0.83, 0.15)}) {
        const double x = at.x() * w;
        const double y = at.y() * h;
        // Each wing is a quadratic curve whose control point is s above the ends, so the wing
        // itself rises only half as far.
        QPainterPath bird(QPointF(x - s, y));
        bird.quadTo(QPointF(x - 0.45 * s, y - s), QPointF(x, y));
        bird.quadTo(QPointF(x + 0.45 * s, y - s), QPointF(x + s, y));
        p.drawPath(bird);
    }

    // 6. Back mountains.
    fillPolygon(p, size,
                {{-0.1, 0.72},
                 {0.14, 0.43},
                 {0.27, 0.63},
                 {0.47, 0.34},
                 {0.62, 0.59},
                 {0.79, 0.4},
                 {1.08, 0.72}},
                dark ? withAlpha(brand::kDeepBlue, 0.38)
                     : withAlpha(brand::kLightBackMountain, 0.58));

    // 7. Front mountains.
    fillPolygon(p, size,
                {{-0.08, 1.0},
                 {0.18, 0.61},
                 {0.35, 0.83},
                 {0.63, 0.55},
                 {0.82, 0.76},
                 {1.08, 0.59},
                 {1.08, 1.0}},
                dark ? withAlpha(brand::kNavy, 0.46) : withAlpha(brand::kDeepBlue, 0.2));

    // 8. Snow caps.
    const QColor snow = withAlpha(kWhite, dark ? 0.18 : 0.78);
    // The first two peaks repeat corners of the front mountains above, so move both together. The
    // third lies past the right edge, and only its left slope shows.
    for (const QPointF peak : {QPointF(0.18, 0.61), QPointF(0.63, 0.55), QPointF(1.02, 0.61)}) {
        const double x = peak.x();
        const double y = peak.y();
        fillPolygon(p, size,
                    {{x - 0.055, y + 0.08},
                     {x, y},
                     {x + 0.055, y + 0.08},
                     {x + 0.018, y + 0.06},
                     {x, y + 0.035},
                     {x - 0.018, y + 0.06}},
                    snow);
    }

    // 9. Haze.
    QLinearGradient haze(0, 0, 0, h);
    // Painted last so that it tints every layer, from nothing at the top to its full strength at
    // the bottom.
    haze.setColorAt(0, withAlpha(kWhite, 0));
    haze.setColorAt(1, dark ? withAlpha(QColor(0x0E, 0x23, 0x48), 0.12) : withAlpha(kWhite, 0.4));
    p.fillRect(all, haze);
    p.restore();
}

void paintRingSpinner(QPainter& p, QSizeF size, double t) {
    // The 8 units leave 4 on either side, room for half the 2.5 pen and its round caps.
    const double side = size.width() - 8;
    if (!(side > 0) || !(size.height() > 0))
        return;
    static const std::array<QColor, 6> colours{brand::kDeepBlue, brand::kNavy, brand::kBlue,
                                               brand::kSkyBlue,  brand::kAqua, brand::kMint};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    constexpr double kPi = 3.14159;
    for (int j = 0; j < 16; ++j) {
        // Sixteen steps of 0.39 make 6.24 radians, just short of a full turn. As t goes from 0 to
        // 1 the whole ring turns once.
        const double start = j * 0.39 + t * 2 * kPi;
        // Opacity grows along the ring and with t: arc 8 has 0.85 at t = 0 and reaches 1 at t =
        // 0.5, where the cap holds it.
        const double opacity = std::min(1.0, 0.7 + 0.3 * std::fmod(j / 16.0 + t, 2.0));
        QPen pen(withAlpha(colours[static_cast<std::size_t>(j % 6)], opacity), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Qt counts angles anticlockwise in 1/16 degree; the ring's run clockwise on screen.
        const auto toQt = [](double radians) {
            return static_cast<int>(std::lround(-radians * 180 / M_PI * 16));
        };
        // The second angle is the arc's length, not its end: 0.15 radians becomes -138 sixteenths
        // of a degree, and the minus sign makes it clockwise.
        p.drawArc(ring, toQt(start), toQt(0.15));
    }
    p.restore();
}

} // namespace corvalin::shell
