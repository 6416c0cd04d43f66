#pragma once

// A page that shows every shared UI part at once, for looking at them in the snapshot tool:
// layouts, messages of all four kinds, a sheet, pull-to-refresh mid-pull, the code input, the
// scene painters and the visual parts. Texts come from the language table above it.

#include <QWidget>

namespace corvalin::shell {

class SharedPartsGallery : public QWidget {
public:
    explicit SharedPartsGallery(QWidget* parent = nullptr);

    // The height the whole gallery needs at a width (a snapshot renders it in one piece).
    int contentHeightFor(int width) const;

private:
    QWidget* column_ = nullptr;
};

} // namespace corvalin::shell
