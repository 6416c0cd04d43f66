// The shop page with 60 products and 20 bonus cards (both sections open), its data already
// held by the supply: the first paint (build, layout and one frame), and frames while the
// window is resized across the grid's and the two panes' breakpoints. Each is measured
// against an empty page of the same size in the same run.

#include "shell/app_providers.h"
#include "shell/ui/theme.h"
#include "shop/scripted_shop_supply.h"
#include "shop/ui/collapsible_section.h"
#include "shop/ui/shop_screen.h"
#include "texts/localization_scope.h"

#include "frame_rendering.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <array>
#include <cstdlib>
#include <memory>

using namespace corvalin;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 900;
// Widths across the grid's 460 and 740 and the panes' 1120.
constexpr std::array<int, 6> kWidths{420, 600, 900, 1200, 1600, 900};

using bench_support::EmptyPage;
using bench_support::renderFrame;

// A window with the provider layer (a scripted supply) and the English table.
struct ShopWindow {
    ShopWindow() {
        auto owned = std::make_unique<shop::ScriptedShopSupply>();
        shop::ScriptedShopSupply::fillSample(*owned);
        owned->productList = Json::array();
        for (int i = 0; i < 60; ++i) {
            owned->productList.push_back(Json{{"id", "p" + std::to_string(i)},
                                              {"name", i % 2 ? "Monthly" : "Annual"},
                                              {"price", 500 + 37 * i},
                                              {"original_price", 900 + 40 * i},
                                              {"period", i == 59 ? 730 : 30 + i}});
        }
        owned->bonusList = Json::array();
        for (int i = 0; i < 20; ++i) {
            owned->bonusList.push_back(
                Json{{"name", i == 0 ? "share_bonus" : "bonus_" + std::to_string(i)},
                     {"days", 0.5 * (i + 1)},
                     {"available", i % 3 == 0},
                     {"claimed", i % 3 == 1}});
        }
        shell::AppProviders::Factories factories;
        auto held = std::make_shared<std::unique_ptr<shop::ScriptedShopSupply>>(std::move(owned));
        factories.createApiProvider = [held](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(*held), {}};
        };
        new shell::AppProviders(std::move(factories), &window);
        (new texts::LocalizationScope(&window))->setLocale(texts::AppLocale("en"));
        window.resize(kWidth, kHeight);
    }
    QWidget window;
};

void BM_EmptyPageFirstPaint(benchmark::State& state) {
    bench_support::emptyPageFirstPaint(state, kWidth, kHeight);
}
BENCHMARK(BM_EmptyPageFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ShopFirstPaint(benchmark::State& state) {
    ShopWindow host;
    host.window.show();
    for (auto _ : state) {
        auto* screen = new shop::ShopScreen(&host.window);
        screen->resize(kWidth, kHeight);
        screen->show(); // builds the page from the held data
        auto* bonuses = screen->findChild<shop::CollapsibleSection*>("shop-bonus-section");
        if (bonuses != nullptr && !bonuses->isOpen())
            bonuses->toggle();
        // Everything the page posted while building (layouts, deferred builds) before the
        // frame, as the event loop would deliver it.
        QCoreApplication::sendPostedEvents();
        renderFrame(*screen);
        state.PauseTiming();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShopFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EmptyPageResize(benchmark::State& state) {
    EmptyPage page;
    page.show();
    std::size_t next = 0;
    for (auto _ : state) {
        page.resize(kWidths[next++ % kWidths.size()], kHeight);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        renderFrame(page);
    }
}
BENCHMARK(BM_EmptyPageResize)->Unit(benchmark::kMillisecond);

void BM_ShopResizeAcrossBreakpoints(benchmark::State& state) {
    ShopWindow host;
    host.window.show();
    shop::ShopScreen screen(&host.window);
    screen.resize(kWidth, kHeight);
    screen.show();
    if (auto* bonuses = screen.findChild<shop::CollapsibleSection*>("shop-bonus-section"))
        bonuses->toggle();
    renderFrame(screen);
    std::size_t next = 0;
    for (auto _ : state) {
        // One frame at the new width: the layouts place every card again, then it paints.
        screen.resize(kWidths[next++ % kWidths.size()], kHeight);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        renderFrame(screen);
    }
}
BENCHMARK(BM_ShopResizeAcrossBreakpoints)->Unit(benchmark::kMillisecond);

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
