// The disabled look of a filled control stays readable in both brightnesses (a faded brand
// colour under a faded label did not, in the dark one).
#include "shell/ui/theme.h"

#include <gtest/gtest.h>

namespace {

using corvalin::shell::ThemeColors;

using corvalin::shell::contrastRatio;

TEST(ThemeContrast, DisabledFilledControlIsReadableAndStandsOffTheSurface) {
    for (const ThemeColors& c :
         {corvalin::shell::lightThemeColors(), corvalin::shell::darkThemeColors()}) {
        SCOPED_TRACE(c.brightness == corvalin::shell::Brightness::dark ? "dark" : "light");
        EXPECT_GE(contrastRatio(c.onDisabledFill, c.disabledFill), 4.5);
        EXPECT_GT(contrastRatio(c.disabledFill, c.surface), 1.1) << "the control's shape shows";
        EXPECT_NE(c.disabledFill, c.primary) << "it does not look usable";
    }
}

} // namespace
