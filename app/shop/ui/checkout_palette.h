#pragma once

// The checkout's own fixed colours (the success greens and the scheme marks); everything else
// comes from the theme.

#include <QColor>

namespace corvalin::shop::checkoutPalette {

inline QColor successGreen() {
    return QColor::fromRgba(0xFF4CAF50);
}
inline QColor darkGreen() {
    return QColor::fromRgba(0xFF388E3C);
}
inline QColor validTick() {
    return QColor::fromRgba(0xFF22C55E);
}

} // namespace corvalin::shop::checkoutPalette
