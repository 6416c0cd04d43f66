/*
 * Pins the palettes and the ways widgets get at them. A Theme holds the current colours, swaps
 * them when the brightness changes and signals the change. Free functions blend two palettes, look
 * for a Theme from a widget upwards and adapt a brand colour to the surface it is drawn on.
 */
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
    // Counted right after the call with no event loop in between, so the switch has to finish
    // inside setBrightness.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.colors().surface, QColor("#0E2348"));
    theme.setBrightness(Brightness::dark);
    EXPECT_EQ(spy.count(), 1); // no change, no notification
}

TEST(Theme, BlendIsHalfwayAtTheMiddle) {
    const auto mid = corvalin::shell::blendThemeColors(corvalin::shell::lightThemeColors(),
                                                       corvalin::shell::darkThemeColors(), 0.5);
    // Red runs from 255 to 0, so the middle is 127.5; adding 1 before the integer division rounds
    // it up to 128.
    EXPECT_EQ(mid.onPrimary.red(), (0xFF + 0x00 + 1) / 2);
    // Brightness has no halfway value, and at exactly 0.5 the blend already carries that of the
    // second palette.
    EXPECT_EQ(mid.brightness, Brightness::dark);
}

TEST(Theme, FoundFromAnyWidgetBelowItsOwner) {
    QWidget root;
    // Being a child of the root makes the theme reachable from the widgets below and leaves its
    // deletion to the root.
    auto* theme = new Theme(&root);
    auto* child = new QWidget(&root);
    auto* grandChild = new QWidget(child);
    EXPECT_EQ(corvalin::shell::findTheme(grandChild), theme);
    QWidget alone;
    EXPECT_EQ(corvalin::shell::findTheme(&alone), nullptr);
    // Where findTheme gives null, themeOf still returns a usable theme, so painting code needs no
    // check.
    EXPECT_FALSE(corvalin::shell::themeOf(&alone).isDark()); // the fallback paints light
}

// Brand colours as ink: the dark navy of a bank mark would vanish on the dark surface and
// takes a lighter tone of its own hue there; on the light surface, and where it already
// reads, a brand colour is left as it is.
TEST(Theme, DarkBrandInkIsLiftedOnlyWhereItWouldVanish) {
    using corvalin::shell::legibleOnSurface;
    const auto light = corvalin::shell::lightThemeColors();
    const auto dark = corvalin::shell::darkThemeColors();
    const QColor navy(0x00, 0x2B, 0x5C);
    const QColor visaBlue(0x1A, 0x1F, 0x71);
    const QColor wechatGreen(0x07, 0xC1, 0x60);
    for (const QColor& brand : {navy, visaBlue, wechatGreen, QColor(Qt::black)})
        EXPECT_EQ(legibleOnSurface(brand, light), brand) << brand.name().toStdString();
    EXPECT_EQ(legibleOnSurface(wechatGreen, dark), wechatGreen);
    for (const QColor& brand : {navy, visaBlue, QColor(Qt::black)}) {
        const QColor lifted = legibleOnSurface(brand, dark);
        // Lightness runs from 0 to 1, so black, at 0, has to end above 0.2.
        EXPECT_GT(lifted.lightnessF(), brand.lightnessF() + 0.2) << brand.name().toStdString();
        EXPECT_EQ(legibleOnSurface(lifted, dark), lifted); // already legible: kept
        // Black has no hue to preserve, and Qt reports -1 for such colours, so hues are compared
        // only where there is saturation.
        if (brand.hslSaturationF() > 0)
            EXPECT_NEAR(lifted.hslHueF(), brand.hslHueF(), 0.02);
    }
    EXPECT_EQ(light.brandPlate.alpha(), 0); // no plate on the light surface
    EXPECT_GT(dark.brandPlate.lightnessF(), 0.9);
}

} // namespace
