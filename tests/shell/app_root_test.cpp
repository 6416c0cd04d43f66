#include "backend/api_client.h"
#include "backend/cache_store.h"
#include "backend/fixed_endpoint_source.h"
#include "backend/pooled_http_client.h"
#include "platform/timers.h"
#include "shell/app_locales.h"
#include "shell/app_objects.h"
#include "shell/router.h"
#include "shell/ui/app_root.h"
#include "shell/ui/page_host.h"
#include "shell/ui/root_navigator_key.h"
#include "shell/ui/sign_in_prompt.h"
#include "shell/ui/theme.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace corvalin::shell;
using corvalin::backend::CacheStore;
using corvalin::backend::ThemeMode;
using testing_support::findByName;

// Stands in for the ApiProvider's session until the real provider is wired.
struct FakeSession : QObject {
    bool authenticated = false;
    int signOuts = 0;
};

// An app root over offline parts, with the frame seam and the branding channel recorded.
struct AppRootFixture : ::testing::Test {
    testing_support::TempDir dir;
    OfflineAppObjects objects{std::filesystem::path(dir.path()) / "app"};
    std::vector<std::function<void()>> frameCallbacks;
    std::vector<std::string> titles;
    std::vector<AppObjectKind> made;
    FakeSession* session = nullptr;
    std::unique_ptr<AppRoot> root;

    AppRootFixture() {
        AppRootHost host;
        host.providers.createCacheStore = cacheStoreFactory(objects.parts());
        host.providers.createKwtProvider = [](AppProviders&) {
            return ProvidedObject{std::make_unique<QObject>(), {}};
        };
        host.providers.createApiProvider = [this](AppProviders& layer) {
            auto api = std::make_unique<FakeSession>();
            session = api.get();
            layer.obtain(AppObjectKind::cacheStore);
            layer.obtain(AppObjectKind::kwtProvider);
            return ProvidedObject{std::move(api), {}};
        };
        host.session.isAuthenticated = [](QObject& api) {
            return static_cast<FakeSession&>(api).authenticated;
        };
        host.session.signOutLocally = [](QObject& api) -> QCoro::Task<> {
            auto& fake = static_cast<FakeSession&>(api);
            ++fake.signOuts;
            fake.authenticated = false;
            co_return;
        };
        host.postFrame = [this](std::function<void()> callback) {
            frameCallbacks.push_back(std::move(callback));
        };
        host.sendTitle = [this](std::string title, std::function<void(engine::MethodResult)> done) {
            titles.push_back(title);
            done(engine::MethodResult::notImplemented()); // a host without handler
        };
        host.systemLocale = [] { return corvalin::texts::AppLocale::fromTag("en_US"); };
        host.systemPrefersDark = [] { return false; };
        root = std::make_unique<AppRoot>(std::move(host));
        QObject::connect(&root->providers(), &AppProviders::making,
                         [this](AppObjectKind kind) { made.push_back(kind); });
        root->resize(1280, 800);
        root->show();
        QCoreApplication::processEvents();
    }

    void runFrame() {
        auto callbacks = std::exchange(frameCallbacks, {});
        for (auto& callback : callbacks) {
            callback();
        }
        QCoreApplication::processEvents();
    }
    CacheStore& store() {
        return *qobject_cast<CacheStore*>(root->providers().existing(AppObjectKind::cacheStore));
    }
    std::string pageKey() const {
        QWidget* page = root->pageHost().currentPage();
        return page ? page->objectName().toStdString() : std::string();
    }
    QAbstractButton* promptButton(const char* key) {
        return findByName<QAbstractButton>(root.get(), key);
    }
};

TEST_F(AppRootFixture, CacheStoreAtTheFirstBuildTheOthersAtTheFirstLookup) {
    EXPECT_NE(root->providers().existing(AppObjectKind::cacheStore), nullptr);
    EXPECT_EQ(root->providers().existing(AppObjectKind::apiProvider), nullptr);
    EXPECT_EQ(root->providers().existing(AppObjectKind::kwtProvider), nullptr);
    QWidget* page = root->pageHost().currentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(findKwtProvider<QObject>(page), nullptr);
    EXPECT_EQ(made,
              (std::vector<AppObjectKind>{AppObjectKind::apiProvider, AppObjectKind::kwtProvider}));
    EXPECT_EQ(findCacheStore(page), &store());
    EXPECT_EQ(made.size(), 2u);
    // The messenger and the prompt find the app's navigator through the key.
    EXPECT_EQ(RootNavigatorKey::currentContext(), &root->pageHost());
}

TEST_F(AppRootFixture, GuardRedirectsWhileSignedOut) {
    root->router().go("/wallet");
    EXPECT_EQ(pageKey(), "login-screen");
    session->authenticated = true;
    root->router().go("/wallet");
    EXPECT_EQ(pageKey(), "wallet-screen");
    root->router().go("/about");
    EXPECT_EQ(pageKey(), "dashboard-screen");
}

