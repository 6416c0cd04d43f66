// From a tap on the sign-in button to the dashboard page shown, through the sign-in page, the
// real provider and the stand-in over HTTPS on loopback, next to the same sign-in request sent
// by the bare request routine. The page's 500 ms pause before the dashboard runs on virtual
// time, so it is left out. Wall time per sign-in for each, in turn in every iteration.
#include "account/account_screen_hooks.h"
#include "account/login_flow.h"
#include "account/ui/login_screen.h"
#include "api/api_provider.h"
#include "api/api_service.h"
#include "api/endpoint_groups_account.h"
#include "api/service_records.h"
#include "backend/api_client.h"
#include "backend/fixed_endpoint_source.h"
#include "platform/qt_http_transport.h"
#include "platform/secret_protector.h"
#include "platform/timers.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/route_pages.h"

#include "inprocess_standin.h"
#include "standin_client.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace corvalin;

const Json kDevice{{"name", "bench"}, {"serial", "sign-in-bench"}, {"system", "linux"}};

struct Bench {
    bench_support::InProcessStandin standin{"sign-in-bench"};
    std::unique_ptr<backend::HttpClientPool> pool;
    std::unique_ptr<backend::ApiClient> client;
    platform::SecretProtector secrets{std::make_shared<bench_support::ZeroKey>()};

