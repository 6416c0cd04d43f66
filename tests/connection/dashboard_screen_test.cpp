// The dashboard page by element key over the real providers: a scripted service behind the
// ApiProvider, a scripted host behind the tunnel controller, a cache store over a scratch
// preferences file and a probe the test answers. The status card, the guest banner, the
// service-log panel, the route-mode sheet and the server-list sheet.
#include "connection/ui/dashboard_screen.h"

#include "backend/cache_store.h"
#include "connection/bridge/kwt_provider.h"
#include "connection/ui/connection_hero.h"
#include "connection/ui/connection_stage.h"
#include "connection/ui/route_mode_sheet.h"
#include "dashboard_fakes.h"
#include "platform/base64.h"
#include "platform/preferences_store.h"
#include "service_fixture.h"
#include "shell/app_providers.h"
#include "shell/router.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/titled_sheet.h"
#include "test_helpers.h"
#include "texts/localization_scope.h"
#include "tunnel_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace corvalin;
using namespace corvalin::connection;
using namespace std::chrono_literals;
using testing_support::findByName;

namespace {

// One catalogue entry. The zone name doubles as the city, and an empty country stands for a server
// that belongs to no country row.
Json server(const std::string& zone, const std::string& country) {
    return Json{{"zone", zone}, {"city", zone}, {"country", country}, {"premium", false}};
}

// A paid, active membership close to its cap: 48500000000 of 50000000000 bytes, which the page
// shows as 48G/50G, so the half gigabyte is cut off and not rounded up. The flag decides whether
// the limit counts as passed. Japan stays the one allowed country either way, and the
// restricted-country test relies on that.
Json membership(bool overQuota) {
    return Json{{"id", "m1"},
                {"status", "active"},
                {"expired_at", "2030-01-01T00:00:00Z"},
                {"paid", true},
                {"usage", Json{{"month_bytes", 48500000000},
                               {"cap_bytes", 50000000000},
                               {"show_warning", true},
                               {"over_quota", overQuota},
                               {"allowed_countries", Json::array({"JP"})},
                               {"resets_at", "2026-02-01T00:00:00Z"}}}};
}

// A missing label gives back its key in a marker text instead of crashing on null, so a failed
// comparison names the element that was not found.
QString text(QObject* root, const char* key) {
    auto* label = findByName<QLabel>(root, key);
    return label != nullptr ? label->text() : QString("<missing %1>").arg(key);
}

// Visible in its window (a hidden ancestor hides it too).
bool shown(QWidget* widget) {
    // Null counts as not shown, so EXPECT_FALSE(shown(...)) passes for an element that is hidden
    // and also for one that was not built.
    return widget != nullptr && widget->isVisibleTo(widget->window());
}

// One run of the probe the screens were given: what it was asked and how to answer.
struct ProbeRun {
    // The list as it was handed over; tests pass its entries back to the report by index.
    std::vector<Json> servers;
    CancelSignalPtr signal;
    ServerProbeCallback report;
};

// Builds the page in open() and not in SetUp, so a test can first change the server list, the
// quota flag, the signed-in user, the log file or the host's answers. Two virtual clocks are in
// play, the service's timers and the tunnel's, and settle() moves both.
class DashboardScreenTest : public ::testing::Test, public api_tests::ServiceFixture {
protected:
    void SetUp() override {
        // The route handlers read the fixture's fields when a request arrives, so a value changed
        // before open() is what the providers load.
        routes["GET /public/server"] = [this] { return api_tests::ok(Json{{"servers", servers}}); };
        routes["GET /member"] = [this] { return api_tests::ok(membership(overQuota)); };
        session.signIn("token-1", Json{{"id", 7}, {"status", "active"}});
        // Stored and fresh configuration are the same text here; these tests look at how often a
        // refresh is forced, not at which text comes back.
        account.storedConfig = platform::encodeBase64(R"({"name":"stored"})");
        account.freshConfig = account.storedConfig;
    }

