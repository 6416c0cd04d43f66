#pragma once

// What the screen benchmarks share: a full-HD frame drawn off screen, and the baseline page
// every screen is measured against (one that only fills its background with the theme's
// colour).

#include <QImage>
#include <QWidget>

namespace bench_support {

inline constexpr int kFrameWidth = 1920;
inline constexpr int kFrameHeight = 1080;

// Draws the widget into the shared frame image, the way one frame reaches the screen.
void renderFrame(QWidget& widget);

class EmptyPage : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace bench_support
