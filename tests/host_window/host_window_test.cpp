// HostWindow on the offscreen platform with the engine's test app: placement and minimum
// size from the window rules, hidden until the app's first frame, no window without an app,
// and the shutdown watchdog armed when the window closes.
#include "host_window.h"
#include "test_helpers.h"

#include <engine/channels.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cmath>

namespace {

using namespace corvalin::host;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::waitFor;

engine::EngineProject projectFor(const char* folder) {
    engine::EngineProject project;
    project.dataFolder = folder;
    return project;
}

struct TerminateRecorder {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> exitCode = std::make_shared<std::atomic<int>>(-1);
    std::function<void(int)> function() const {
        return [calls = calls, exitCode = exitCode](int code) {
            *exitCode = code;
            ++*calls;
        };
    }
};

TEST(HostWindow, PlacesItselfByTheWindowRulesAndStaysHiddenUntilTheFirstFrame) {
    HostWindow window(projectFor(GOOD_APP_DIR));
    ASSERT_TRUE(window.openWindow("Corvalin"));

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const double ratio = screen->devicePixelRatio();
    const QRect whole = screen->geometry();
    const QRect work = screen->availableGeometry();
    auto physical = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    const PixelRect workPixels{physical(work.x() - whole.x()), physical(work.y() - whole.y()),
                               physical(work.width()), physical(work.height())};
    const double scale = ratio * screen->logicalDotsPerInch() / kBaseDpi;
    const PixelRect expected = computeInitialWindowRect(
        MonitorGeometry{{0, 0, physical(whole.width()), physical(whole.height())}, workPixels},
        scale);
    EXPECT_EQ(window.geometry(), QRect(expected.x, expected.y, expected.width, expected.height));
    const PixelSize minimum = computeMinTrackSize(workPixels, scale);
    EXPECT_EQ(window.minimumSize(), QSize(minimum.width, minimum.height));

    // The test app has no root yet: frames wait, and so does the window.
    testing_support::drainEvents(100ms);
    EXPECT_FALSE(window.isVisible());

    engine::MethodChannel app(window.engine()->messenger(), "test/app", &window);
    ASSERT_TRUE(runTask(app.invoke("showRoot")));
    EXPECT_TRUE(waitFor([&] { return window.isVisible(); }));
}

TEST(HostWindow, WithoutAnAppLibraryItDoesNotOpen) {
    HostWindow window(projectFor(NO_ENTRY_APP_DIR));
    EXPECT_FALSE(window.openWindow("Corvalin"));
    EXPECT_EQ(window.engine(), nullptr);
    testing_support::drainEvents(50ms);
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindow, ClosingArmsTheWatchdogAndEndsTheLoop) {
    TerminateRecorder terminate;
    HostWindow window(projectFor(GOOD_APP_DIR), HostWindow::Options{20ms, terminate.function()});
    ASSERT_TRUE(window.openWindow("Corvalin"));
    window.setQuitOnClose(false);
    window.close();
    EXPECT_EQ(window.engine(), nullptr); // the view and the engine are gone
    EXPECT_TRUE(waitFor([&] { return *terminate.calls == 1; }, 5s));
    EXPECT_EQ(*terminate.exitCode, 0);
}

} // namespace
