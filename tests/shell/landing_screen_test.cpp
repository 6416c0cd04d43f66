// The landing screen as a widget: its keys, the wide and narrow layouts, the picture decode
// widths, the checks as the stages mark them, and the entry into the dashboard.

#include "shell/router.h"
#include "shell/ui/landing_check_panel.h"
#include "shell/ui/landing_screen.h"
#include "shell/ui/loading_scene.h"
#include "shell/ui/page_host.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace corvalin::shell {
namespace {

using testing_support::findByName;
using namespace std::chrono_literals;
using testing_support::waitFor;

// Services without a provider: the stages mark "app" and "simulation" and move on.
struct NoProvider final : LandingServices {
    bool tunnelStatusReadable() override { return true; }
    bool hasApiProvider() override { return false; }
    bool isSessionReady() override { return false; }
    bool hasCacheStore() override { return false; }
    QCoro::Task<> cacheStoreReady() override { co_return; }
    bool hasCachedMembership() override { return false; }
    QCoro::Task<> refreshSession() override { co_return; }
    bool endpointMissing() override { return true; }
    QCoro::Task<> verifyAuthentication() override { co_return; }
    bool isAuthenticated() override { return false; }
    QCoro::Task<> bootstrapGuestAccount() override { co_return; }
    QCoro::Task<> refreshCatalog() override { co_return; }
    bool catalogComplete() override { return false; }
};

LandingScreen::Options sceneOnly() {
    LandingScreen::Options options;
    options.runStages = false;
    return options;
}

TEST(LandingScene, WideFromSevenHundredTwentyByFourHundredFortyNarrowBelow) {
    struct Case {
        QSize size;
        bool wide;
    };
    for (const Case& c : {Case{{720, 440}, true}, Case{{719, 440}, false}, Case{{720, 439}, false},
                          Case{{1440, 900}, true}, Case{{390, 844}, false}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        LandingScreen screen(sceneOnly());
        screen.resize(c.size);
        screen.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.scene().isWide(), c.wide);
        auto* hero = findByName(&screen, "landing-hero-image");
        ASSERT_NE(hero, nullptr);
        EXPECT_TRUE(hero->isVisible());
        if (c.wide) {
            // Bottom-right corner, 24 from the edges, 48 % of the width less the margin.
            EXPECT_EQ(hero->width(), int(c.size.width() * 0.48 - 24));
            EXPECT_EQ(hero->height(), c.size.height() - 48);
            EXPECT_EQ(hero->geometry().right() + 1, c.size.width() - 24);
        } else {
            EXPECT_EQ(hero->height(), int(std::min(c.size.height() * 0.46, 360.0)));
        }
        for (const char* key : {"landing-scene-image", "landing-icon-status", "landing-card"})
            EXPECT_NE(findByName(&screen, key), nullptr) << key;
    }
}

TEST(LandingScene, PicturesAreDecodedAtTheWidthTheLayoutNeeds) {
    struct Case {
        QSize page;
        double ratio;
        int width;
    };
    // The larger of the width and the height times 6688/3764, at the pixel ratio, at most 6688.
    for (const Case& c : {Case{{1440, 900}, 1.0, 1600}, Case{{2000, 500}, 1.0, 2000},
                          Case{{390, 844}, 2.0, 3000}, // 844 × 6688 / 3764 × 2 = 2999.2…
                          Case{{5000, 4000}, 2.0, 6688}, Case{{0, 0}, 1.0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.page.width() << "x" << c.page.height());
        EXPECT_EQ(sceneImageDecodeWidth(c.page, c.ratio), c.width);
    }
    EXPECT_EQ(portraitDecodeWidth(300.2, 1.0), 301);
    EXPECT_EQ(portraitDecodeWidth(3000, 2.0), 5016);
    EXPECT_EQ(portraitDecodeWidth(0, 1.0), 1);
}

TEST(LandingScene, ChecksStartWaitingAndOnlyBecomeReady) {
    LandingScreen screen(sceneOnly());
    screen.resize(1280, 800);
    screen.show();
    for (const LandingCheck& check : kLandingChecks) {
        auto* badge =
            findByName<LandingCheckBadge>(&screen, "landing-check-" + std::string(check.key));
        ASSERT_NE(badge, nullptr) << check.key;
        EXPECT_FALSE(badge->isDone());
        EXPECT_EQ(badge->accessibleDescription(), "waiting");
        // Without app texts the fallback label names it.
        EXPECT_EQ(badge->accessibleName().toStdString(), check.fallbackLabel);
    }
    screen.showCheckDone(LandingCheckId::privacy);
    LandingCheckBadge* privacy = screen.checks().badge(LandingCheckId::privacy);
    EXPECT_TRUE(privacy->isDone());
    EXPECT_EQ(privacy->accessibleDescription(), "ready");
    EXPECT_DOUBLE_EQ(privacy->readiness(), 1.0); // test mode: the 220 ms change ends at once
}

TEST(LandingScene, VersionLabelOnlyWhenThereIsOne) {
    LandingScreen screen(sceneOnly());
    screen.resize(800, 600);
    screen.show();
    auto* version = findByName(&screen, "landing-version");
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(version->isVisible()); // no cache store: no version
    screen.scene().card().setVersionLabel("v1.2.3");
    EXPECT_TRUE(version->isVisible());
    // At the card's start in both directions, though the text itself runs left to right.
    auto* label = qobject_cast<QLabel*>(version);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
    screen.setLayoutDirection(Qt::RightToLeft);
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
}

// A window with a router and a page host, the landing as the page of "/".
struct LandingWindow : ::testing::Test {
    QWidget window;
    Router* router = new Router(&window);
    PageHost* host = nullptr;

    LandingWindow() {
        router->setSessionProbe([] { return std::optional<bool>(false); });
        host = new PageHost(*router, &window);
        window.resize(1024, 700);
        host->setGeometry(window.rect());
    }
    std::string pageKey() const {
        QWidget* page = host->currentPage();
        return page != nullptr ? page->objectName().toStdString() : std::string();
    }
};

TEST_F(LandingWindow, WithoutTheAppsObjectsMarksTheAppAndEntersTheDashboard) {
    ASSERT_EQ(pageKey(), "landing-screen");
    auto* landing = qobject_cast<LandingScreen*>(host->currentPage());
    ASSERT_NE(landing, nullptr);
    window.show();
    ASSERT_TRUE(waitFor([&] { return landing->progress() != nullptr; }));
    EXPECT_TRUE(landing->progress()->isDone(LandingCheckId::app));
    EXPECT_FALSE(landing->progress()->isDone(LandingCheckId::account));
    EXPECT_TRUE(waitFor([this] { return pageKey() == "dashboard-screen"; }));
}

TEST_F(LandingWindow, LeftBeforeItsEntryTheLandingNavigatesNowhere) {
    ASSERT_EQ(pageKey(), "landing-screen");
    window.show(); // the first frame is asked for; the stages have not run yet
    router->go("/login");
    testing_support::drainEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(router->location().text(), "/login");
    EXPECT_NE(pageKey(), "dashboard-screen");
}

} // namespace
} // namespace corvalin::shell
