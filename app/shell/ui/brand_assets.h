#pragma once

// The app's pictures (app/assets, compiled in as resources) rendered at the size a screen
// asks for. Pages name them as "assets/logo.png" and so on; every picture is vector art, so
// the name maps onto its SVG source.

#include <QImage>
#include <QSize>
#include <QString>

namespace corvalin::shell {

// The resource path of the picture a page names ("assets/logo.png" -> ":/assets/logo.svg").
QString brandAssetResource(const QString& assetName);

// The picture at `size` (device pixels; an empty size gives the picture's own size), or a
// null image when the name is unknown. Rendered pictures are cached per name and size.
QImage brandAssetImage(const QString& assetName, QSize size = {});

// Drops the cached renderings of one picture, at every size, once no screen shows it.
void forgetBrandAssetImages(const QString& assetName);

// The picture's own size (from its header, without rendering it); empty when unknown.
QSize brandAssetSize(const QString& assetName);

inline const QString kLogoAsset = QStringLiteral("assets/logo.png");

} // namespace corvalin::shell
