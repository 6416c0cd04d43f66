// The support page's open ticket with 500 replies and the notices page with 1,000 notices,
// their data already held: the first paint (build, layout and one frame) and frames while
// scrolling a page at a time, each against an empty page of the same size in the same run.
// The notice bell's poll while the app is hidden: an hour of virtual time, counted.

#include "api/time_text.h"
#include "community/notice_badge_state.h"
#include "community/notice_popup.h"
#include "community/notice_support_scripted.h"
#include "community/support_desk.h"
#include "community/ui/notices_screen.h"
#include "community/ui/support_thread_view.h"
#include "platform/app_lifecycle.h"
#include "shell/app_providers.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"
#include "texts/localization_scope.h"

#include "frame_rendering.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace corvalin;
using namespace corvalin::community;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 900;

using bench_support::EmptyPage;
using bench_support::renderFrame;

// One frame a page further per iteration, turning back at either end.
void scrollFrames(benchmark::State& state, QWidget& page, QScrollBar& bar) {
    // Each step is 800 px, 100 less than the page height. setValue clamps at the ends and the next
    // pass turns round: with a range of 0 to 2000 the bar goes 0, 800, 1600, 2000, 1200, 400, 0.
    int step = 1;
    for (auto _ : state) {
        if (bar.value() >= bar.maximum())
            step = -1;
        else if (bar.value() <= bar.minimum())
            step = 1;
        bar.setValue(bar.value() + step * (kHeight - 100));
        renderFrame(page);
    }
}

Json longTicket(int replies) {
    using namespace std::chrono;
    // The time is read once, so the replies are exactly a minute apart: of 500, reply 0 is 500
    // minutes old and reply 499 is one minute old. The ticket is dated 24 hours (1440 minutes)
    // back, which precedes the first reply as long as there are fewer than 1440.
    const auto now = api::utcNow().wall;
    Json responses = Json::array();
    for (int i = 0; i < replies; ++i) {
        // Senders alternate by two and texts by three, so both sides get the long text: reply 0 is
        // support's and reply 3 the user's.
        responses.push_back(
            Json{{"from", i % 2 == 0 ? "support" : "user"},
                 {"time", api::writeTime(api::utcFromMicros(now - minutes(replies - i)))},
                 {"txt", i % 3 == 0 ? "Please try the global route mode and tell us whether it "
                                      "connects; hotel networks often block the default port."
                                    : "Thanks, I will try that."}});
    }
    return Json{{"id", 900},
                {"subject", "A long conversation"},
                {"content", "The tunnel stops after a minute."},
                {"status", "admin_responded"},
                {"created_at", api::writeTime(api::utcFromMicros(now - hours(24)))},
                {"responses", responses}};
}

// A window with the provider layer (a scripted port) and the English table.
struct Window {
    Window() {
        auto owned = std::make_unique<ScriptedNoticeSupportPort>();
        port = owned.get();
        port->noticeList = ScriptedNoticeSupportPort::sampleNotices(1000, 40);
        port->unread = 40;
        port->ticketList = Json::array({longTicket(500)});
        shell::AppProviders::Factories factories;
        // The shared pointer keeps the lambda copyable, as a std::function target must be;
        // capturing the unique pointer itself would not. The factory can hand the port over once,
        // since a second call would find the pointer already moved out.
        auto held = std::make_shared<std::unique_ptr<ScriptedNoticeSupportPort>>(std::move(owned));
        factories.createApiProvider = [held](shell::AppProviders&) {
            return shell::ProvidedObject{std::move(*held), {}};
        };
        new shell::AppProviders(std::move(factories), &window);
        (new texts::LocalizationScope(&window))->setLocale(texts::AppLocale("en"));
        window.resize(kWidth, kHeight);
        shell::updateResponsiveMetrics(&window);
        window.show();
    }
    QWidget window;
    ScriptedNoticeSupportPort* port = nullptr;
    std::unique_ptr<texts::AppLocalizations> en = texts::AppLocalizations::forTable("en");
};