    // The page in a window of that size, after its first frame.
    DashboardScreen& open(int width = 420, int height = 900) {
        // The host's answers have to be in place before the provider is obtained below. An answer
        // a test registered earlier for the same method comes ahead of these.
        tunnel.host.answer("getLogFilePath", logFile.string());
        tunnel.scriptWorkingHost();
        shell::AppProviders::Factories factories;
        // Ownership moves into the provider layer. The raw pointer is taken before the move, as
        // the unique_ptr is empty afterwards.
        factories.createCacheStore = [this](shell::AppProviders&) {
            auto made =
                std::make_unique<backend::CacheStore>(*preferences, secrets, client, timers);
            store = made.get();
            return shell::ProvidedObject{std::move(made), {}};
        };
        // The tunnel fixture builds the provider and then gives it away, so tests reach it through
        // the kwt pointer and not through tunnel.provider.
        factories.createKwtProvider = [this](shell::AppProviders&) {
            tunnel.makeProvider();
            return shell::ProvidedObject{std::move(tunnel.provider), {}};
        };
        // Obtaining the cache store in here runs its factory, so asking the layer for the
        // ApiProvider is what fills both the api and the store pointers.
        factories.createApiProvider = [this](shell::AppProviders& layer) {
            auto made = std::make_unique<api::ApiProvider>(session, services);
            made->bindCacheStore(
                qobject_cast<backend::CacheStore*>(layer.obtain(shell::AppObjectKind::cacheStore)));
            api = made.get();
            return shell::ProvidedObject{std::move(made), {}};
        };
        // As in the app: the app's objects and texts sit with the root inside the window,
        // while sheets open on the window itself.
        root = new QWidget(&window);
        // The layer is a child of root, which is a child of the window, so the window's
        // destruction takes the providers with it.
        auto* layer = new shell::AppProviders(std::move(factories), root);
        scope = new texts::LocalizationScope(root);
        // A fixed locale keeps the English texts and the sort order expected below independent of
        // the machine's language.
        scope->setLocale(texts::AppLocale("en"));
        layer->obtain(shell::AppObjectKind::apiProvider);
        kwt = qobject_cast<KwtProvider*>(layer->obtain(shell::AppObjectKind::kwtProvider));
        backend_test::settle();
        // The membership is loaded before the screen exists, so the first frame already knows the
        // usage and the allowed countries.
        runVoid(api->refreshMembership());
        // Dereferences the store, so it has to come after the ApiProvider was obtained.
        settings = std::make_unique<CacheStoreSettings>(*store);

        DashboardServices given;
        given.tunnel = kwt;
        given.account = &account;
        given.settings = settings.get();
        given.timers = &tunnel.timers;
        given.lifecycle = &tunnel.lifecycle;
        given.attentionDialogs = &dialogs;
        // Hands the configuration back unchanged and notes the zone it was asked for; no zone is
        // noted as "<automatic>". An empty list therefore means that no start got as far as
        // preparing.
        given.prepareConfig = [this](std::string config,
                                     std::optional<std::string> zone) -> QCoro::Task<std::string> {
            preparedZones.push_back(zone.value_or("<automatic>"));
            co_return config;
        };
        given.navigate = [this](QObject*, const std::string& location) {
            locations.push_back(location);
        };
        // The probe's task finishes at once and leaves the callback with the test, so latencies
        // arrive when the test reports them and in the order it chooses.
        ServerProbe probe = [this](std::vector<Json> list, CancelSignalPtr signal,
                                   ServerProbeCallback report) -> QCoro::Task<> {
            probes.push_back({std::move(list), std::move(signal), std::move(report)});
            co_return;
        };
        // No layout ties the window, root and screen together, so each gets its size by hand; a
        // test that resizes the window has to repeat all three steps.
        window.resize(width, height);
        root->resize(window.size());
        screen = new DashboardScreen(root, given, probe);
        screen->resize(window.size());
        window.show();
        settle();
        return *screen;
    }

