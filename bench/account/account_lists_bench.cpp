// The orders page with 2,000 orders and the devices page with 200 devices, their data already
// held by the provider: the first paint (build, layout and one frame), a tab switch (the list
// filtered again and one frame) and scrolling (one frame per step of the list), each measured
// against an empty page of the same size (1920 x 1080) in the same run.

#include "account/scripted_account_ports.h"
#include "account/ui/devices_screen.h"
#include "account/ui/orders_screen.h"
#include "frame_rendering.h"
#include "platform/timers.h"
#include "shell/app_providers.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/scroll_lists.h"
#include "texts/app_localizations.h"
#include "texts/localization_scope.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <array>
#include <cstdlib>
#include <memory>

using namespace corvalin;
using bench_support::kFrameHeight;
using bench_support::kFrameWidth;
using bench_support::renderFrame;

namespace {

constexpr int kOrders = 2000;
constexpr int kDevices = 200;
constexpr int kScrollStep = 120;

// A window with the provider layer (scripted lists) and the English table; the pages run on
// virtual time, so no timer of theirs fires during a measurement.
struct ListsWindow {
    ListsWindow() {
        auto api = std::make_unique<QObject>();
        lists = new account::ScriptedAccountLists(api.get());
        lists->fillSampleDevices(kDevices);
        lists->fillSampleProducts();
        lists->fillSampleOrders(kOrders, timers.wallNow());
        shell::AppProviders::Factories factories;
        auto held = std::make_shared<std::unique_ptr<QObject>>(std::move(api));
        factories.createApiProvider = [held](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(*held), {}};
        };
        new shell::AppProviders(std::move(factories), &window);
        (new texts::LocalizationScope(&window))->setLocale(texts::AppLocale("en"));
        window.resize(kFrameWidth, kFrameHeight);
        window.show();
    }
    account::AccountEnvironment env() {
        return account::AccountEnvironment{timers, taps, {}, [] {
                                               static const auto en =
                                                   texts::AppLocalizations::forTable("en");
                                               return en.get();
                                           }};
    }
    template <class Screen> Screen* open() {
        auto* screen = new Screen(env(), &window);
        screen->resize(kFrameWidth, kFrameHeight);
        screen->show(); // builds the page from the held lists
        settle();
        return screen;
    }
    // What the next frame needs: queued refreshes, layouts and the parts a refresh let go.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    platform::ManualTimers timers;
    shell::TapDebouncer taps{timers};
    account::ScriptedAccountLists* lists = nullptr;
    QWidget window;
};

void BM_EmptyPageFirstPaint(benchmark::State& state) {
    bench_support::emptyPageFirstPaint(state, kFrameWidth, kFrameHeight);
}
BENCHMARK(BM_EmptyPageFirstPaint)->Unit(benchmark::kMillisecond);

template <class Screen> void firstPaint(benchmark::State& state) {
    ListsWindow host;
    for (auto _ : state) {
        Screen* screen = host.open<Screen>();
        renderFrame(*screen);
        state.PauseTiming();
        delete screen;
        ListsWindow::settle();
        state.ResumeTiming();
    }
}

void BM_OrdersFirstPaint(benchmark::State& state) {
    firstPaint<account::OrdersScreen>(state);
}
BENCHMARK(BM_OrdersFirstPaint)->Unit(benchmark::kMillisecond);

void BM_DevicesFirstPaint(benchmark::State& state) {
    firstPaint<account::DevicesScreen>(state);
}
BENCHMARK(BM_DevicesFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EmptyPageFrame(benchmark::State& state) {
    bench_support::EmptyPage page;
    page.resize(kFrameWidth, kFrameHeight);
    page.show();
    for (auto _ : state) {
        page.update();
        renderFrame(page);
    }
}
BENCHMARK(BM_EmptyPageFrame)->Unit(benchmark::kMillisecond);

// The pages' shared background alone: what every frame of them costs before any content.
void BM_PageFrameOnly(benchmark::State& state) {
    shell::PageFrame frame(new QWidget);
    frame.resize(kFrameWidth, kFrameHeight);
    frame.show();
    for (auto _ : state) {
        frame.update();
        renderFrame(frame);
    }
}
BENCHMARK(BM_PageFrameOnly)->Unit(benchmark::kMillisecond);

void BM_OrdersTabSwitch(benchmark::State& state) {
    ListsWindow host;
    auto* screen = host.open<account::OrdersScreen>();
    renderFrame(*screen);
    static constexpr std::array<const char*, 3> filters{"completed", "pending", "all"};
    std::size_t next = 0;
    for (auto _ : state) {
        host.lists->setOrderStatusFilter(filters[next++ % filters.size()]);
        ListsWindow::settle();
        renderFrame(*screen);
    }
}
BENCHMARK(BM_OrdersTabSwitch)->Unit(benchmark::kMillisecond);

template <class Screen> void scrolling(benchmark::State& state) {
    ListsWindow host;
    auto* screen = host.open<Screen>();
    renderFrame(*screen);
    QScrollBar* bar = screen->list()->verticalScrollBar();
    for (auto _ : state) {
        // Down in steps to the end, then back to the top, one frame per step.
        const int value = bar->value() + kScrollStep;
        bar->setValue(value > bar->maximum() ? 0 : value);
        ListsWindow::settle();
        renderFrame(*screen);
    }
}

void BM_OrdersScroll(benchmark::State& state) {
    scrolling<account::OrdersScreen>(state);
}
BENCHMARK(BM_OrdersScroll)->Unit(benchmark::kMillisecond);

void BM_DevicesScroll(benchmark::State& state) {
    scrolling<account::DevicesScreen>(state);
}
BENCHMARK(BM_DevicesScroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
