// The built app module, loaded by the engine as the host loads it, against a scripted host:
// it asks for the tunnel permission, shows its root, and ends cleanly with its engine.
#include "fake_tunnel_host.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <engine/engine.h>

#include <QLabel>

using namespace testing_support;

namespace {

TEST(AppModule, StartsOverTheEngineAndEndsWithIt) {
    const QString out = qEnvironmentVariable("CORVALIN_OUT_DIR");
    ASSERT_FALSE(out.isEmpty());
    engine::EngineProject project;
    project.dataFolder = (out + "/data").toStdString();
    auto controller = engine::ViewController::create(800, 600, project);
    ASSERT_NE(controller->engine(), nullptr);

    auto hostHolder = std::make_unique<FakeTunnelHost>(controller->engine()->messenger());
    FakeTunnelHost& host = *hostHolder;
    host.answer("checkKwtPermission", true);
    ASSERT_TRUE(waitFor([&] { return controller->view()->root() != nullptr; }, 30s));
    EXPECT_EQ(controller->view()->root()->objectName(), "app-root");
    EXPECT_NE(findByName(controller->view()->root(), "landing-screen"), nullptr);
    // The permission settles beside the start: its question may still be on its way.
    EXPECT_TRUE(waitFor(
        [&] { return host.methodNames() == std::vector<std::string>{"checkKwtPermission"}; }));
    EXPECT_TRUE(waitFor([&] { return host.listening(); })); // the bridge follows the status
    drainEvents(); // the answer, sent already, reaches the entry before the host goes

    // The host's channels and then the engine go, as when the window closes; what the app
    // keeps for the rest of the process must not touch them afterwards, also at its end.
    hostHolder.reset();
    controller.reset();
    drainEvents();
}

} // namespace
