/*
 * Checks how a portal's colour-scheme number becomes a yes, a no or no answer: 1 is dark, 0 and 2
 * are not, 7 gives none.
 */
#include "desktop/color_scheme.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::desktop;

TEST(PrefersDark, OnlyAnExplicitDarkPreferenceIsDark) {
    EXPECT_EQ(prefersDark(colorSchemeFromPortalValue(1)), true);
    EXPECT_EQ(prefersDark(colorSchemeFromPortalValue(2)), false);
    EXPECT_EQ(prefersDark(colorSchemeFromPortalValue(0)), false);
}

TEST(PrefersDark, AnUnreadableSettingGivesNone) {
    EXPECT_EQ(prefersDark(std::nullopt), std::nullopt);
    EXPECT_EQ(prefersDark(colorSchemeFromPortalValue(7)), std::nullopt);
}

} // namespace
