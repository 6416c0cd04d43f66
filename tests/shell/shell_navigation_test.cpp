/*
 * Drives a real window through its router and checks what the page host shows. Navigation calls
 * and button clicks change the location, and the host follows with a current page, a frame shared
 * by the shell pages and a stack depth. Most checks read the page right after the navigation,
 * while those about transitions switch them on and wait for the end. Discarded pages go through
 * deferred deletion, so their release is checked only after those events are sent.
 */
#include "platform/haptics.h"
#include "shell/router.h"
#include "shell/ui/app_shell_nav.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/page_host.h"
#include "shell/ui/placeholder_page.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shell_nav_button.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <vector>

namespace {

using namespace corvalin::shell;
using corvalin::platform::HapticFeedback;
using testing_support::findByName;

// A window with a router and a page host filling it, as the app root lays them out.
struct ShellWindow : ::testing::Test {
    QWidget window;
    // Owned by the window through the Qt parent link. popRoute is handed nothing but a page and
    // still has to reach this router.
    Router* router = new Router(&window);
    PageHost* host = nullptr;
    // Signed out by default; a test that needs a guarded page sets this to true before it
    // navigates.
    std::optional<bool> session = false;
    std::vector<HapticFeedback> haptics;

    ShellWindow() {
        // The probe goes in before the host exists, so a navigation started while the host is
        // being built would already get the fixture's answer.
        router->setSessionProbe([this] { return session; });
        host = new PageHost(*router, &window);
        corvalin::platform::setHapticSink([this](HapticFeedback f) { haptics.push_back(f); });
        resize(1280, 800);
        window.show();
    }
    // The sink outlives the fixture and its lambda holds this, so it is cleared here; otherwise a
    // later haptic would write into a destroyed vector.
    ~ShellWindow() override { corvalin::platform::setHapticSink({}); }

    // No layout ties the host to the window, so its geometry is set by hand. Pending events are
    // then processed so that the new size has taken effect before the caller checks it.
    void resize(int width, int height) {
        window.resize(width, height);
        host->setGeometry(window.rect());
        QCoreApplication::processEvents();
    }
    // Gives an empty string when there is no page, so a comparison fails with a message instead of
    // a null dereference.
    std::string pageKey() const {
        QWidget* page = host->currentPage();
        return page != nullptr ? page->objectName().toStdString() : std::string();
    }
};

TEST_F(ShellWindow, FirstLocationShowsTheLandingPage) {
    EXPECT_EQ(pageKey(), "landing-screen");
    EXPECT_EQ(host->shell(), nullptr);
    // Without the app's objects the landing has nothing to wait for and moves on.
    EXPECT_TRUE(testing_support::waitFor([this] { return pageKey() == "dashboard-screen"; }));
}

TEST_F(ShellWindow, SignedOutGuardedPageLeadsToTheLoginPage) {
    router->go("/wallet");
    EXPECT_EQ(pageKey(), "login-screen");
    session = true;
    router->go("/wallet");
    EXPECT_EQ(pageKey(), "wallet-screen");
}

TEST_F(ShellWindow, ShellPagesShareOneFrameAndUnknownPathsGetTheirPage) {
    router->go("/dashboard");
    // Kept to compare identity: moving to another shell page must reuse this very frame, not build
    // an equal one.
    AppShellNav* frame = host->shell();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pageKey(), "dashboard-screen");
    router->go("/profile?showLoginGuide=true");
    EXPECT_EQ(host->shell(), frame);
    EXPECT_EQ(pageKey(), "profile-screen");
    EXPECT_EQ(frame->currentIndex(), 2);
    // An unknown path is not open: signed out it leads to the login page like any other.
    router->go("/no/such/page");
    EXPECT_EQ(pageKey(), "login-screen");
    session = true;
    // Signed in, the guard lets the unknown path through, and the host shows a page made for such
    // paths.
    router->go("/no/such/page");
    EXPECT_EQ(pageKey(), "unknown-path-page");
}

TEST_F(ShellWindow, HeaderBandFromNineHundredSixtyPixelsBottomBarBelow) {
    router->go("/shop");
    AppShellNav* frame = host->shell();
    ASSERT_NE(frame, nullptr);
    auto* band = findByName(&window, "shell-header-band");
    auto* bar = findByName(&window, "shell-bottom-bar");
    ASSERT_NE(band, nullptr);
    ASSERT_NE(bar, nullptr);

    // 959 and 960 are the two sides of the switch: at 959 the bottom bar still shows, and 960
    // itself already counts as wide.
    resize(959, 700);
    EXPECT_FALSE(frame->isWide());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(bar->height(), AppShellNav::kBottomBarHeight);

    resize(960, 700);
    EXPECT_TRUE(frame->isWide());
    EXPECT_TRUE(band->isVisible());
    EXPECT_FALSE(bar->isVisible());
    auto* tagline = findByName(&window, "brand-tagline");
    ASSERT_NE(tagline, nullptr);
    // The cast is unchecked, so the widget with this name has to remain an ElidedLabel.
    EXPECT_EQ(tagline->toolTip(), static_cast<ElidedLabel*>(tagline)->text());
}

