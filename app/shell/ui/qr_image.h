#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include "platform/qr_code.h"

class QPainter;

namespace corvalin::shell {

enum class QrModuleShape { square, circle };

// How a QR symbol is drawn: its modules in `ink` on `paper`, `quietMargin` (in the target's
// units) of paper around the symbol on each side. In the circle style each dark module is a
// dot inside its square and the three finder patterns are drawn as a ring round a dot, so a
// scanner still finds them.
struct QrDrawStyle {
    QColor ink;
    QColor paper;
    double quietMargin = 0;
    QrModuleShape shape = QrModuleShape::square;
};

// Paints the symbol into `area` (paper first, then the modules), scaled to fit the area's
// shorter side and centred in it.
void paintQrCode(QPainter& painter, const QRectF& area, const platform::QrCode& code,
                 const QrDrawStyle& style);

// The symbol as a square image of `side` logical pixels at `devicePixelRatio`; square modules
// are snapped to whole device pixels (the margin takes up the rest) so that edges stay sharp.
QImage renderQrImage(const platform::QrCode& code, int side, const QrDrawStyle& style,
                     double devicePixelRatio = 1.0);

} // namespace corvalin::shell
