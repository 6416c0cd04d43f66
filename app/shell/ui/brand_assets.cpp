#include "shell/ui/brand_assets.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>

namespace corvalin::shell {

QString brandAssetResource(const QString& assetName) {
    QString name = assetName;
    if (name.startsWith(QStringLiteral(":/")))
        name = name.mid(2);
    const QFileInfo info(name);
    const QString folder = info.path() == QStringLiteral(".") ? QString() : info.path() + '/';
    return QStringLiteral(":/") + folder + info.completeBaseName() + QStringLiteral(".svg");
}

QSize brandAssetSize(const QString& assetName) {
    QImageReader reader(brandAssetResource(assetName));
    return reader.size();
}

namespace {

// Rendering an SVG costs milliseconds; pages ask for the same few sizes again and again.
QCache<QString, QImage>& renderedImages() {
    static QCache<QString, QImage> cache(64 * 1024 * 1024 / 1024); // cost in KiB
    return cache;
}

QString sizeKeyPrefix(const QString& assetName) {
    return assetName + '@';
}

} // namespace

QImage brandAssetImage(const QString& assetName, QSize size) {
    QCache<QString, QImage>& cache = renderedImages();
    const QString key = sizeKeyPrefix(assetName) + QString::number(size.width()) + 'x' +
                        QString::number(size.height());
    if (const QImage* cached = cache.object(key))
        return *cached;
    QImageReader reader(brandAssetResource(assetName));
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    const auto cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    cache.insert(key, new QImage(image), cost);
    return image;
}

void forgetBrandAssetImages(const QString& assetName) {
    QCache<QString, QImage>& cache = renderedImages();
    const QString prefix = sizeKeyPrefix(assetName);
    for (const QString& key : cache.keys()) {
        if (key.startsWith(prefix))
            cache.remove(key);
    }
}

} // namespace corvalin::shell
