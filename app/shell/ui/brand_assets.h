#pragma once

// The app's pictures (app/assets, compiled in as resources) rendered at the size a screen
// asks for. Pages name them as "assets/logo.png" and so on; every picture is vector art, so
// the name maps onto its SVG source.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace corvalin::shell {

// The resource path of the picture a page names ("assets/logo.png" -> ":/assets/logo.svg").
QString brandAssetResource(const QString& assetName);

// The picture at `size` (device pixels; an empty size gives the picture's own size), or a
// null image when the name is unknown. Rendered pictures are cached per name and size.
QImage brandAssetImage(const QString& assetName, QSize size = {});

// The picture rendered at `size` and smooth-scaled to `shown` (device pixels) by a worker (see
// `prepareBrandAssetImages`), once; none when no worker was asked for it. A quick stand-in for
// a large rendering that the caller draws without a transform. Not cached: the caller keeps it
// for as long as it draws it.
std::optional<QImage> preparedScaledBrandAssetImage(const QString& assetName, QSize size,
                                                    QSize shown);

// A picture for `prepareBrandAssetImages`: rendered at `size`, then scaled to `shown` if that
// is given (what `preparedScaledBrandAssetImage` takes).
struct BrandAssetRequest {
    QString assetName;
    QSize size;
    QSize shown = {};
};

// Starts rendering the pictures on a worker thread, one after another; a later
// `brandAssetImage` (or `preparedScaledBrandAssetImage`) for one of them waits for that rendering
// instead of making its own. A first frame asks for them while its other work goes on: each
// one rendered cold (the SVG plug-in and renderer loaded, their pages touched) costs
// milliseconds of that frame.
void prepareBrandAssetImages(const std::vector<BrandAssetRequest>& pictures);

// Drops the cached renderings of one picture, at every size, once no screen shows it.
void forgetBrandAssetImages(const QString& assetName);

// The picture's own size (from its header, without rendering it); empty when unknown.
QSize brandAssetSize(const QString& assetName);

inline const QString kLogoAsset = QStringLiteral("assets/logo.png");

} // namespace corvalin::shell
