// The dashboard's costly moments, each against a baseline measured in the same run:
// - opening the server-list sheet over 500 servers in 80 countries (grouping, sorting by the
//   localized name, building the rows, the first frame) against an empty sheet of the same size,
//   and the process's very first opening (its flags not drawn yet) as a counter;
// - a frame of that list while it scrolls and probe results arrive (six badges per frame)
//   against a frame of the empty sheet;
// - the share of one core the page's connect control takes while it breathes (a start under
//   way) against the same control at rest, over two seconds of shown window each.
// A frame is painting the 1280x900 window into an image, as the engine renders the root.

#include "api/api_provider.h"
#include "connection/ui/connection_hero.h"
#include "connection/ui/server_list_screen.h"
#include "service_fixture.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "texts/localization_scope.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <ctime>

using namespace corvalin;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 900;
constexpr int kServers = 500;
constexpr int kResultsPerFrame = 6;

// Eighty region codes with names in every language table.
const char* const kCountries[] = {
    "AE", "AR", "AT", "AU", "BD", "BE", "BG", "BR", "CA", "CH", "CL", "CN", "CO", "CY", "CZ", "DE",
    "DK", "EE", "EG", "ES", "FI", "FR", "GB", "GE", "GR", "HK", "HR", "HU", "ID", "IE", "IL", "IN",
    "IS", "IT", "JP", "KE", "KH", "KR", "KZ", "LT", "LU", "LV", "MA", "MD", "MN", "MO", "MX", "MY",
    "NG", "NL", "NO", "NZ", "PA", "PE", "PH", "PK", "PL", "PT", "QA", "RO", "RS", "SA", "SE", "SG",
    "SI", "SK", "TH", "TR", "TW", "UA", "US", "UY", "UZ", "VN", "ZA", "AL", "AM", "AZ", "BA", "BY"};
