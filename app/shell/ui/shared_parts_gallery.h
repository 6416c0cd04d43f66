#pragma once

// A page that shows every shared UI part at once, for looking at them in the snapshot tool:
// layouts, messages of all four kinds, a sheet, pull-to-refresh mid-pull, the code input, the
// scene painters and the visual parts. Texts come from the language table above it.

#include <QWidget>

#include <optional>

namespace corvalin::shell {

// Sections small enough to fit one window each.
enum class GallerySection { layouts, messages, inputs, painters, visualParts };

class SharedPartsGallery : public QWidget {
public:
    // `only`: one section; none shows them all (a tall page, rendered in one piece).
    explicit SharedPartsGallery(QWidget* parent = nullptr,
                                std::optional<GallerySection> only = std::nullopt);

    // The height the whole gallery needs at a width (a snapshot renders it in one piece).
    int contentHeightFor(int width) const;

private:
    QWidget* column_ = nullptr;
};

} // namespace corvalin::shell
