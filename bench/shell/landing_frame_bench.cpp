// The landing's first frame in one process, drawn the way the engine draws a hidden first frame:
// the screen made at the window's size (1164 x 655), laid out, polished and rendered into a
// fresh premultiplied ARGB image. The first benchmark runs once, first, and is the cold frame
// (libraries, fonts, the SVG plug-in met for the first time); the others are warm: a new landing
// with its pictures rendered again, and one more frame of a landing already drawn.
//
// Run: build/release/bench/shell/landing_frame_bench (offscreen platform unless QT_QPA_PLATFORM
// says otherwise).

#include "shell/ui/brand_assets.h"
#include "shell/ui/landing_screen.h"
#include "shell/ui/loading_scene.h"
#include "shell/ui/theme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace corvalin;

namespace {

constexpr QSize kWindow(1164, 655);

std::unique_ptr<shell::LandingScreen> makeLanding() {
    shell::LandingScreen::Options options;
    options.runStages = false;
    auto landing = std::make_unique<shell::LandingScreen>(options);
    landing->resize(kWindow);
    return landing;
}

// Milliseconds spent in each step of the frames drawn so far, for the counters.
struct FrameSteps {
    double layoutAndPolish = 0;
    double render = 0;
};

void drawFirstFrame(QWidget& root, FrameSteps* steps = nullptr) {
    QElapsedTimer clock;
    clock.start();
    if (root.layout() != nullptr)
        root.layout()->activate();
    root.ensurePolished();
    const qint64 polished = clock.nsecsElapsed();
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    root.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
    if (steps != nullptr) {
        steps->layoutAndPolish += polished / 1e6;
        steps->render += (clock.nsecsElapsed() - polished) / 1e6;
    }
}

void reportSteps(benchmark::State& state, const FrameSteps& steps) {
    const double frames = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["layout_polish_ms"] = steps.layoutAndPolish / frames;
    state.counters["render_ms"] = steps.render / frames;
}

void forgetLandingPictures() {
    shell::forgetBrandAssetImages(QStringLiteral("assets/loading-scene.webp"));
    shell::forgetBrandAssetImages(QStringLiteral("assets/loading-portrait.webp"));
    shell::forgetBrandAssetImages(shell::kLogoAsset);
}

// Once, first: nothing warmed yet.
void BM_LandingColdFirstFrame(benchmark::State& state) {
    FrameSteps steps;
    for (auto _ : state) {
        auto landing = makeLanding();
        drawFirstFrame(*landing, &steps);
    }
    reportSteps(state, steps);
}
BENCHMARK(BM_LandingColdFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The landing made and its first frame drawn, its pictures rendered again.
void BM_LandingMadeAndFirstFrame(benchmark::State& state) {
    FrameSteps steps;
    for (auto _ : state) {
        state.PauseTiming();
        forgetLandingPictures();
        state.ResumeTiming();
        auto landing = makeLanding();
        drawFirstFrame(*landing, &steps);
    }
    reportSteps(state, steps);
}
BENCHMARK(BM_LandingMadeAndFirstFrame)->Unit(benchmark::kMillisecond);

// The same with the pictures rendered by the workers the app's entry starts, ready by the
// time the landing is made (in the app the entry's other work takes that long).
void BM_LandingFirstFramePicturesPrepared(benchmark::State& state) {
    FrameSteps steps;
    for (auto _ : state) {
        state.PauseTiming();
        forgetLandingPictures();
        shell::prepareLandingPictures(kWindow, 1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        state.ResumeTiming();
        auto landing = makeLanding();
        drawFirstFrame(*landing, &steps);
    }
    reportSteps(state, steps);
}
BENCHMARK(BM_LandingFirstFramePicturesPrepared)->Unit(benchmark::kMillisecond);

// One more frame of a landing already drawn (its pictures cached).
void BM_LandingWarmFrame(benchmark::State& state) {
    auto landing = makeLanding();
    drawFirstFrame(*landing);
    FrameSteps steps;
    for (auto _ : state)
        drawFirstFrame(*landing, &steps);
    reportSteps(state, steps);
}
BENCHMARK(BM_LandingWarmFrame)->Unit(benchmark::kMillisecond);

// The first frame of a landing under a theme of each brightness, as PNG files in the folder,
// with its pictures prepared as the app's entry prepares them.
int saveFirstFrames(const QString& folder) {
    for (const auto brightness : {shell::Brightness::light, shell::Brightness::dark}) {
        forgetLandingPictures();
        shell::prepareLandingPictures(kWindow, 1.0); // as the app's entry does
        QWidget holder;
        auto* theme = new shell::Theme(&holder);
        theme->setBrightness(brightness, false);
        holder.resize(kWindow);
        shell::LandingScreen::Options options;
        options.runStages = false;
        auto* landing = new shell::LandingScreen(options, &holder);
        landing->resize(kWindow);
        QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        landing->ensurePolished();
        landing->render(&frame);
        const QString name = brightness == shell::Brightness::dark ? "dark" : "light";
        if (!frame.save(folder + "/landing-first-frame-" + name + ".png"))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 0);
    QApplication app(argc, argv);
    // LANDING_FRAME_OUT=DIR: saves the first frame, light and dark, for comparing builds.
    if (const char* folder = std::getenv("LANDING_FRAME_OUT"))
        return saveFirstFrames(QString::fromLocal8Bit(folder));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