static_assert(std::size(kCountries) == 80);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The window with the app's objects (an ApiProvider over a scripted service holding the
// servers) and the English texts, as the dashboard has them above it.
struct Stage : api_tests::ServiceFixture {
    QWidget window;
    QWidget* root = new QWidget(&window);
    QImage frame{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    // The probe's reports of the sheet that is open, for the scrolling frames to feed.
    std::vector<Json> probed;
    connection::ServerProbeCallback report;
    double firstOpenMs = 0;

    Stage() {
        Json servers = Json::array();
        for (int i = 0; i < kServers; ++i) {
            const std::string country = kCountries[i % std::size(kCountries)];
            servers.push_back(Json{{"zone", country + std::to_string(i)},
                                   {"city", "City " + std::to_string(i)},
                                   {"country", country},
                                   {"premium", false}});
        }
        routes["GET /public/server"] = [servers] {
            return api_tests::ok(Json{{"servers", servers}});
        };
        session.signIn("token-1");
        shell::AppProviders::Factories factories;
        factories.createApiProvider = [this](shell::AppProviders&) {
            return shell::ProvidedObject{std::make_unique<api::ApiProvider>(session, services), {}};
        };
        auto* layer = new shell::AppProviders(std::move(factories), root);
        (new texts::LocalizationScope(root))->setLocale(texts::AppLocale("en"));
        auto* api =
            qobject_cast<api::ApiProvider*>(layer->obtain(shell::AppObjectKind::apiProvider));
        runVoid(api->loadServers());
        if (api->servers().size() != kServers)
            std::abort();
        window.resize(kWidth, kHeight);
        root->resize(kWidth, kHeight);
        window.show();
        QApplication::processEvents();
        // The very first opening, before the flags are drawn once: what a user meets first.
        QElapsedTimer first;
        first.start();
        shell::TitledSheet* sheet = open(serverList());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        renderFrame();
        firstOpenMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
        delete sheet;
    }

    connection::ServerProbe probe() {
        return [this](std::vector<Json> servers, connection::CancelSignalPtr,
                      connection::ServerProbeCallback onResult) -> QCoro::Task<> {
            probed = std::move(servers);
            report = std::move(onResult);
            co_return;
        };
    }
    QWidget* serverList() {
        return new connection::ServerListScreen(
            [](std::optional<std::string>) -> QCoro::Task<> { co_return; }, probe(), root);
    }
    // An empty body: the sheet gives it the room it gives the list.
    QWidget* emptyBody() {
        auto* body = new QWidget();
        body->setMinimumSize(1, 1);
        return body;
    }
    shell::TitledSheet* open(QWidget* body) {
        shell::SheetAction close{QStringLiteral("Close"), {}, {}, true};
        return new shell::TitledSheet(body, close, QStringLiteral("dns"),
                                      QStringLiteral("Select Server Location"), std::nullopt,
                                      &window);
    }
    void renderFrame() {
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// Made at first use, gone before the application.
std::unique_ptr<Stage>& stagePointer() {
    static std::unique_ptr<Stage> instance;
    return instance;
}
Stage& stage() {
    if (!stagePointer())
        stagePointer() = std::make_unique<Stage>();
    return *stagePointer();
}

void openAndDraw(benchmark::State& state, bool withServers) {
    Stage& s = stage();
    for (auto _ : state) {
        shell::TitledSheet* sheet = s.open(withServers ? s.serverList() : s.emptyBody());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        s.renderFrame();
        state.PauseTiming();
        delete sheet;
        state.ResumeTiming();
    }
    if (withServers)
        state.counters["first_open_ms"] = s.firstOpenMs;
}

void BM_SheetOpen_Empty(benchmark::State& state) {
    openAndDraw(state, false);
}
BENCHMARK(BM_SheetOpen_Empty)->Unit(benchmark::kMillisecond);

void BM_SheetOpen_ServerList(benchmark::State& state) {
    openAndDraw(state, true);
}
BENCHMARK(BM_SheetOpen_ServerList)->Unit(benchmark::kMillisecond);

// Frames of an open sheet; with the list, it scrolls a little and six results arrive per frame
// (all 500 over about 83 frames, then the badges are set again from the start).
void scrollFrames(benchmark::State& state, bool withServers) {
    Stage& s = stage();
    std::unique_ptr<shell::TitledSheet> sheet(s.open(withServers ? s.serverList() : s.emptyBody()));
    QApplication::processEvents(); // the list's probe starts after its first frame
    auto* scroll = sheet->findChild<QScrollArea*>(QStringLiteral("server-list-scroll"));
    QScrollBar* bar = scroll != nullptr ? scroll->verticalScrollBar() : nullptr;
    std::size_t next = 0;
    for (auto _ : state) {
        if (bar != nullptr) {
            const int step = bar->value() + 24;
            bar->setValue(step > bar->maximum() ? 0 : step);
        }
        if (withServers && s.report)
            for (int i = 0; i < kResultsPerFrame; ++i, next = (next + 1) % s.probed.size())
                s.report(s.probed[next], 40 + static_cast<std::int64_t>(next % 300));
        s.renderFrame();
    }
    s.report = {};
}

void BM_SheetScrollFrame_Empty(benchmark::State& state) {
    scrollFrames(state, false);
}
BENCHMARK(BM_SheetScrollFrame_Empty)->Unit(benchmark::kMillisecond);

void BM_SheetScrollFrame_ServerList(benchmark::State& state) {
    scrollFrames(state, true);
}
BENCHMARK(BM_SheetScrollFrame_ServerList)->Unit(benchmark::kMillisecond);

// Two seconds of a shown connect control with the event loop running; the counter is the
// share of one core the process used meanwhile.
void idleShare(benchmark::State& state, bool breathing) {
    for (auto _ : state) {
        QWidget window;
        window.resize(kWidth, kHeight);
        auto* hero = new connection::ConnectionHero(&window);
        hero->setGeometry(0, 0, 560, 300);
        hero->setInputs(breathing ? connection::HeroInputs{"STARTING",
                                                           true,
                                                           false,
                                                           "Connecting...",
                                                           "Connecting...",
                                                           {}}
                                  : connection::HeroInputs{
                                        "STOPPED", false, true, "Disconnected", "Connect", {}});
        window.show();
        QApplication::processEvents();
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        const double share = (processCpuSeconds() - cpuStart) / (wall.nsecsElapsed() / 1e9);
        state.SetIterationTime(share);
        state.counters["core_share"] = share;
    }
}

void BM_DashboardIdle_Resting(benchmark::State& state) {
    idleShare(state, false);
}
BENCHMARK(BM_DashboardIdle_Resting)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_DashboardIdle_Breathing(benchmark::State& state) {
    idleShare(state, true);
}
BENCHMARK(BM_DashboardIdle_Breathing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    shell::ResponsiveMetrics::update(kWidth, kHeight);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stagePointer().reset();
    return 0;
}
