#include "frame_rendering.h"

#include "shell/ui/theme.h"

#include <benchmark/benchmark.h>

#include <QPainter>

namespace bench_support {

namespace {

QImage& frame() {
    static QImage image(kFrameWidth, kFrameHeight, QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

void renderFrame(QWidget& widget) {
    widget.render(&frame());
    benchmark::DoNotOptimize(frame().constBits());
}

void EmptyPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), corvalin::shell::themeOf(this).colors().background);
}

} // namespace bench_support
