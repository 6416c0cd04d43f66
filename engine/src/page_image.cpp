/*
 * Creates a transparent image whose pixels lie in their own anonymous memory mapping, which is
 * unmapped when the last QImage sharing that data goes away.
 */
#include "engine/page_image.h"

#include <sys/mman.h>

namespace engine {

QImage imageInOwnPages(QSize size, QImage::Format format) {
    // An empty size becomes 1 x 1, since mmap refuses a length of zero.
    size = size.expandedTo(QSize(1, 1));
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rounds each row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        QImage image(size, format);
        image.fill(Qt::transparent);
        return image;
    }
    struct Mapping {
        void* pages;
        std::size_t bytes;
    };
    // Fresh pages read as zeros, which is transparent already: no fill pass over them.
    return QImage(
        static_cast<uchar*>(pages), size.width(), size.height(), bytesPerLine, format,
        [](void* info) {
            auto* mapping = static_cast<Mapping*>(info);
            munmap(mapping->pages, mapping->bytes);
            delete mapping;
        },
        new Mapping{pages, bytes});
}

} // namespace engine
