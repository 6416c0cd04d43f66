// The referral screen over scripted services that already hold a downline of 5,000 members
// (five levels) and 1,000 commission records: the first paint of each tab (build, layout and
// one frame) against an empty page, and frames while a tab scrolls against frames of an empty
// page; and the poster's share card rendered to an image (three image pixels per logical
// pixel, QR code at level H) against encoding the same link with libqrencode alone.

#include "community/referral_links.h"
#include "community/scripted_referral_services.h"
#include "community/ui/referral_screen.h"
#include "community/ui/share_card.h"
#include "frame_rendering.h"
#include "shell/app_providers.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/responsive_update.h"
#include "texts/localization_scope.h"

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <QApplication>
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <memory>

using namespace corvalin;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 900;
constexpr int kMembers = 5000;
constexpr int kRecords = 1000;
const char* const kLink = "https://go.corvalin.test/01090712/CORV42";

// A window with the provider layer (scripted referral services holding the large account)
// and the English table.
struct ReferralWindow {
    ReferralWindow() {
        auto owned = std::make_unique<community::ScriptedReferralServices>();
        community::ScriptedReferralServices::fillLarge(*owned, kMembers, kRecords);
        shell::AppProviders::Factories factories;
        auto held = std::make_shared<std::unique_ptr<community::ScriptedReferralServices>>(
            std::move(owned));
        factories.createApiProvider = [held](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(*held), {}};
        };
        new shell::AppProviders(std::move(factories), &window);
        (new texts::LocalizationScope(&window))->setLocale(texts::AppLocale("en"));
        window.resize(kWidth, kHeight);
    }
    QWidget window;
};

// What the event loop does before the next frame: shows the parts a layout has just taken in
// (queued calls) and lays them out.
void settle() {
    QCoreApplication::sendPostedEvents();
}

void BM_EmptyPageFirstPaint(benchmark::State& state) {
    bench_support::emptyPageFirstPaint(state, kWidth, kHeight);
}
BENCHMARK(BM_EmptyPageFirstPaint)->Unit(benchmark::kMillisecond);

// The screen as it opens: the invitation tab.
void BM_ReferralFirstPaint(benchmark::State& state) {
    ReferralWindow host;
    host.window.show();
    for (auto _ : state) {
        auto* screen = new community::ReferralScreen(&host.window);
        screen->resize(kWidth, kHeight);
        screen->show(); // builds the page from the held data
        settle();
        bench_support::renderFrame(*screen);
        state.PauseTiming();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReferralFirstPaint)->Unit(benchmark::kMillisecond);

// Argument: the tab (1 rewards, 2 ranking, 3 earnings). The first visit of a tab: its page is
// built from the held data and drawn (the invitation tab was drawn before, untimed).
void BM_ReferralTabFirstVisit(benchmark::State& state) {
    ReferralWindow host;
    host.window.show();
    const int tab = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* screen = new community::ReferralScreen(&host.window);
        screen->resize(kWidth, kHeight);
        screen->show();
        settle();
        bench_support::renderFrame(*screen);
        state.ResumeTiming();
        screen->selectTab(tab);
        settle();
        bench_support::renderFrame(*screen);
        state.PauseTiming();
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReferralTabFirstVisit)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

constexpr int kShortHeight = 480;

void BM_EmptyPageScrollFrame(benchmark::State& state) {
    bench_support::EmptyPage page;
    page.resize(kWidth, kShortHeight);
    page.show();
    for (auto _ : state)
        bench_support::renderFrame(page);
}
BENCHMARK(BM_EmptyPageScrollFrame)->Unit(benchmark::kMillisecond);

// The page frame alone (the shared background every page draws), for reading the tab frames.
void BM_PageFrameScrollFrame(benchmark::State& state) {
    ReferralWindow host;
    host.window.resize(kWidth, kShortHeight);
    host.window.show();
    shell::PageFrame page(new QWidget(), std::nullopt, &host.window);
    page.resize(kWidth, kShortHeight);
    page.show();
    settle();
    for (auto _ : state)
        bench_support::renderFrame(page);
}
BENCHMARK(BM_PageFrameScrollFrame)->Unit(benchmark::kMillisecond);

// Argument: the tab. A short window, so that every tab has something to scroll; each frame
// moves the view 40 px, back and forth over the whole range.
void BM_ReferralScrollFrame(benchmark::State& state) {
    ReferralWindow host;
    host.window.resize(kWidth, kShortHeight);
    host.window.show();
    community::ReferralScreen screen(&host.window);
    screen.resize(kWidth, kShortHeight);
    screen.show();
    const int tab = static_cast<int>(state.range(0));
    screen.selectTab(tab);
    settle();
    auto* scroll = screen.findChild<QScrollArea*>(QStringLiteral("referral-page-%1").arg(tab));
    if (scroll == nullptr) {
        state.SkipWithError("no tab page");
        return;
    }
    QScrollBar* bar = scroll->verticalScrollBar();
    bench_support::renderFrame(screen);
    int step = 40;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        bench_support::renderFrame(screen);
    }
    state.counters["range_px"] = bar->maximum();
    // REFERRAL_BENCH_FRAMES=<folder>: keeps the last frame of each tab to look at.
    if (const char* folder = std::getenv("REFERRAL_BENCH_FRAMES")) {
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        screen.render(&image);
        image.save(QStringLiteral("%1/scroll-%2.png").arg(folder).arg(tab));
    }
}
BENCHMARK(BM_ReferralScrollFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_QrLibraryEncode(benchmark::State& state) {
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString8bit(kLink, 0, QR_ECLEVEL_H);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
}
BENCHMARK(BM_QrLibraryEncode)->Unit(benchmark::kMillisecond);

community::ShareCardContent cardContent() {
    community::ShareCardContent content;
    content.appName = "Corvalin";
    content.slogan = "Rise above borders";
    content.codeLabel = "Referral Code:";
    content.code = "CORV42";
    content.rewardBefore = "Using Code for Extra";
    content.rewardNumber = "7";
    content.rewardAfter = "Days Free";
    content.link = kLink;
    return content;
}

// Argument 0: the card (encoding its link included) to an image; 1: and that image to PNG,
// as the share and the save do.
void BM_QrCardImage(benchmark::State& state) {
    QWidget stage;
    stage.resize(400, 700);
    stage.show();
    shell::updateResponsiveMetrics(&stage); // the app root does this before any page draws
    const bool png = state.range(0) == 1;
    for (auto _ : state) {
        community::ShareCard card(cardContent(), {}, nullptr, &stage);
        card.resize(330, card.heightForWidth(330));
        const QImage image = card.renderImage(3.0);
        benchmark::DoNotOptimize(image.constBits());
        if (png) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}
BENCHMARK(BM_QrCardImage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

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