void BM_EmptyPageFirstPaint(benchmark::State& state) {
    bench_support::emptyPageFirstPaint(state, kWidth, kHeight);
}
BENCHMARK(BM_EmptyPageFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EmptyPageFrame(benchmark::State& state) {
    bench_support::emptyPageFrame(state, kWidth, kHeight);
}
BENCHMARK(BM_EmptyPageFrame)->Unit(benchmark::kMillisecond);

// The app's empty page: the shared page frame (its decorated background) with nothing in it.
void BM_EmptyFramedPageFirstPaint(benchmark::State& state) {
    Window host;
    for (auto _ : state) {
        auto* page = new shell::PageFrame(new QWidget(), std::nullopt, &host.window);
        page->resize(kWidth, kHeight);
        page->show();
        // Delivers the events queued by building and showing the page, so their cost counts
        // towards the first paint.
        QCoreApplication::processEvents();
        renderFrame(*page);
        state.PauseTiming();
        delete page;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyFramedPageFirstPaint)->Unit(benchmark::kMillisecond);

void BM_EmptyFramedPageFrame(benchmark::State& state) {
    Window host;
    // On the stack, yet a child of the window: declared after the host, it is destroyed first and
    // takes itself off the window's child list, so the window does not delete it again.
    shell::PageFrame page(new QWidget(), std::nullopt, &host.window);
    page.resize(kWidth, kHeight);
    page.show();
    QCoreApplication::processEvents();
    for (auto _ : state)
        renderFrame(page);
}
BENCHMARK(BM_EmptyFramedPageFrame)->Unit(benchmark::kMillisecond);

// Opening the ticket (its conversation built from the held map) and the first frame.
void BM_ThreadOf500FirstPaint(benchmark::State& state) {
    Window host;
    platform::ManualTimers timers;
    for (auto _ : state) {
        SupportDesk desk(host.port, *host.en, timers, &host.window);
        desk.openTicketView(host.port->ticketList.at(0));
        auto* view = new SupportThreadView(desk, &host.window);
        view->resize(kWidth, kHeight);
        view->show();
        QCoreApplication::processEvents();
        renderFrame(*view);
        state.PauseTiming();
        // The view was built on the desk, so it goes first. The desk ends with the loop body,
        // after the clock has resumed, so its destruction is measured.
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThreadOf500FirstPaint)->Unit(benchmark::kMillisecond);

void BM_ThreadOf500ScrollFrame(benchmark::State& state) {
    Window host;
    platform::ManualTimers timers;
    SupportDesk desk(host.port, *host.en, timers, &host.window);
    desk.openTicketView(host.port->ticketList.at(0));
    SupportThreadView view(desk, &host.window);
    view.resize(kWidth, kHeight);
    view.show();
    QCoreApplication::processEvents();
    state.counters["viewport_px"] = view.thread()->viewport()->height();
    // Drawn before the loop, so the first paint's one-time work stays out of the scroll figures.
    renderFrame(view);
    scrollFrames(state, view, *view.thread()->verticalScrollBar());
}
BENCHMARK(BM_ThreadOf500ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_NoticesOf1000FirstPaint(benchmark::State& state) {
    Window host;
    for (auto _ : state) {
        auto* page = new NoticesScreen(&host.window);
        page->resize(kWidth, kHeight);
        page->show(); // builds the list from the held notices
        // Layout down to the list's viewport (the pull-to-refresh places it on its resize).
        QCoreApplication::processEvents();
        renderFrame(*page);
        state.PauseTiming();
        delete page;
        // Deletions the page deferred are carried out here, off the clock, so they neither pile up
        // over the iterations nor fall into the next one's time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NoticesOf1000FirstPaint)->Unit(benchmark::kMillisecond);

void BM_NoticesOf1000ScrollFrame(benchmark::State& state) {
    Window host;
    NoticesScreen page(&host.window);
    page.resize(kWidth, kHeight);
    page.show();
    QCoreApplication::processEvents();
    renderFrame(page);
    state.counters["viewport_px"] = page.list()->viewport()->height();
    scrollFrames(state, page, *page.list()->verticalScrollBar());
}
BENCHMARK(BM_NoticesOf1000ScrollFrame)->Unit(benchmark::kMillisecond);

// An hour of virtual time with the app hidden: no timer pending, no request.
void BM_HiddenBellPollForAnHour(benchmark::State& state) {
    ScriptedNoticeSupportPort port;
    platform::AppLifecycleSource lifecycle;
    for (auto _ : state) {
        platform::ManualTimers timers;
        // Cleared before the badge exists, so the requests counter also takes in calls made while
        // the port is being attached, not just those of the hidden hour.
        port.calls.clear();
        // The shared instance outlives the iteration, so it is reset to keep one run's state from
        // reaching the next badge.
        NoticePopupShared::instance().reset();
        NoticeBadgeState badge(timers, nullptr, &lifecycle);
        badge.setPort(&port);
        lifecycle.setState(platform::AppLifecycleState::hidden);
        timers.advance(std::chrono::hours(1));
        // Assigned, not added up, so the counters show the last iteration. They are read before
        // the resume below, which could start the polling again.
        state.counters["pending_timers"] = static_cast<double>(timers.pendingTimers());
        state.counters["requests"] = static_cast<double>(port.calls.size());
        // The source is kept between iterations; setting it back makes hiding a real change of
        // state next time.
        lifecycle.setState(platform::AppLifecycleState::resumed);
    }
}
BENCHMARK(BM_HiddenBellPollForAnHour)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Both variables are set before the application is constructed, because Qt picks its platform
    // plugin then. The last argument 0 keeps a platform already set in the environment, while the
    // 1 below overrides any earlier test mode value.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 1);
    // Comes before Initialize: it takes Qt's own options out of argc and argv and leaves the rest
    // to the benchmark library.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
