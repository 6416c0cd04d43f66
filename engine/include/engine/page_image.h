#pragma once

#include <QImage>
#include <QSize>

namespace engine {

// A transparent image in memory pages of its own, handed back to the system when the last copy
// of the image goes. For large images used once: from the heap (large blocks are served from
// it and its free part is kept, see allocator.h) their pages would stay resident for good, and
// those of a worker thread's heap are not reused by the rest of the program.
QImage imageInOwnPages(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

} // namespace engine
