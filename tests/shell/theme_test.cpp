#include "shell/ui/theme.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

namespace {

using corvalin::shell::Brightness;
using corvalin::shell::Theme;

TEST(Theme, KeyColoursOfBothBrightnesses) {
    const auto light = corvalin::shell::lightThemeColors();
    const auto dark = corvalin::shell::darkThemeColors();
    EXPECT_EQ(light.primary, QColor("#1269E8"));
    EXPECT_EQ(light.onPrimary, QColor("#FFFFFF"));
    EXPECT_EQ(light.primaryContainer, QColor("#D8E9FF"));
    EXPECT_EQ(light.secondary, QColor("#55BDF6"));
    EXPECT_EQ(light.error, QColor("#C83B43"));
    EXPECT_EQ(light.surface, QColor("#FDFEFF"));
    EXPECT_EQ(light.onSurface, QColor("#102A55"));
    EXPECT_EQ(dark.primary, QColor("#70B7FF"));
    EXPECT_EQ(dark.onPrimary, QColor("#002B60"));
    EXPECT_EQ(dark.primaryContainer, QColor("#164F9F"));
    EXPECT_EQ(dark.secondary, QColor("#8FD3FF"));
    EXPECT_EQ(dark.error, QColor("#FFB4AB"));
    EXPECT_EQ(dark.surface, QColor("#0E2348"));
    EXPECT_EQ(dark.onSurface, QColor("#EAF2FF"));
    EXPECT_EQ(dark.dialogSurface, QColor("#1A1A1A"));
}

TEST(Theme, SwitchInTestModeLandsAtOnceWithOneNotification) {
    Theme theme;
    QSignalSpy spy(&theme, &Theme::changed);
    theme.setBrightness(Brightness::dark);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.colors().surface, QColor("#0E2348"));
    theme.setBrightness(Brightness::dark);
    EXPECT_EQ(spy.count(), 1); // no change, no notification
}

TEST(Theme, BlendIsHalfwayAtTheMiddle) {
    const auto mid = corvalin::shell::blendThemeColors(corvalin::shell::lightThemeColors(),
                                                       corvalin::shell::darkThemeColors(), 0.5);
    EXPECT_EQ(mid.onPrimary.red(), (0xFF + 0x00 + 1) / 2);
    EXPECT_EQ(mid.brightness, Brightness::dark);
}

TEST(Theme, FoundFromAnyWidgetBelowItsOwner) {
    QWidget root;
    auto* theme = new Theme(&root);
    auto* child = new QWidget(&root);
    auto* grandChild = new QWidget(child);
    EXPECT_EQ(corvalin::shell::findTheme(grandChild), theme);
    QWidget alone;
    EXPECT_EQ(corvalin::shell::findTheme(&alone), nullptr);
    EXPECT_FALSE(corvalin::shell::themeOf(&alone).isDark()); // the fallback paints light
}

} // namespace
