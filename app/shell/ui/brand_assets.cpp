#include "shell/ui/brand_assets.h"

#include <QCache>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <engine/allocator.h>
#include <engine/page_image.h>

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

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
    // Read from the picture's header (an SVG is parsed for it) on every paint of a logo;
    // the built-in pictures never change, so each is read once.
    static QHash<QString, QSize> sizes;
    if (const auto found = sizes.constFind(assetName); found != sizes.constEnd())
        return *found;
    const QSize size = QImageReader(brandAssetResource(assetName)).size();
    sizes.insert(assetName, size);
    return size;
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

QString sizeKey(const QString& assetName, QSize size) {
    return sizeKeyPrefix(assetName) + QString::number(size.width()) + 'x' +
           QString::number(size.height());
}

QString scaledKey(const QString& assetName, QSize size, QSize shown) {
    return sizeKey(assetName, size) + '>' + QString::number(shown.width()) + 'x' +
           QString::number(shown.height());
}

QImage renderAsset(const QString& assetName, QSize size) {
    QImageReader reader(brandAssetResource(assetName));
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}

// Drawn the way a painter draws a picture into a larger box, into pages that go back to the
// system once the caller lets it go (a worker's heap keeps what it freed).
QImage scaledTo(const QImage& image, QSize shown) {
    if (image.isNull())
        return image;
    QImage scaled = engine::imageInOwnPages(shown, image.format());
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), shown), image);
    return scaled;
}

QImage renderRequest(const BrandAssetRequest& request) {
    QImage image = renderAsset(request.assetName, request.size);
    return request.shown.isEmpty() ? image : scaledTo(image, request.shown);
}

QString requestKey(const BrandAssetRequest& request) {
    return request.shown.isEmpty() ? sizeKey(request.assetName, request.size)
                                   : scaledKey(request.assetName, request.size, request.shown);
}

// Renderings under way on worker threads, by cache key. The cache itself is the GUI thread's
// alone; a finished rendering moves into it when that thread first asks for it.
struct PendingRenders {
    std::mutex mutex;
    std::map<QString, std::shared_future<QImage>> byKey;
    std::vector<std::thread> workers; // joined before the application object goes
};

void joinRenderWorkers();

PendingRenders& pendingRenders() {
    static PendingRenders pending;
    return pending;
}

void joinRenderWorkers() {
    std::vector<std::thread> workers;
    {
        PendingRenders& pending = pendingRenders();
        const std::lock_guard lock(pending.mutex);
        workers.swap(pending.workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

std::optional<std::shared_future<QImage>> takePending(const QString& key) {
    PendingRenders& pending = pendingRenders();
    const std::lock_guard lock(pending.mutex);
    const auto found = pending.byKey.find(key);
    if (found == pending.byKey.end())
        return std::nullopt;
    std::shared_future<QImage> rendering = std::move(found->second);
    pending.byKey.erase(found);
    return rendering;
}

} // namespace

void prepareBrandAssetImages(const std::vector<BrandAssetRequest>& pictures) {
    if (pictures.empty())
        return;
    auto work = std::make_shared<std::vector<std::promise<QImage>>>(pictures.size());
    PendingRenders& pending = pendingRenders();
    const std::lock_guard lock(pending.mutex);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        pending.byKey.insert_or_assign(requestKey(pictures[i]), (*work)[i].get_future().share());
    if (pending.workers.empty())
        qAddPostRoutine(joinRenderWorkers);
    pending.workers.emplace_back([pictures, work] {
        for (std::size_t i = 0; i < pictures.size(); ++i)
            (*work)[i].set_value(renderRequest(pictures[i]));
        // What the renderer freed stays in this thread's heap, resident for good, unless it
        // is handed back now.
        engine::returnFreeMemory();
    });
}

QImage brandAssetImage(const QString& assetName, QSize size) {
    QCache<QString, QImage>& cache = renderedImages();
    const QString key = sizeKey(assetName, size);
    if (const QImage* cached = cache.object(key))
        return *cached;
    const std::optional<std::shared_future<QImage>> pending = takePending(key);
    QImage image = pending ? pending->get() : renderAsset(assetName, size);
    if (image.isNull())
        return image;
    const auto cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    cache.insert(key, new QImage(image), cost);
    return image;
}

std::optional<QImage> preparedScaledBrandAssetImage(const QString& assetName, QSize size,
                                                    QSize shown) {
    const std::optional<std::shared_future<QImage>> pending =
        takePending(scaledKey(assetName, size, shown));
    if (!pending)
        return std::nullopt;
    return pending->get();
}

void forgetBrandAssetImages(const QString& assetName) {
    QCache<QString, QImage>& cache = renderedImages();
    const QString prefix = sizeKeyPrefix(assetName);
    for (const QString& key : cache.keys()) {
        if (key.startsWith(prefix))
            cache.remove(key);
    }
    PendingRenders& pending = pendingRenders();
    const std::lock_guard lock(pending.mutex);
    std::erase_if(pending.byKey,
                  [&prefix](const auto& entry) { return entry.first.startsWith(prefix); });
}

} // namespace corvalin::shell
