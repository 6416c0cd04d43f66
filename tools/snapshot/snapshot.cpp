// corvalin-snapshot: renders one page (by location) or one part (by name) of the app to PNG,
// with stand-in providers and an offline cache store, at a window size, theme and language.
//
//   corvalin-snapshot --page /shop --size 1280x800 --theme dark --lang ar --out shop.png
//   corvalin-snapshot --part sign-in-prompt --size 420x760 --out prompt.png
//   corvalin-snapshot --page /dashboard --signed-in --tunnel STARTED --out dashboard.png
//   corvalin-snapshot --list
//
// --signed-in lets guarded pages open; --prompt shows the sign-in prompt over the page.

#include "snapshot_parts.h"
#include "snapshot_tunnel.h"

#include "account/account_port.h"
#include "account/fake_profile_services.h"
#include "backend/cache_store.h"
#include "community/scripted_referral_services.h"
#include "platform/settings.h"
#include "shell/app_objects.h"
#include "shell/router.h"
#include "shell/ui/app_root.h"
#include "shell/ui/page_host.h"
#include "shop/scripted_shop_supply.h"
#include "shop/scripted_wallet_supply.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

using namespace corvalin;

// Stands in for the ApiProvider: whether a session is held, and the account operations as the
// account screens see them (code requests are accepted, the rest refused), so their buttons
// show and their second steps can be reached.
struct StandInSession : account::AccountPort {
    bool signedIn = false;

    bool isLoading() const override { return false; }
    std::optional<std::string> lastError() const override { return std::nullopt; }
    const Json* bonuses() const override { return &bonusList; }
    QCoro::Task<bool> login(std::string, std::string, std::string,
                            api::DiscoveryFailureTexts) override {
        co_return false;
    }
    QCoro::Task<account::CodeRequestAnswer> sendPasswordResetCode(std::string,
                                                                  std::string) override {
        co_return account::CodeRequestAnswer{true, std::nullopt};
    }
    QCoro::Task<bool> resetPassword(std::string, std::string, std::string) override {
        co_return false;
    }
    QCoro::Task<bool> sendRegistrationCode(std::string, std::string) override { co_return true; }
    QCoro::Task<bool> registerAccount(std::optional<std::string>, std::string,
                                      std::optional<std::string>, std::optional<std::string>,
                                      std::optional<std::string>) override {
        co_return false;
    }

    Json bonusList = Json::parse(R"([{"name":"refer_bonus","days":7}])");
};