    Bench() {
        standin.registerAccount(R"({"name":"bench","serial":"sign-in-bench","system":"linux",)"
                                R"("username":"benchuser","password":"secret-1"})");
        bench_support::StandinClient made(standin);
        pool = std::move(made.pool);
        client = std::move(made.client);
    }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void spinUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Notes the first paint of the widget it watches.
struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// The parts of one page sign-in, in iteration means: to the page's pause, from the pause to
// the dashboard made and shown, and on to its first frame painted.
struct Split {
    double signedIn = 0, made = 0, painted = 0;
};

// One sign-in through the page: a fresh service and provider (signed out), the page with its
// fields filled, a tap, and the dashboard page made and shown once the router is there.
double pageSignIn(Bench& b, Split& split) {
    backend::SessionDependencies dependencies;
    dependencies.client = b.client.get();
    dependencies.timers = &platform::systemTimers();
    dependencies.secrets = &b.secrets;
    api::ApiService service(std::move(dependencies));
    b.client->setToken(std::nullopt);
    api::StandInTunnelControl tunnel;

    QWidget window;
    shell::AppProviders::Factories factories;
    api::ApiProvider* provider = nullptr;
    factories.createApiProvider = [&](shell::AppProviders&) {
        auto made = api::ApiProvider::create(service, nullptr, &tunnel);
        provider = made.get();
        return shell::ProvidedObject{std::move(made), {}};
    };
    new shell::AppProviders(std::move(factories), &window);
    auto* router = new shell::Router(&window);
    auto* column = new QVBoxLayout(&window);
    platform::ManualTimers pause;
    shell::TapDebouncer taps(pause);
    auto* page = new account::LoginScreen(
        account::AccountEnvironment::forPlace(&window).withClock(pause, taps));
    column->addWidget(page);
    window.resize(420, 900);
    window.show();
    QCoreApplication::processEvents();
    page->findChild<QLineEdit*>("login-identifier-input")->setText("benchuser");
    page->flow().identifier = "benchuser";
    page->flow().password = "secret-1";

    std::unique_ptr<QWidget> dashboard;
    // Shown means painted: the clock stops once the event loop has painted the page's
    // content, in whichever turn that comes.
    PaintWatch contentPainted;
    std::chrono::steady_clock::time_point madeAt;
    QObject::connect(
        router, &shell::Router::locationChanged, &window, [&](const shell::Location& location) {
            dashboard = shell::pageFactoryFor(location.path)(location);
            page->hide();
            column->addWidget(dashboard.get());
            dashboard->show();
            if (auto* content =
                    dashboard->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                content->installEventFilter(&contentPainted);
            else
                contentPainted.painted = true;
            madeAt = std::chrono::steady_clock::now();
        });

    const auto start = std::chrono::steady_clock::now();
    page->findChild<QAbstractButton*>("login-submit")->click();
    // Signed in: the page now waits its pause, which virtual time skips.
    spinUntil([&] { return pause.pendingTimers() > 0; });
    const double signedInMs = msSince(start);
    const auto pauseEnd = std::chrono::steady_clock::now();
    pause.advance(std::chrono::milliseconds(500));
    spinUntil([&] { return contentPainted.painted; });
    const double ms = msSince(start);
    const double madeMs = std::chrono::duration<double, std::milli>(madeAt - pauseEnd).count();
    split.signedIn += signedInMs;
    split.made += madeMs;
    split.painted += ms - signedInMs - madeMs;

    column->removeWidget(dashboard.get());
    dashboard.reset();
    // The provider and the service end with this sign-in: the loads the sign-in and the
    // dashboard's first frame started (the server list among them) must answer first, and what
    // waited for them run on, or their answers would reach objects that are gone.
    spinUntil([&] {
        return (provider == nullptr ||
                (!provider->isLoading() && !provider->noticesLoading() &&
                 !provider->membershipLoading() && !provider->bonusesLoading())) &&
               b.pool->current()->inFlight() == 0;
    });
    QEventLoop settle;
    QTimer::singleShot(20, &settle, &QEventLoop::quit);
    settle.exec();
    return ms;
}

double bareSignIn(Bench& b) {
    bool done = false;
    auto run = [](backend::ApiClient& client, bool* flag) -> QCoro::Task<> {
        api::AuthApi auth(client);
        auto answer =
            co_await auth.login(kDevice, std::nullopt, std::string("benchuser"), "secret-1");
        *flag = true;
        (void)answer;
    };
    b.client->setToken(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    run(*b.client, &done);
    spinUntil([&] { return done; });
    return msSince(start);
}

// The same round trips the signed-in page waits for, sent bare: the sign-in, the profile, then
// the membership and the bonus list side by side, then the membership refresh.
double bareSignInWithFollowUps(Bench& b) {
    bool done = false;
    auto run = [](backend::ApiClient& client, bool* flag) -> QCoro::Task<> {
        api::AuthApi auth(client);
        auto answer =
            co_await auth.login(kDevice, std::nullopt, std::string("benchuser"), "secret-1");
        if (answer.data)
            client.setToken(answer.data->token);
        auto profile = co_await api::UserApi(client).getProfile();
        (void)profile;
        auto membership = api::requestMembershipJson(client, false);
        auto bonuses = api::requestBonusListJson(client, false);
        co_await std::move(membership);
        co_await std::move(bonuses);
        auto refreshed = co_await api::requestMembershipJson(client, false);
        (void)refreshed;
        *flag = true;
    };
    b.client->setToken(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    run(*b.client, &done);
    spinUntil([&] { return done; });
    return msSince(start);
}

void BM_SignInPageAgainstBareRequest(benchmark::State& state) {
    Bench& b = bench();
    // The first request builds the client's transport (certificates, TLS set-up): once, before
    // anything is measured, so that neither side pays it.
    static const bool warmed = (bareSignIn(b), true);
    (void)warmed;
    double pageMs = 0, bareMs = 0, followUpMs = 0;
    Split split;
    for (auto _ : state) {
        pageMs += pageSignIn(b, split);
        bareMs += bareSignIn(b);
        followUpMs += bareSignInWithFollowUps(b);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["page_ms"] = pageMs / n;
    state.counters["bare_ms"] = bareMs / n;
    state.counters["ratio"] = pageMs / bareMs;
    state.counters["same_trips_ms"] = followUpMs / n;
    state.counters["ratio_same_trips"] = pageMs / followUpMs;
    state.counters["page_signed_in_ms"] = split.signedIn / n;
    state.counters["page_made_ms"] = split.made / n;
    state.counters["page_painted_ms"] = split.painted / n;
}
BENCHMARK(BM_SignInPageAgainstBareRequest)
    ->Iterations(30)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
