#include "shell/ui/icon_glyphs.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace corvalin::shell {

namespace {

const char* const kMaterialIconFamily = "Material Icons";

// A TrueType or OpenType file of the family among those the system's font configuration lists.
std::optional<QString> uncompressedFontFile(const char* family) {
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr), FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> fields(
        FcObjectSetBuild(FC_FILE, nullptr), FcObjectSetDestroy);
    if (!pattern || !fields)
        return std::nullopt;
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), fields.get()), FcFontSetDestroy);
    if (!fonts)
        return std::nullopt;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
        if (path.endsWith(QStringLiteral(".ttf"), Qt::CaseInsensitive) ||
            path.endsWith(QStringLiteral(".otf"), Qt::CaseInsensitive))
            return path;
    }
    return std::nullopt;
}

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
    return fontFamily(QString::fromLatin1(kMaterialIconFamily), pixelSize);
}

void preferUncompressedIconFont() {
    QFontDatabase::families(); // the system fonts first: the file registered last is used
    if (const std::optional<QString> file = uncompressedFontFile(kMaterialIconFamily))
        QFontDatabase::addApplicationFont(*file);
}

QString glyphText(char32_t codePoint) {
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace corvalin::shell