TEST_F(AppRootFixture, ThreeUnauthorizedAnswersInARowGiveOnePrompt) {
    runFrame(); // the first title
    onAuthRequired();
    onAuthRequired();
    onAuthRequired();
    EXPECT_TRUE(root->promptPending());
    EXPECT_EQ(root->openPrompt(), nullptr); // waits for the next frame
    ASSERT_EQ(frameCallbacks.size(), 1u);
    runFrame();
    ASSERT_NE(root->openPrompt(), nullptr);
    EXPECT_EQ(root->findChildren<SignInPrompt*>().size(), 1);
    // No stored configuration: "Login Again" and "Skip" only.
    EXPECT_NE(promptButton("prompt-login-again"), nullptr);
    EXPECT_EQ(promptButton("prompt-cancel"), nullptr);

    QTest::mouseClick(promptButton("prompt-skip"), Qt::LeftButton);
    EXPECT_FALSE(root->promptPending());
    EXPECT_EQ(session->signOuts, 0);
    onAuthRequired(); // the next one shows the prompt again
    runFrame();
    EXPECT_NE(root->openPrompt(), nullptr);
}

TEST_F(AppRootFixture, SecondaryButtonOnlyWithAStoredConfigurationAndItStaysOnThePage) {
    session = nullptr;
    root->router().go("/shop");
    store().saveEncodedConfig("eyJvdXRib3VuZHMiOltdfQ==");
    root->scheduleAuthPrompt();
    runFrame();
    ASSERT_NE(promptButton("prompt-cancel"), nullptr);
    QTest::mouseClick(promptButton("prompt-cancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(root->promptPending());
    EXPECT_EQ(root->router().location().path, "/shop");
}

TEST_F(AppRootFixture, LoginAgainSignsOutLocallyThenGoesToLogin) {
    root->router().go("/profile");
    root->scheduleAuthPrompt();
    runFrame();
    QTest::mouseClick(promptButton("prompt-login-again"), Qt::LeftButton);
    EXPECT_TRUE(
        testing_support::waitFor([&] { return root->router().location().path == "/login"; }));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->signOuts, 1);
    EXPECT_FALSE(root->promptPending());
}

TEST_F(AppRootFixture, EscapeDismissesWithoutSigningOut) {
    // Away from the landing, which moves on to the dashboard after its first frame.
    root->router().go("/login");
    root->scheduleAuthPrompt();
    runFrame();
    QTest::keyClick(root->openPrompt(), Qt::Key_Escape);
    EXPECT_FALSE(root->promptPending());
    EXPECT_EQ(root->router().location().path, "/login");
}

TEST_F(AppRootFixture, TitleFollowsALanguageChangeOnceAfterTheNextFrame) {
    runFrame();
    EXPECT_EQ(titles, std::vector<std::string>{"Corvalin"});
    titles.clear();

    store().setAppLanguage("zh_SG");
    EXPECT_TRUE(titles.empty()); // after the next frame
    runFrame();
    ASSERT_EQ(titles.size(), 1u);
    const std::string chinese = titles.front();
    EXPECT_NE(chinese, "Corvalin");

    // Back and forth within one frame: only the last title goes out.
    titles.clear();
    store().setAppLanguage("en");
    store().setAppLanguage("zh_SG");
    runFrame();
    EXPECT_EQ(titles, std::vector<std::string>{chinese});
    titles.clear();
    store().setAppLanguage("ja");
    store().setAppLanguage("en");
    runFrame();
    EXPECT_EQ(titles, std::vector<std::string>{"Corvalin"});
}

TEST_F(AppRootFixture, ThemeModeAndRightToLeftFollowTheStoreWithoutLosingTheRoute) {
    root->router().go("/shop");
    store().setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(root->theme().isDark());
    EXPECT_EQ(root->router().location().path, "/shop");
    EXPECT_EQ(pageKey(), "shop-screen");
    store().setThemeMode(ThemeMode::system);
    EXPECT_FALSE(root->theme().isDark());
    root->setSystemPrefersDark(true);
    EXPECT_TRUE(root->theme().isDark());

    store().setAppLanguage("ar");
    EXPECT_EQ(root->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root->pageHost().currentPage()->layoutDirection(), Qt::RightToLeft);
    store().setAppLanguage(std::nullopt); // follows the system again
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
}

TEST_F(AppRootFixture, CurrencyPrefixesFollowTheLanguageTable) {
    // English spells the currency "AUD": the symbols. Simplified Chinese names it in words.
    EXPECT_EQ(currencyDisplay().mainPrefix, "A$");
    EXPECT_EQ(currencyDisplay().usdPrefix, "US$");
    store().setAppLanguage("zh_SG");
    EXPECT_EQ(currencyDisplay().mainCode, "澳元");
    EXPECT_EQ(currencyDisplay().mainPrefix, "澳元 ");
    EXPECT_NE(currencyDisplay().usdPrefix, "US$");
    store().setAppLanguage("de");
    EXPECT_EQ(currencyDisplay().mainPrefix, "A$");
}

TEST_F(AppRootFixture, RequestsWithoutASessionThroughTheRequestRoutineGiveOnePrompt) {
    runFrame(); // the first title
    corvalin::backend::HttpClientPool pool{corvalin::platform::HttpTransportFactory{}};
    corvalin::backend::ApiClient client(
        std::make_shared<corvalin::backend::FixedEndpointSource>("https://api.test/v1"), pool,
        corvalin::platform::systemTimers(), std::nullopt);
    client.setOnUnauthorized(onAuthRequired);
    corvalin::backend::SendOptions needsSession;
    needsSession.requiresAuth = true;
    for (int i = 0; i < 3; ++i) {
        const auto response =
            testing_support::runTask(client.sendRequest("/member", "GET", needsSession));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, 401);
    }
    EXPECT_EQ(frameCallbacks.size(), 1u);
    runFrame();
    EXPECT_EQ(root->findChildren<SignInPrompt*>().size(), 1);
}

} // namespace
