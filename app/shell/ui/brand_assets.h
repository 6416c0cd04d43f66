#pragma once

// The app's pictures (app/assets, compiled in as resources) rendered at the size a screen
// asks for. Pages name them as "assets/logo.png" and so on; every picture is vector art, so
// the name maps onto its SVG source.

#include <QImage>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace corvalin::shell {

// The resource path of the picture a page names ("assets/logo.png" -> ":/assets/logo.svg").
QString brandAssetResource(const QString& assetName);

// The picture at `size` (device pixels; an empty size gives the picture's own size), or a
// null image when the name is unknown. Rendered pictures are cached per name and size.
QImage brandAssetImage(const QString& assetName, QSize size = {});

// Starts rendering the pictures at these sizes (device pixels) on a worker thread; a later
// `brandAssetImage` for one of them waits for that rendering instead of making its own. A
// first frame asks for them while its other work goes on: each one rendered cold (the SVG
// plug-in and renderer loaded, their pages touched) costs milliseconds of that frame.
void prepareBrandAssetImages(const std::vector<std::pair<QString, QSize>>& pictures);

// Drops the cached renderings of one picture, at every size, once no screen shows it.
void forgetBrandAssetImages(const QString& assetName);

// The picture's own size (from its header, without rendering it); empty when unknown.
QSize brandAssetSize(const QString& assetName);

inline const QString kLogoAsset = QStringLiteral("assets/logo.png");

} // namespace corvalin::shell
