// The disabled look of a filled control stays readable in both brightnesses (a faded brand
// colour under a faded label did not, in the dark one).
#include "shell/ui/theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using corvalin::shell::ThemeColors;

// Relative luminance and contrast ratio as the usual accessibility guidelines define them.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeContrast, DisabledFilledControlIsReadableAndStandsOffTheSurface) {
    for (const ThemeColors& c :
         {corvalin::shell::lightThemeColors(), corvalin::shell::darkThemeColors()}) {
        SCOPED_TRACE(c.brightness == corvalin::shell::Brightness::dark ? "dark" : "light");
        EXPECT_GE(contrast(c.onDisabledFill, c.disabledFill), 4.5);
        EXPECT_GT(contrast(c.disabledFill, c.surface), 1.1) << "the control's shape shows";
        EXPECT_NE(c.disabledFill, c.primary) << "it does not look usable";
    }
}

} // namespace
