#include "platform/color_scheme.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::host::platform;

TEST(DarkTitleBar, OnlyAnExplicitDarkPreferenceMakesItDark) {
    EXPECT_EQ(darkTitleBarFor(colorSchemeFromPortalValue(1)), true);
    EXPECT_EQ(darkTitleBarFor(colorSchemeFromPortalValue(2)), false);
    EXPECT_EQ(darkTitleBarFor(colorSchemeFromPortalValue(0)), false);
}

TEST(DarkTitleBar, AnUnreadableSettingLeavesTheTitleBarAlone) {
    EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt);
    EXPECT_EQ(darkTitleBarFor(colorSchemeFromPortalValue(7)), std::nullopt);
}

} // namespace