int run(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders a page or a part of the app to PNG.");
    parser.addHelpOption();
    parser.addOptions({
        {"page", "Location to show (\"/\", \"/shop\", \"/register?from=purchase\").", "location",
         "/"},
        {"part", "Part to show instead of a page (see --list).", "name"},
        {"size", "Window size in logical pixels.", "WxH", "1280x800"},
        {"theme", "light or dark.", "theme", "light"},
        {"lang", "Language tag (\"en\", \"zh_SG\", \"ar\").", "tag", "en"},
        {"out", "PNG file to write.", "file", "snapshot.png"},
        {"signed-in", "Open guarded pages as a signed-in user."},
        {"tunnel",
         "The tunnel status the connect control shows (STOPPED, STARTING, STARTED, "
         "STOPPING).",
         "status", "STOPPED"},
        {"prompt", "Show the sign-in prompt over the page."},
        {"list", "List the parts and routes."},
    });
    parser.process(app);

    if (parser.isSet("list")) {
        for (const auto& [name, factory] : snapshot::snapshotParts()) {
            std::cout << "part  " << name << "\n";
        }
        for (const shell::RouteSpec& route : shell::appRoutes()) {
            std::cout << "page  " << route.path << "\n";
        }
        return 0;
    }

    const QStringList size = parser.value("size").split('x');
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    if (size.size() != 2 || width <= 0 || height <= 0) {
        std::cerr << "corvalin-snapshot: --size wants WxH, for example 1280x800\n";
        return 2;
    }
    const QString themeName = parser.value("theme");
    if (themeName != "light" && themeName != "dark") {
        std::cerr << "corvalin-snapshot: --theme is light or dark\n";
        return 2;
    }
    snapshot::PartFactory part;
    if (parser.isSet("part")) {
        const auto& parts = snapshot::snapshotParts();
        const auto found = parts.find(parser.value("part").toStdString());
        if (found == parts.end()) {
            std::cerr << "corvalin-snapshot: no part named " << parser.value("part").toStdString()
                      << " (see --list)\n";
            return 2;
        }
        part = found->second;
    }

    QTemporaryDir folder;
    shell::OfflineAppObjects objects(folder.path().toStdString());
    auto session = std::make_shared<bool>(parser.isSet("signed-in"));

    shell::AppRootHost host;
    host.providers.createCacheStore = shell::cacheStoreFactory(objects.parts());
    snapshot::SnapshotTunnel tunnel(parser.value("tunnel").toStdString());
    host.providers.createKwtProvider = tunnel.controllerFactory();
    host.providers.createApiProvider = [session](shell::AppProviders& layer) {
        // The shop's scripted supply stands in for the ApiProvider: a sample shop for a
        // signed-in user, the plans and offers alone for a signed-out one.
        auto api = std::make_unique<shop::ScriptedShopSupply>();
        shop::ScriptedShopSupply::fillSample(*api);
        api->signedIn = *session;
        // The wallet's view of the provider: a sample wallet, signed in or not.
        auto* wallet = new shop::ScriptedWalletSupply(api.get());
        shop::ScriptedWalletSupply::fillSample(*wallet);
        wallet->signedIn = *session;
        // The profile page's view of the provider: a demo member when signed in.
        auto* profile = new account::FakeProfileServices(api.get());
        if (*session)
            profile->fillDemoMember();
        // The referral screen's view: a sample member's code, tiers, downline and history, with
        // a product web address for the links when the settings name none.
        auto* referral = new community::ScriptedReferralServices(api.get());
        community::ScriptedReferralServices::fillSample(*referral);
        referral->signedIn = *session;
        if (!platform::appSettings().serviceDomain) {
            platform::AppSettings settings = platform::appSettings();
            settings.serviceDomain = "corvalin.example";
            platform::setAppSettingsForTesting(settings);
        }
        layer.obtain(shell::AppObjectKind::cacheStore);
        layer.obtain(shell::AppObjectKind::kwtProvider);
        return shell::ProvidedObject{std::move(api), {}};
    };
    host.session.isAuthenticated = [](QObject& api) {
        return static_cast<shop::ScriptedShopSupply&>(api).signedIn;
    };
    host.systemLocale = [] { return texts::AppLocale("en"); };
    host.systemPrefersDark = [] { return false; };

    shell::AppRoot root(std::move(host));
    auto* store = qobject_cast<backend::CacheStore*>(
        root.providers().existing(shell::AppObjectKind::cacheStore));
    store->settings().setThemeMode(themeName == "dark" ? backend::ThemeMode::dark
                                                       : backend::ThemeMode::light);
    store->settings().setAppLanguage(parser.value("lang").toStdString());
    root.resize(width, height);
    root.show();
    QApplication::processEvents();

    QWidget* target = &root;
    if (part) {
        auto* stage = new QWidget(&root);
        stage->setObjectName("snapshot-stage");
        stage->setAutoFillBackground(true);
        stage->setGeometry(root.rect());
        stage->show();
        if (QWidget* built = part(*stage)) {
            target = built;
        }
    } else {
        root.router().go(parser.value("page").toStdString());
        if (parser.isSet("prompt")) {
            root.scheduleAuthPrompt();
        }
    }
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const QString out = parser.value("out");
    if (!target->grab().save(out, "PNG")) {
        std::cerr << "corvalin-snapshot: cannot write " << out.toStdString() << "\n";
        return 1;
    }
    std::cout << out.toStdString() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // A window of its own is never shown; transitions end at once.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    setenv("CORVALIN_TEST_MODE", "1", 1);
    QApplication app(argc, argv);
    return run(app);
}
