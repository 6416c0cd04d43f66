// One frame = painting the widget into a 1920x1080 image, as the engine renders the root.
// The route change and the theme switch are measured against an empty widget of the same size
// in the same run.

#include "shell/app_objects.h"
#include "shell/router.h"
#include "shell/ui/app_root.h"
#include "shell/ui/page_host.h"
#include "shell/ui/theme.h"

#include "frame_rendering.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace corvalin;

namespace {

using bench_support::EmptyPage;
using bench_support::kFrameHeight;
using bench_support::kFrameWidth;
using bench_support::renderFrame;

// An app root over offline parts with a signed-in stand-in session, so every page opens.
struct BenchRoot {
    QTemporaryDir folder;
    shell::OfflineAppObjects objects{folder.path().toStdString()};
    std::unique_ptr<shell::AppRoot> root;

    BenchRoot() {
        shell::AppRootHost host;
        host.providers.createCacheStore = shell::cacheStoreFactory(objects.parts());
        host.providers.createApiProvider = [](shell::AppProviders&) {
            return shell::ProvidedObject{std::make_unique<QObject>(), {}};
        };
        host.session.isAuthenticated = [](QObject&) { return true; };
        host.systemLocale = [] { return texts::AppLocale("en"); };
        host.systemPrefersDark = [] { return false; };
        root = std::make_unique<shell::AppRoot>(std::move(host));
        root->resize(kFrameWidth, kFrameHeight);
        root->show();
        QApplication::processEvents();
    }
};

void dropLeftPages() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_EmptyWidgetFrame(benchmark::State& state) {
    EmptyPage widget;
    widget.resize(kFrameWidth, kFrameHeight);
    for (auto _ : state)
        renderFrame(widget);
}
BENCHMARK(BM_EmptyWidgetFrame)->Unit(benchmark::kMillisecond);

// A route change with the transitions off (test mode): the new page in place and painted.
void BM_RouteChangeToPaintedFrame(benchmark::State& state) {
    BenchRoot bench;
    bench.root->pageHost().setTransitionsEnabled(false);
    bool toWallet = true;
    for (auto _ : state) {
        bench.root->router().go(toWallet ? "/wallet" : "/support");
        toWallet = !toWallet;
        renderFrame(*bench.root);
        state.PauseTiming();
        dropLeftPages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RouteChangeToPaintedFrame)->Unit(benchmark::kMillisecond);

// The same with the transitions on: the change and the first frame of its slide or fade, with
// the leaving page still underneath.
void BM_RouteChangeTransitionFrame(benchmark::State& state) {
    BenchRoot bench;
    bench.root->pageHost().setTransitionsEnabled(true);
    const char* locations[] = {"/wallet", "/login", "/support", "/register"};
    int next = 0;
    for (auto _ : state) {
        bench.root->router().go(locations[next]);
        next = (next + 1) % 4;
        renderFrame(*bench.root);
        state.PauseTiming();
        dropLeftPages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RouteChangeTransitionFrame)->Unit(benchmark::kMillisecond);

// Switching between the shell pages inside the frame (no transition).
void BM_ShellPageSwitchFrame(benchmark::State& state) {
    BenchRoot bench;
    const char* locations[] = {"/dashboard", "/shop", "/profile"};
    int next = 0;
    for (auto _ : state) {
        bench.root->router().go(locations[next]);
        next = (next + 1) % 3;
        renderFrame(*bench.root);
        state.PauseTiming();
        dropLeftPages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShellPageSwitchFrame)->Unit(benchmark::kMillisecond);

// A theme switch repainting the whole window (the shell with its header band and a page).
void BM_ThemeSwitchWholeWindowFrame(benchmark::State& state) {
    BenchRoot bench;
    bench.root->router().go("/shop");
    bool dark = true;
    for (auto _ : state) {
        bench.root->theme().setBrightness(dark ? shell::Brightness::dark : shell::Brightness::light,
                                          false);
        dark = !dark;
        renderFrame(*bench.root);
    }
}
BENCHMARK(BM_ThemeSwitchWholeWindowFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
