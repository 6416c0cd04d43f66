#pragma once

// What the screen benchmarks share: a full-HD frame drawn off screen, and the baseline page
// every screen is measured against (one that only fills its background with the theme's
// colour).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QWidget>

namespace bench_support {

inline constexpr int kFrameWidth = 1920;
inline constexpr int kFrameHeight = 1080;

// Draws the widget into the shared frame image, the way one frame reaches the screen.
void renderFrame(QWidget& widget);

// The two baselines of a screen benchmark: an empty page of the given size made and drawn once
// per iteration, and one frame of it drawn per iteration.
void emptyPageFirstPaint(benchmark::State& state, int width, int height);
void emptyPageFrame(benchmark::State& state, int width, int height);

class EmptyPage : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace bench_support
