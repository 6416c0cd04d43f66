#pragma once

// The brand imagery drawn with vector primitives, so it scales to any size without image
// files: the connection scene behind the dashboard's connection pose, and the ring spinner.

#include <QColor>
#include <QSizeF>

#include <array>

class QPainter;

namespace corvalin::shell {

// The brand's fixed colours.
namespace brand {
inline const QColor kDeepBlue{0x0B, 0x3D, 0x91};
inline const QColor kNavy{0x06, 0x27, 0x63};
inline const QColor kBlue{0x12, 0x69, 0xE8};
inline const QColor kSkyBlue{0x55, 0xBD, 0xF6};
inline const QColor kAqua{0x79, 0xD7, 0xCC};
inline const QColor kMint{0xA7, 0xE8, 0xDE};
inline const QColor kDarkCloud{0xB9, 0xDC, 0xFF};
inline const QColor kLightBackMountain{0xA9, 0xD2, 0xF2};
// The success and warning messages keep these colours in both themes.
inline const QColor kMessageSuccess{0x4C, 0xAF, 0x50};
inline const QColor kMessageWarning{0xFF, 0x98, 0x00};
} // namespace brand

// The sky's three gradient stops, top to bottom.
std::array<QColor, 3> connectionSkyStops(bool dark);

// Draws the nine layers of the connection scene over (0, 0, size). An empty size draws
// nothing.
void paintConnectionScene(QPainter& painter, QSizeF size, bool dark);

// Draws the ring spinner's sixteen arcs at animation value t (0..1) over (0, 0, size).
void paintRingSpinner(QPainter& painter, QSizeF size, double t);

} // namespace corvalin::shell
