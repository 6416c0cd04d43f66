/*
 * Draws widgets into one shared off-screen image and supplies the baseline loops that repeat such
 * a draw on an empty page, which is either built anew in each iteration or built once before the
 * timed loop.
 */
#include "frame_rendering.h"

#include "shell/ui/theme.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace bench_support {

namespace {

QImage& frame() {
    // Allocated on the first call and kept, so later frames do not pay for it.
    static QImage image(kFrameWidth, kFrameHeight, QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

void renderFrame(QWidget& widget) {
    widget.render(&frame());
    benchmark::DoNotOptimize(frame().constBits());
}

void emptyPageFirstPaint(benchmark::State& state, int width, int height) {
    for (auto _ : state) {
        EmptyPage page;
        page.resize(width, height);
        page.show();
        renderFrame(page);
    }
}

void emptyPageFrame(benchmark::State& state, int width, int height) {
    EmptyPage page;
    page.resize(width, height);
    page.show();
    for (auto _ : state)
        renderFrame(page);
}

void EmptyPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), corvalin::shell::themeOf(this).colors().background);
}

} // namespace bench_support
