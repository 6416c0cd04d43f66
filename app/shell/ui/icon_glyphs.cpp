#include "shell/ui/icon_glyphs.h"

#include <algorithm>
#include <cmath>

namespace corvalin::shell {

namespace {
QFont fontFamily(const QString& family, double pixelSize) {
    QFont font(family);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}
} // namespace

QFont iconGlyphFont(double pixelSize) {
    return fontFamily(QStringLiteral("FontAwesome"), pixelSize);
}

QFont materialIconFont(double pixelSize) {
    return fontFamily(QStringLiteral("Material Icons"), pixelSize);
}

QString glyphText(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace corvalin::shell
