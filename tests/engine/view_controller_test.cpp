// Loading the app library, the entry context, and first-frame callbacks.
#include <engine/channels.h>
#include <engine/engine.h>

#include "first_paint.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace engine;
using namespace testing_support;

namespace {

EngineProject projectFor(const std::string& folder, std::vector<std::string> arguments = {}) {
    EngineProject project;
    project.dataFolder = folder;
    project.entryArguments = std::move(arguments);
    return project;
}

struct RefusedCase {
    const char* name;
    std::string folder;     // empty: a scratch folder, filled by `prepare`
    const char* appSoBytes; // written as data/app.so when not null
    const char* stderrPart;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedLibrary : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLibrary, LeavesNoEngineAndNoViewAndSaysWhy) {
    const auto& c = GetParam();
    TempDir scratch;
    std::string folder = c.folder.empty() ? scratch.path() : c.folder;
    if (c.appSoBytes)
        std::ofstream(folder + "/app.so") << c.appSoBytes;

    ::testing::internal::CaptureStderr();
    auto controller = ViewController::create(800, 600, projectFor(folder));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->engine(), nullptr);
    EXPECT_EQ(controller->view(), nullptr);
    EXPECT_NE(err.find(c.stderrPart), std::string::npos) << err;
    EXPECT_NE(err.find("[engine]"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedLibrary,
    ::testing::Values(RefusedCase{"missing", "", nullptr, "app library not found"},
                      RefusedCase{"damaged", "",
                                  "\x7f"
                                  "ELF but not really",
                                  "cannot be loaded"},
                      RefusedCase{"no_entry_symbol", NO_ENTRY_APP_DIR, nullptr,
                                  "has no entry function \"corvalin_app_entry\""}),
    [](const auto& info) { return std::string(info.param.name); });

class GoodApp : public ::testing::Test {
protected:
    QObject hostContext;

    std::unique_ptr<ViewController> start(std::vector<std::string> arguments = {}) {
        auto controller =
            ViewController::create(640, 400, projectFor(GOOD_APP_DIR, std::move(arguments)));
        EXPECT_NE(controller->engine(), nullptr);
        EXPECT_NE(controller->view(), nullptr);
        drainEvents(); // the app's entry runs on the loop's next turn
        return controller;
    }

    MethodResult call(Engine& engine, const std::string& method) {
        MethodChannel channel(engine.messenger(), "test/app", &hostContext);
        auto result = runTask(channel.invoke(method));
        return result ? *result : MethodResult::error("timeout", "no reply");
    }
};

TEST_F(GoodApp, EntryGetsItsArgumentsAsUtf8) {
    auto controller = start({"--one", "\xFF\xFE", "zwei \xC3\xA4"});
    ASSERT_TRUE(controller->engine());
    const MethodResult arguments = call(*controller->engine(), "arguments");
    ASSERT_TRUE(arguments.isSuccess());
    EXPECT_EQ(arguments.value(), Value(List{Value("--one"), Value(""), Value("zwei \xC3\xA4")}));
    const MethodResult assets = call(*controller->engine(), "assets");
    EXPECT_EQ(assets.value(), Value(std::string(GOOD_APP_DIR) + "/assets"));
}

TEST_F(GoodApp, NextFrameCallbacksWaitForALaidOutAndRenderedRoot) {
    auto controller = start();
    ASSERT_TRUE(controller->engine());
    Engine& engine = *controller->engine();
    View& view = *controller->view();

    int runs = 0;
    QSize rootSizeAtCallback;
    int paintsAtCallback = 0;
    engine.addNextFrameCallback([&] {
        ++runs;
        QWidget* root = view.root();
        rootSizeAtCallback = root ? root->size() : QSize();
        paintsAtCallback = root ? root->property("paintCount").toInt() : 0;
    });
    engine.forceRedraw();
    drainEvents(30ms);
    EXPECT_EQ(runs, 0) << "ran without a root";

    ASSERT_TRUE(call(engine, "showRoot").isSuccess());
    ASSERT_TRUE(waitFor([&] { return runs > 0; }));
    EXPECT_EQ(rootSizeAtCallback, QSize(640, 400));
    EXPECT_GT(paintsAtCallback, 0);
    EXPECT_FALSE(view.isVisible()); // drawn while the host keeps its window hidden

    // Once only; a later callback waits for the next frame.
    engine.forceRedraw();
    drainEvents(20ms);
    EXPECT_EQ(runs, 1);
    bool later = false;
    engine.addNextFrameCallback([&] { later = true; });
    EXPECT_TRUE(waitFor([&] { return later; }));
}

// Once the view is shown a frame is its real paint: no second, offscreen one to throw away.
TEST_F(GoodApp, AShownViewIsPaintedOncePerFrame) {
    auto controller = start();
    ASSERT_TRUE(controller->engine());
    Engine& engine = *controller->engine();
    View& view = *controller->view();
    ASSERT_TRUE(call(engine, "showRoot").isSuccess());
    view.show();
    drainEvents(50ms);
    const auto paints = [&] { return view.root()->property("paintCount").toInt(); };

    for (int frame = 0; frame < 3; ++frame) {
        const int before = paints();
        int paintsAtCallback = -1;
        engine.addNextFrameCallback([&] { paintsAtCallback = paints(); });
        engine.forceRedraw();
        ASSERT_TRUE(waitFor([&] { return paintsAtCallback >= 0; }));
        drainEvents(30ms);
        EXPECT_EQ(paintsAtCallback, before + 1) << "the callback runs after the paint";
        EXPECT_EQ(paints(), before + 1) << "one paint per frame";
    }
}

// Calls back on each expose of a window, before the window handles it.
class ExposeWatch final : public QObject {
public:
    ExposeWatch(QWindow* window, std::function<void()> onExpose) : onExpose_(std::move(onExpose)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose)
            onExpose_();
        return false;
    }

private:
    std::function<void()> onExpose_;
};

// The frame drawn while the window was hidden is what its first paint shows: the root is not
// painted a second time before anything is on screen, and paints itself once that is done.
// A window whose size changed since shows its root at once.
TEST_F(GoodApp, TheWindowsFirstPaintShowsTheFrameDrawnWhileHidden) {
    for (const bool resizedBeforeShown : {false, true}) {
        SCOPED_TRACE(resizedBeforeShown ? "resized before shown" : "shown at its size");
        auto controller = start();
        ASSERT_TRUE(controller->engine());
        Engine& engine = *controller->engine();
        View& view = *controller->view();
        bool drawn = false;
        engine.addNextFrameCallback([&] { drawn = true; });
        ASSERT_TRUE(call(engine, "showRoot").isSuccess());
        ASSERT_TRUE(waitFor([&] { return drawn; }));
        const auto paints = [&] { return view.root()->property("paintCount").toInt(); };
        const int paintsWhileHidden = paints();
        const auto cover = [&] { return view.findChild<QWidget*>("engineFirstFrame"); };
        EXPECT_NE(cover(), nullptr);

        if (resizedBeforeShown)
            view.resize(600, 380); // a frame of another size is not shown
        // Paints of the root while the first expose is handled: before it, and after it.
        std::optional<int> paintsAtExpose;
        std::optional<int> paintsAfterFirstPaint;
        corvalin::host::afterFirstPaint(&view, [&] { paintsAfterFirstPaint = paints(); });
        ExposeWatch atExpose(view.windowHandle(), [&] {
            if (!paintsAtExpose)
                paintsAtExpose = paints();
        });
        view.show();
        ASSERT_TRUE(waitFor([&] { return paintsAfterFirstPaint.has_value(); }));
        ASSERT_TRUE(paintsAtExpose);
        EXPECT_EQ(*paintsAfterFirstPaint, *paintsAtExpose + (resizedBeforeShown ? 1 : 0))
            << "the first paint " << (resizedBeforeShown ? "paints the root" : "shows the frame");
        const int shown = *paintsAfterFirstPaint;
        EXPECT_TRUE(waitFor([&] {
            return !cover() && paints() == shown + (resizedBeforeShown ? 0 : 1);
        })) << "the root paints itself once the frame was shown";
    }
}

TEST_F(GoodApp, ViewPutIntoAWindowIsDeletedOnceWhicheverGoesFirst) {
    {
        auto controller = start();
        QWidget window;
        controller->view()->setParent(&window);
    } // the controller deletes the view out of the live window
    auto controller = start();
    {
        QWidget window;
        controller->view()->setParent(&window);
    } // the window deleted the view first
    EXPECT_EQ(controller->view(), nullptr);
    EXPECT_EQ(controller->engine()->view(), nullptr);
}

TEST_F(GoodApp, RegistrarHandsOutThePlatformEnd) {
    auto controller = start();
    ASSERT_TRUE(controller->engine());
    auto registrar = controller->engine()->registrarForPlugin("connectivity", &hostContext);
    EXPECT_EQ(registrar->pluginName(), "connectivity");
    EXPECT_EQ(&registrar->messenger(), &controller->engine()->messenger());
    EXPECT_EQ(registrar->context(), &hostContext);
    EXPECT_EQ(registrar->view(), controller->view());
}

} // namespace