    // Lets both ends run: the event loop and a little virtual time on both clocks.
    void settle() {
        // Five rounds of 20 ms make 100 ms on each clock. Work finished in one round can queue
        // more for the next, so a single pass would not be enough for a chain of replies. Longer
        // waits need an explicit tunnel.advance() first.
        for (int step = 0; step < 5; ++step) {
            tunnel.advance(20ms, 20ms);
            timers.advance(20ms);
            backend_test::settle();
            // Closed sheets go at once, so lookups by key see only what is open.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Searches from the window and not from root, because sheets open on the window itself.
    QWidget* key(const std::string& name) { return findByName(&window, name); }
    // The ASSERT leaves this helper, not the calling test, so a missing button is reported and the
    // test then runs on.
    void click(const std::string& name) {
        auto* button = findByName<QAbstractButton>(&window, name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        settle();
    }
    // The country rows from the top down (the list's layout keeps them in order).
    std::vector<std::string> rowOrder() {
        // Needs an open server list, as the lookup result is used without a null check.
        std::vector<std::string> order;
        QLayout* rows = findByName(key("server-list-screen"), "server-list-rows")->layout();
        // Layout items without a widget and rows with another name are skipped. The prefix
        // "server-list-country-" has 20 characters, so "server-list-country-JP" gives "JP".
        for (int i = 0; i < rows->count(); ++i) {
            QWidget* row = rows->itemAt(i)->widget();
            if (row != nullptr && row->objectName().startsWith("server-list-country-"))
                order.push_back(row->objectName().mid(20).toStdString());
        }
        return order;
    }
    // The rows are found as plain widgets here, so a mouse release is sent to them in place of a
    // button's click(). As with click(), a missing row ends the helper and not the test.
    void tapRow(const std::string& name) {
        QWidget* row = key(name);
        ASSERT_NE(row, nullptr) << name;
        // The row is the context of the call and lives on this thread, so the lambda runs straight
        // away and the release has been handled before settle() starts.
        QMetaObject::invokeMethod(row, [row] {
            // The row's tap, as a click on it would run it.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(row, &release);
        });
        settle();
    }
    // Opens the server list as a tap on the server card does; the sheet stays open.
    void launchSheet() {
        // The flow stays unfinished while the sheet is open, so it is started without waiting for
        // it, and its outcome is kept with the fixture.
        sheets.push_back(testing_support::startFlow(screen->openServerListSheet()));
        settle();
    }
    void closeSheetAndSettle() {
        shell::closeSheet(key("server-list-screen"));
        settle();
    }
    // The message on the window's board right now, or nothing when none is showing.
    std::optional<std::string> message() {
        const auto& current = shell::KwtMessenger::of(&window).board().current();
        return current ? std::optional(current->text) : std::nullopt;
    }

    // Tests rely on the positions: 0 and 1 are the two JP servers, 2 is DE1 and 5 is X1, which has
    // no country. Four countries come out of the six entries.
    Json servers = Json::array({server("JP1", "JP"), server("JP2", "JP"), server("DE1", "DE"),
                                server("AT1", "AT"), server("US1", "US"), server("X1", "")});
    bool overQuota = false;
    testing_support::TunnelFixture tunnel;
    // Members are initialised in the order they are declared, so the scratch directory has to stay
    // above the log path and the preferences file, which both take their path from it.
    testing_support::TempDir dir;
    std::filesystem::path logFile = std::filesystem::path(dir.path()) / "debug.log";
    std::unique_ptr<platform::PreferencesStore> preferences =
        std::make_unique<platform::PreferencesStore>(std::filesystem::path(dir.path()) /
                                                     "preferences.json");
    platform::SecretProtector secrets{std::make_shared<api_tests::FixedKey>()};
    testing_support::FakeAccount account;
    testing_support::FakeAttentionDialogs dialogs;
    std::unique_ptr<CacheStoreSettings> settings;
    std::vector<std::string> preparedZones;
    std::vector<std::string> locations;
    // Adding a run can move the earlier ones in memory, so a reference to an element holds until
    // the next probe begins.
    std::vector<ProbeRun> probes;
    std::vector<std::shared_ptr<testing_support::TaskOutcome<bool>>> sheets;
    // Declared after what the providers use, so the window and its providers go first.
    QWidget window;
    // These pointers own nothing and are null until open() has run; what they point to goes with
    // the window.
    QWidget* root = nullptr;
    texts::LocalizationScope* scope = nullptr;
    backend::CacheStore* store = nullptr;
    api::ApiProvider* api = nullptr;
    KwtProvider* kwt = nullptr;
    DashboardScreen* screen = nullptr;
};

// Follows one full round, from disconnected through connecting to connected and back, and compares
// the texts with the control's visual state at each stop.
TEST_F(DashboardScreenTest, StatusCardAndConnectControlFollowTheTunnel) {
    // The first start stays "STARTING" until the test moves it on.
    tunnel.host.respond("startKwt", [this](const engine::MethodCall&, engine::MethodReply reply) {
        // The status goes out before the reply, so the call succeeds while the tunnel is still
        // starting. That keeps the connecting state on screen long enough to be looked at.
        tunnel.host.sendStatus("STARTING");
        reply.success(true);
    });
    open();
    EXPECT_EQ(text(&window, "dashboard-status-caption"), "Status");
    EXPECT_EQ(text(&window, "dashboard-status-value"), "Disconnected");
    EXPECT_EQ(text(&window, "dashboard-status-label"), "Connect");
    auto* hero = findByName<ConnectionHero>(&window, "dashboard-connection-control");
    ASSERT_TRUE(shown(hero));
    EXPECT_EQ(hero->visualState(), ConnectionVisualState::disconnected);

    hero->tap();
    settle();
    EXPECT_EQ(text(&window, "dashboard-status-value"), "Connecting...");
    EXPECT_EQ(hero->visualState(), ConnectionVisualState::connecting);
    EXPECT_TRUE(hero->inputs().busy);

    tunnel.host.sendStatus("STARTED");
    settle();
    EXPECT_EQ(text(&window, "dashboard-status-value"), "Connected");
    EXPECT_EQ(text(&window, "dashboard-status-label"), "Disconnect");
    EXPECT_EQ(hero->visualState(), ConnectionVisualState::connected);

    // The second tap is on the same control and now disconnects, since the tunnel is started. The
    // extra second of virtual time lets the stop run to its end.
    hero->tap();
    tunnel.advance(1s);
    settle();
    EXPECT_EQ(kwt->tunnelStatus(), "STOPPED");
    EXPECT_EQ(text(&window, "dashboard-status-value"), "Disconnected");
    EXPECT_EQ(hero->visualState(), ConnectionVisualState::disconnected);
}

TEST_F(DashboardScreenTest, KeyboardStartsOnTheConnectControlAndGoesOnToTheServer) {
    open();
    // Qt reports a focus widget just for an active window, so without these two calls
    // focusWidget() could be null and the key clicks would have no target.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    settle();
    auto* hero = key("dashboard-connection-control");
    EXPECT_EQ(QApplication::focusWidget(), hero);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), key("dashboard-server-card"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settle();
    ASSERT_NE(key("server-list-screen"), nullptr) << "Space opens the server list";
    EXPECT_TRUE(shown(key("server-list-country-AT"))) << "the rows show in the sheet";
    // Opening the sheet moves the focus onto the automatic row. From there one Down reaches the
    // first country, Austria in English.
    EXPECT_EQ(QApplication::focusWidget(), key("server-list-auto"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), key("server-list-country-AT")) << "the first by name";
}

TEST_F(DashboardScreenTest, GuestBannerOnlyForAGuestAndLeadsToRegistration) {
    // Replaces the member signed in by SetUp, and does so before open(), so the page is built for
    // a guest.
    session.signIn("token-1", Json{{"id", 7}, {"status", "guest"}});
    // Registration is checked on this router's location and not in the list of recorded locations,
    // which belongs to the dashboard's own navigate service.
    auto* router = new shell::Router(&window);
    open();
    ASSERT_TRUE(shown(key("dashboard-guest-banner")));
    click("dashboard-guest-register");
    EXPECT_EQ(router->location().path, "/register");
    // The user changes while the page stays open; the banner has to go without the page being
    // built again.
    session.publishUser(std::make_shared<Json>(Json{{"id", 7}, {"status", "active"}}));
    settle();
    EXPECT_FALSE(shown(key("dashboard-guest-banner")));
}

TEST_F(DashboardScreenTest, ServiceLogPanelOnlyWhenTurnedOnWithColouredLinesAndCopy) {
    // The temporary stream closes at the end of this statement, so the four lines are in the file
    // before the page opens.
    std::ofstream(logFile) << "plain start\n"
                           << "[D] probing [E] failed\n"
                           << "[W] slow node\n"
                           << "[V] detail\n";
    open();
    EXPECT_FALSE(shown(key("dashboard-service-logs")));
    EXPECT_FALSE(shown(key("dashboard-log-heading")));
    // Taps until the store turns the panel on, so the test does not depend on how many taps that
    // takes. The page has to pick up the change by itself.
    while (!store->showServiceLogs())
        store->registerServiceLogTap();
    settle();
    ASSERT_TRUE(shown(key("dashboard-service-logs")));
    EXPECT_FALSE(shown(key("service-log-box"))) << "closed until toggled";
    EXPECT_FALSE(shown(key("dashboard-service-logs-copy")));

    screen->toggleLogPanel();
    tunnel.advance(1s);
    settle();
    ASSERT_TRUE(shown(key("service-log-box")));
    EXPECT_TRUE(shown(key("dashboard-service-logs-copy")));
    // Four lines in the file, four entries: a line with two marks still counts as one.
    EXPECT_EQ(text(&window, "service-log-count"), "4 log entries");
    std::vector<QString> tones;
    for (QWidget* line : key("service-log-list")->findChildren<QWidget*>("service-log-line"))
        tones.push_back(line->property("tone").toString());
    // The second line carries [D] first and [E] later and comes out as an error, so the first mark
    // on a line does not decide its tone.
    EXPECT_EQ(tones, (std::vector<QString>{"plain", "error", "warning", "debug"}));

    click("dashboard-service-logs-copy");
    // The export with its header; only the time it was made may differ from a new one.
    const QString copied = QApplication::clipboard()->text();
    // A second export is made for comparison. The time stands above "Total entries", so comparing
    // from those words on leaves it out while still covering the count and the log lines.
    const QString exported = QString::fromStdString(kwt->exportServiceLogs());
    ASSERT_TRUE(copied.startsWith("=== Service Logs ==="));
    EXPECT_EQ(copied.mid(copied.indexOf("Total entries")),
              exported.mid(exported.indexOf("Total entries")));
    EXPECT_TRUE(copied.endsWith("[V] detail\n"));
    EXPECT_EQ(message(), "Logs copied to clipboard");
}

// No log file is written here, so the path given to the host points to nothing; the panel shows
// its note and a count of zero instead of failing.
TEST_F(DashboardScreenTest, EmptyLogShowsItsNoteAndCountOfNone) {
    open();
    while (!store->showServiceLogs())
        store->registerServiceLogTap();
    screen->toggleLogPanel();
    tunnel.advance(1s);
    settle();
    EXPECT_TRUE(shown(key("service-log-empty")));
    EXPECT_EQ(text(&window, "service-log-count"), "0 log entries");
}

TEST_F(DashboardScreenTest, RouteModeSheetSwitchesTheModeOnce) {
    open();
    // This button belongs to the page and outlives the sheets, so the same pointer shows the
    // tooltip before and after the change.
    auto* info = findByName<QAbstractButton>(&window, "route-mode-info");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->toolTip(), "Routing Mode · Smart Routing");
    click("route-mode-info");
    auto* global = findByName<RouteModeOption>(&window, "route-mode-global");
    auto* smart = findByName<RouteModeOption>(&window, "route-mode-smart");
    ASSERT_NE(global, nullptr);
    ASSERT_NE(smart, nullptr);
    EXPECT_TRUE(shown(global)) << "the options show in the sheet";
    EXPECT_TRUE(smart->selected());
    EXPECT_FALSE(global->selected());
    global->tap();
    settle();
    EXPECT_EQ(key("route-mode-sheet"), nullptr) << "the sheet closed";
    EXPECT_TRUE(store->routeModeGlobal());
    EXPECT_EQ(account.forcedRefreshes, 1) << "a fresh configuration for the next connect";
    EXPECT_EQ(info->toolTip(), "Routing Mode · Global Routing");

    // The stored mode again: the sheet closes and nothing else happens.
    click("route-mode-info");
    // The first sheet's options were deleted when it closed, so the option has to be looked up
    // again in the new sheet.
    global = findByName<RouteModeOption>(&window, "route-mode-global");
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(global->selected());
    global->tap();
    settle();
    EXPECT_EQ(key("route-mode-sheet"), nullptr);
    // Still one: picking the mode that is already stored does not fetch a configuration.
    EXPECT_EQ(account.forcedRefreshes, 1);
}

TEST_F(DashboardScreenTest, ServerListIsSortedByNameInTheAppLanguage) {
    open();
    launchSheet();
    ASSERT_NE(key("server-list-screen"), nullptr);
    // Austria, Germany, Japan, United States. The server without a country adds no row, and the
    // two JP servers share one.
    EXPECT_EQ(rowOrder(), (std::vector<std::string>{"AT", "DE", "JP", "US"}));
    EXPECT_EQ(text(key("server-list-country-JP"), "server-row-subtitle"), "52 servers available")
        << "two servers and the offset of 50";
    closeSheetAndSettle();

    // In English, sorting by name and sorting by country code give the same order. German names
    // tell them apart: Österreich goes last, because Ö has a higher character code than V, while
    // its code AT would put it first.
    scope->setLocale(texts::AppLocale("de"));
    launchSheet();
    // Deutschland, Japan, Vereinigte Staaten, Österreich: compared as plain texts.
    EXPECT_EQ(rowOrder(), (std::vector<std::string>{"DE", "JP", "US", "AT"}));
}

TEST_F(DashboardScreenTest, BadgesFillInFromTheProbe) {
    open();
    ASSERT_EQ(probes.size(), 1u) << "the dashboard's own probe after the first frame";
    // The probe gets the whole list, including the server without a country; that one is left out
    // later, when results are counted.
    EXPECT_EQ(probes[0].servers.size(), 6u);
    launchSheet();
    ASSERT_EQ(probes.size(), 2u) << "the sheet probes on its own";
    // Badges share one object name, so the search starts at the country's row and not at the
    // window.
    auto* jp = findByName<LatencyBadge>(key("server-list-country-JP"), "latency-badge");
    auto* de = findByName<LatencyBadge>(key("server-list-country-DE"), "latency-badge");
    ASSERT_NE(jp, nullptr);
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(jp->appearance(), LatencyAppearance::waiting);
    ProbeRun& run = probes[1];
    // Entry 0 is JP1. One result is enough to take the country out of waiting, even though JP2 has
    // not answered.
    run.report(run.servers[0], 120);
    EXPECT_EQ(jp->appearance(), LatencyAppearance::fast);
    EXPECT_EQ(jp->text(), "120 ms") << "the best so far, before the second JP server";
    // No latency means the server could not be reached. DE has a single server, so this one
    // failure settles the country.
    run.report(run.servers[2], std::nullopt);
    EXPECT_EQ(de->appearance(), LatencyAppearance::unreachable);
    run.report(run.servers[5], 40); // no country: counted nowhere
    EXPECT_EQ(jp->text(), "120 ms");

    closeSheetAndSettle();
    // The signal belongs to the sheet's own run, probes[1]. The badge pointers are not to be used
    // from here on, as their rows went with the sheet.
    EXPECT_TRUE(run.signal->cancelled()) << "closing the sheet stops its probe";
    run.report(run.servers[1], 30); // after the close: dropped without harm
}

TEST_F(DashboardScreenTest, RestrictedCountryIsRefusedWithTheUsageLimitSheet) {
    // Has to be set before open(), which loads the membership.
    overQuota = true;
    open();
    EXPECT_EQ(text(&window, "dashboard-usage-text"), "Monthly Usage Limit: 48G/50G");
    EXPECT_TRUE(key("dashboard-usage-line")->property("overQuota").toBool());
    click("dashboard-usage-info");
    EXPECT_EQ(text(&window, "titled-sheet-title"), "Monthly Usage Limit");
    // The info sheet is found through its message label and closed first, so the message label
    // found later can come only from the refused tap.
    shell::closeSheet(key("info-sheet-message"));
    settle();
    launchSheet();
    // The membership allows JP alone, so over the limit DE is marked as restricted and JP is not.
    EXPECT_TRUE(key("server-list-country-DE")->property("restricted").toBool());
    EXPECT_FALSE(key("server-list-country-JP")->property("restricted").toBool());
    const std::string before = api->selectedCountry();
    tapRow("server-list-country-DE");
    EXPECT_EQ(text(&window, "titled-sheet-title"), "Select Server Location")
        << "the list is still there";
    auto* infoSheet = findByName<QLabel>(&window, "info-sheet-message");
    ASSERT_NE(infoSheet, nullptr) << "the usage-limit sheet";
    // A refusal leaves no trace: the selection is as before and no configuration was prepared for
    // a restart.
    EXPECT_EQ(api->selectedCountry(), before);
    EXPECT_TRUE(preparedZones.empty());
}

TEST_F(DashboardScreenTest, AChoiceStoresTheZoneAndRestartsWithIt) {
    open();
    findByName<ConnectionHero>(&window, "dashboard-connection-control")->tap();
    tunnel.advance(1s);
    settle();
    ASSERT_EQ(kwt->tunnelStatus(), "STARTED");
    const int startsBefore = tunnel.callsOf("startKwt");
    // Drops the zone noted by the first connect, so the list below holds just what the choices
    // caused.
    preparedZones.clear();

    launchSheet();
    tapRow("server-list-country-JP");
    // Two seconds of virtual time cover the stop and the new start together.
    tunnel.advance(2s);
    settle();
    EXPECT_EQ(key("server-list-screen"), nullptr) << "the sheet closed";
    EXPECT_EQ(api->selectedCountry(), "JP");
    EXPECT_FALSE(api->autoZoneSelected());
    EXPECT_EQ(store->selectedZone(), "JP");
    EXPECT_EQ(preparedZones, std::vector<std::string>{"JP"});
    // One stop and one more start: the choice restarts the tunnel once, and with the new zone.
    EXPECT_EQ(tunnel.callsOf("stopKwt"), 1);
    EXPECT_EQ(tunnel.callsOf("startKwt"), startsBefore + 1);
    EXPECT_EQ(kwt->tunnelStatus(), "STARTED");
    EXPECT_EQ(text(&window, "dashboard-server-name"), "Japan");

    launchSheet();
    tapRow("server-list-auto");
    tunnel.advance(2s);
    settle();
    EXPECT_TRUE(api->autoZoneSelected());
    // The automatic choice prepares again, this time without a zone, and the earlier entry stays
    // in the list.
    EXPECT_EQ(preparedZones, (std::vector<std::string>{"JP", "<automatic>"}));
    EXPECT_EQ(text(&window, "dashboard-server-name"), "Smart Selection");
}

TEST_F(DashboardScreenTest, StageIsWideFrom660AndTheTitleFrom820) {
    // 820 is the smallest width at which the page shows its own title.
    open(820, 1000);
    auto* stage = findByName<ConnectionStage>(&window, "dashboard-connection-stage");
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->isWide());
    EXPECT_EQ(text(&window, "dashboard-title"), "Dashboard");
    EXPECT_EQ(key("dashboard-connection-control")->height(), 300);
    // Calls the stage directly to test its limit without resizing the page: 659 is narrow and 660
    // is already wide.
    stage->arrangeFor(659);
    EXPECT_FALSE(stage->isWide());
    stage->arrangeFor(660);
    EXPECT_TRUE(stage->isWide());

    // One pixel below the title's limit, and half as high as before. The title becomes the app's
    // name and the control shrinks from 300 to 200.
    window.resize(819, 500);
    root->resize(window.size());
    screen->resize(window.size());
    settle();
    // The provider's change signal stands in for new data, so the page brings itself up to date at
    // the new size before the checks.
    emit api->changed();
    settle();
    EXPECT_EQ(text(&window, "dashboard-title"), "Corvalin");
    EXPECT_EQ(key("dashboard-connection-control")->height(), 200);
}

} // namespace
