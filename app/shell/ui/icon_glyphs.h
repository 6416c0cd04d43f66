#pragma once

// Glyphs that the shared parts name by code point, from the icon font the setup script
// installs (fonts-font-awesome), and the Material icon font for named icons.

#include <QFont>
#include <QString>

namespace corvalin::shell {

namespace glyph {
inline constexpr char32_t kCheckCircle = 0xF058;
inline constexpr char32_t kExclamationCircle = 0xF06A;
inline constexpr char32_t kExclamationTriangle = 0xF071;
inline constexpr char32_t kInfoCircle = 0xF05A;
inline constexpr char32_t kChevronDown = 0xF078;
inline constexpr char32_t kArrowLeft = 0xF060;
} // namespace glyph

// The icon font at a pixel size.
QFont iconGlyphFont(double pixelSize);
QString glyphText(char32_t codePoint);

// The Material icon font at a pixel size; its icons are named by ligature ("shield").
QFont materialIconFont(double pixelSize);

// The Material icon font is installed as TrueType and as compressed web fonts under one family
// name, and the toolkit uses the file it registered last: the compressed one, which costs some
// 5 ms to unpack at its first use (on the landing's first frame). This loads the system fonts
// and then registers the TrueType file as the app's own, after them, so that it is the one
// used. Called once at start, before any widget is made; without such a file nothing changes.
void preferUncompressedIconFont();

} // namespace corvalin::shell
