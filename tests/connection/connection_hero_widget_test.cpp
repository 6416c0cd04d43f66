// The connect control and the latency chip as widgets: the label, state and colour per status,
// the tap only while toggling is allowed, and the badge's text in whole milliseconds.
#include "connection/ui/connection_hero.h"
#include "shell/ui/responsive_update.h"

#include <QLabel>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace corvalin::connection;

namespace {

TEST(ConnectionHeroWidget, ShowsLabelStateAndColourAndTapsOnlyWhenAllowed) {
    ConnectionHero hero;
    hero.resize(300, 300);
    int taps = 0;
    hero.setInputs({"STARTED", false, true, "Connected", "Tap to disconnect", [&] { ++taps; }});
    auto* label = hero.findChild<QLabel*>("connection-hero-label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Connected");
    EXPECT_EQ(hero.property("visualState").toString(), "connected");
    EXPECT_EQ(hero.stateColour(), QColor(0x34, 0xA8, 0x53));
    EXPECT_EQ(hero.accessibleName(), "Connected. Tap to disconnect");
    hero.tap();
    EXPECT_EQ(taps, 1);

    hero.setInputs({"STOPPED", true, false, "Connecting", "Connecting", [&] { ++taps; }});
    EXPECT_EQ(hero.visualState(), ConnectionVisualState::connecting);
    EXPECT_EQ(hero.stateColour(), QColor(0x55, 0xBD, 0xF6));
    hero.tap();
    EXPECT_EQ(taps, 1);
}

// Transitions run only outside the test mode; this turns it off for one test.
struct AnimationsOn {
    AnimationsOn() { unsetenv("CORVALIN_TEST_MODE"); }
    ~AnimationsOn() { setenv("CORVALIN_TEST_MODE", "1", 1); }
};

TEST(ConnectionHeroWidget, PoseSwitchesOnANewStateAndTheLabelFadesOnANewLabel) {
    AnimationsOn animations;
    ConnectionHero hero;
    hero.resize(300, 300);
    corvalin::shell::updateResponsiveMetrics(&hero);
    hero.setInputs({"STOPPED", false, true, "Disconnected", "Connect", {}});
    // A new subtitle alone starts nothing.
    hero.setInputs({"STOPPED", false, true, "Disconnected", "Tap to connect", {}});
    hero.setInputs({"STOPPED", false, true, "Disconnected", "Tap to connect", {}});
    EXPECT_FALSE(hero.labelFading());
    EXPECT_FALSE(hero.poseSwitching());

    hero.setInputs({"STOPPED", false, true, "Not connected", "Tap to connect", {}});
    EXPECT_TRUE(hero.labelFading()) << "a new label in the same state";
    EXPECT_FALSE(hero.poseSwitching());

    hero.setInputs({"STARTING", true, false, "Connecting...", "Connecting...", {}});
    EXPECT_TRUE(hero.poseSwitching());
    EXPECT_TRUE(hero.labelFading());
    EXPECT_TRUE(hero.pulsing());
    // Drawn in the middle of both transitions without trouble.
    EXPECT_FALSE(hero.grab().isNull());
}

TEST(ConnectionHeroWidget, LatencyBadgeFillsInWithWholeMilliseconds) {
    LatencyBadge badge(std::nullopt);
    EXPECT_EQ(badge.appearance(), LatencyAppearance::waiting);
    badge.setProgress(CountryProbeProgress{2, 1, 120});
    EXPECT_EQ(badge.appearance(), LatencyAppearance::fast);
    EXPECT_EQ(badge.text(), "120 ms");
}

} // namespace
