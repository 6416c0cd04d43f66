// One frame = painting the widget into a 1920x1080 image, as the engine renders the root.
// Each part is measured against an empty widget of the same size in the same run.

#include "shell/responsive_metrics.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/scene_painters.h"
#include "shell/ui/scene_views.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/theme.h"

#include "frame_rendering.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>

using namespace corvalin;

namespace {

using bench_support::EmptyPage;
using bench_support::kFrameHeight;
using bench_support::kFrameWidth;
using bench_support::renderFrame;

// Drawing the whole scene on every frame, for comparison with the cached view.
class SceneRedrawnEachFrame : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        shell::paintConnectionScene(p, QSizeF(size()), false);
    }
};

void BM_EmptyWidgetFrame(benchmark::State& state) {
    EmptyPage widget;
    widget.resize(kFrameWidth, kFrameHeight);
    for (auto _ : state)
        renderFrame(widget);
}
BENCHMARK(BM_EmptyWidgetFrame)->Unit(benchmark::kMillisecond);

void BM_PullIndicatorFrame(benchmark::State& state) {
    auto* area = new QScrollArea();
    area->setWidget(new QLabel(QStringLiteral("content")));
    shell::PullToRefresh pull(area, {}, QStringLiteral("assets/logo.png"));
    pull.resize(kFrameWidth, kFrameHeight);
    double offset = 40;
    for (auto _ : state) {
        // The pull moving through the whole range: logo, glows and text change every frame.
        offset = offset >= 160 ? 40 : offset + 3;
        pull.showPullAt(offset);
        renderFrame(pull);
    }
}
BENCHMARK(BM_PullIndicatorFrame)->Unit(benchmark::kMillisecond);

// The dashboard's backdrop as the app shows it: the scene view with the ring spinner turning
// on top of it; each frame paints both.
void BM_ConnectionSceneWithRingFrame(benchmark::State& state) {
    shell::ConnectionSceneView scene;
    scene.resize(kFrameWidth, kFrameHeight);
    auto* ring = new shell::RingSpinner(2000, &scene);
    ring->setGeometry(kFrameWidth / 2 - 60, kFrameHeight / 2 - 60, 120, 120);
    double t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0 / 60;
        ring->setPhase(t);
        renderFrame(scene);
    }
}
BENCHMARK(BM_ConnectionSceneWithRingFrame)->Unit(benchmark::kMillisecond);

void BM_ConnectionSceneRedrawnFrame(benchmark::State& state) {
    SceneRedrawnEachFrame widget;
    widget.resize(kFrameWidth, kFrameHeight);
    for (auto _ : state)
        renderFrame(widget);
}
BENCHMARK(BM_ConnectionSceneRedrawnFrame)->Unit(benchmark::kMillisecond);

void BM_LazyListScrollFrame(benchmark::State& state) {
    shell::LazyList list(
        [](int index, QWidget* parent) {
            auto* row = new QLabel(QStringLiteral("Row %1").arg(index), parent);
            row->setMinimumHeight(44);
            return row;
        },
        10000);
    list.resize(kFrameWidth, kFrameHeight);
    list.show();
    QApplication::processEvents();
    QScrollBar* bar = list.verticalScrollBar();
    for (auto _ : state) {
        // Scrolling down a screen's worth every 8 frames, round the whole list.
        const int next = bar->value() + kFrameHeight / 8;
        bar->setValue(next > bar->maximum() ? 0 : next);
        renderFrame(list);
    }
}
BENCHMARK(BM_LazyListScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    shell::ResponsiveMetrics::update(kFrameWidth, kFrameHeight);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