TEST_F(ShellWindow, SelectingTheCurrentButtonDoesNothingAnotherNavigatesWithATap) {
    router->go("/shop");
    auto* shopButton = findByName<ShellNavButton>(&window, "nav-shop");
    auto* profileButton = findByName<ShellNavButton>(&window, "nav-profile");
    ASSERT_NE(shopButton, nullptr);
    ASSERT_NE(profileButton, nullptr);
    EXPECT_TRUE(shopButton->isCurrent());

    QTest::mouseClick(shopButton, Qt::LeftButton);
    EXPECT_EQ(router->location().path, "/shop");
    // Still empty after the first click, so the single impact found below comes from the profile
    // button alone.
    EXPECT_TRUE(haptics.empty());

    QTest::mouseClick(profileButton, Qt::LeftButton);
    EXPECT_EQ(router->location().path, "/profile");
    EXPECT_EQ(haptics, std::vector<HapticFeedback>{HapticFeedback::lightImpact});
    EXPECT_TRUE(profileButton->isCurrent());
    EXPECT_FALSE(shopButton->isCurrent());

    // A navigation from elsewhere moves the selection too.
    router->go("/dashboard");
    EXPECT_TRUE(findByName<ShellNavButton>(&window, "nav-dashboard")->isCurrent());
}

TEST_F(ShellWindow, TransitionsRunWhenSwitchedOnAndEndWithTheNewPageInPlace) {
    host->setTransitionsEnabled(true);
    session = true;
    router->go("/support");
    EXPECT_TRUE(host->isTransitionRunning());
    EXPECT_TRUE(testing_support::waitFor([&] { return !host->isTransitionRunning(); }));
    EXPECT_EQ(pageKey(), "support-screen");
    EXPECT_EQ(host->currentTop()->pos(), QPoint(0, 0));
}

TEST_F(ShellWindow, APushedPagePoppedShowsTheSamePageUnderItAgain) {
    session = true;
    router->go("/shop");
    // A QPointer turns null when its widget is deleted, which lets the test tell a kept page from
    // a released one without touching freed memory.
    QPointer<QWidget> shopFrame = host->currentTop();
    QPointer<QWidget> shop = host->currentPage();
    router->push("/wallet");
    QPointer<QWidget> wallet = host->currentPage();
    EXPECT_EQ(pageKey(), "wallet-screen");
    EXPECT_EQ(host->depth(), 2u);
    EXPECT_FALSE(shopFrame->isVisible()); // kept, hidden under the pushed page

    router->pop();
    EXPECT_EQ(host->currentPage(), shop.data());
    EXPECT_TRUE(shop->isVisible());
    EXPECT_EQ(host->depth(), 1u);
    // A deferred delete normally waits for control to return to an event loop. Sending those
    // events here makes the deletion happen before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(wallet.isNull());

    // With transitions on, the popped page slides out over the page under it.
    host->setTransitionsEnabled(true);
    router->push("/support");
    ASSERT_TRUE(testing_support::waitFor([&] { return !host->isTransitionRunning(); }));
    QPointer<QWidget> support = host->currentPage();
    router->pop();
    EXPECT_TRUE(host->isTransitionRunning());
    // While the popped page is still sliding, the page under it already counts as the top one.
    EXPECT_EQ(host->currentTop(), shopFrame.data());
    ASSERT_TRUE(testing_support::waitFor([&] {
        // Sent on every poll, because the delete may be posted only once the slide has ended.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return support.isNull();
    }));
    EXPECT_EQ(host->currentTop()->pos(), QPoint(0, 0));
    EXPECT_EQ(host->currentPage(), shop.data());
}

TEST_F(ShellWindow, GoReleasesEveryPageOfTheStack) {
    session = true;
    router->go("/dashboard");
    QPointer<QWidget> dashboardFrame = host->currentTop();
    router->push("/wallet");
    QPointer<QWidget> wallet = host->currentTop();
    router->push("/support");
    // The depth falls from 3 to 1, and the pages buried under the top must be released too.
    router->go("/profile");
    EXPECT_EQ(host->depth(), 1u);
    EXPECT_EQ(pageKey(), "profile-screen");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dashboardFrame.isNull());
    EXPECT_TRUE(wallet.isNull());
}

TEST_F(ShellWindow, PopRouteWithNothingUnderGoesHomeExceptOnAShellPage) {
    session = true;
    router->go("/notices");
    // The page is alone on the stack and outside the shell, so with nothing to pop the call goes
    // to "/dashboard" after one light impact.
    popRouteWithHaptic(host->currentPage());
    EXPECT_EQ(router->location().path, "/dashboard");
    EXPECT_EQ(haptics, std::vector<HapticFeedback>{HapticFeedback::lightImpact});
    router->go("/shop");
    // A shell page with nothing under it stays where it is.
    popRoute(host->currentPage());
    EXPECT_EQ(router->location().path, "/shop");
    router->push("/referral");
    // Here a page lies underneath, so this is an ordinary pop from depth 2 to 1.
    popRoute(host->currentPage());
    EXPECT_EQ(router->location().path, "/shop");
    EXPECT_EQ(router->depth(), 1u);
}

} // namespace
