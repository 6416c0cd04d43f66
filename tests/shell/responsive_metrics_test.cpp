/*
 * Checks the sizes, paddings and device classes worked out for phone, tablet and desktop windows
 * against numbers calculated by hand. ResponsiveMetrics is used through static calls: update()
 * takes width, height and an optional text scale, and the reads that follow answer for that
 * window. This state is shared and outlasts a test, so a test has to call update() before it
 * reads, and the one about missing metrics has to call reset() first.
 */
#include "shell/responsive_metrics.h"

#include <gtest/gtest.h>

namespace {

using corvalin::shell::DeviceType;
using corvalin::shell::MetricsNotReady;
using corvalin::shell::Orientation;
using corvalin::shell::ResponsiveMetrics;
using corvalin::shell::ScreenSize;

// The expected values are products and quotients of doubles, which need not match to the last bit.
constexpr double kTolerance = 1e-6;

TEST(ResponsiveMetrics, ReadingBeforeTheFirstUpdateFails) {
    ResponsiveMetrics::reset();
    EXPECT_THROW(ResponsiveMetrics::scaleFactor(), MetricsNotReady);
    EXPECT_THROW(ResponsiveMetrics::scaleLength(16), MetricsNotReady);
    EXPECT_THROW(ResponsiveMetrics::scaleFontSize(14), MetricsNotReady);
    EXPECT_THROW(ResponsiveMetrics::pageEdgePadding(), MetricsNotReady);
    ResponsiveMetrics::update(390, 844);
    EXPECT_NO_THROW(ResponsiveMetrics::scaleFactor());
}

TEST(ResponsiveMetrics, ClassifiesByWidthWithBoundariesInTheLargerClass) {
    // The widths stand on both sides of the steps at 360, 412, 600 and 1200. The size class also
    // steps up by 840, where the device stays a tablet; the device type changes at 600 and 1200
    // alone.
    struct Case {
        double width;
        DeviceType type;
        ScreenSize size;
    };
    const Case cases[] = {
        {359, DeviceType::mobile, ScreenSize::compact},
        {360, DeviceType::mobile, ScreenSize::small},
        {411, DeviceType::mobile, ScreenSize::small},
        {412, DeviceType::mobile, ScreenSize::medium},
        {599, DeviceType::mobile, ScreenSize::medium},
        {600, DeviceType::tablet, ScreenSize::large},
        {840, DeviceType::tablet, ScreenSize::xlarge},
        {1199, DeviceType::tablet, ScreenSize::xlarge},
        {1200, DeviceType::desktop, ScreenSize::xxlarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ResponsiveMetrics::update(c.width, 800);
        EXPECT_EQ(ResponsiveMetrics::deviceType(), c.type);
        EXPECT_EQ(ResponsiveMetrics::screenSize(), c.size);
        EXPECT_EQ(ResponsiveMetrics::isMobile(), c.type == DeviceType::mobile);
        EXPECT_EQ(ResponsiveMetrics::isTablet(), c.type == DeviceType::tablet);
        EXPECT_EQ(ResponsiveMetrics::isDesktop(), c.type == DeviceType::desktop);
    }
    EXPECT_EQ(corvalin::shell::deviceTypeText(DeviceType::tablet), "DeviceType.tablet");
    EXPECT_EQ(corvalin::shell::screenSizeText(ScreenSize::xxlarge), "ScreenSize.xxlarge");
}

// Window size and text scale, then the values the design sizes give.
TEST(ResponsiveMetrics, ScalesAcrossDevicesAndOrientations) {
    struct Case {
        const char* what;
        double width, height, textScale;
        double scaleFactor, length16, font14, icon24, paddingAll16;
    };
    // Landscape swaps the sides of the design size: 560 / 844 = 0.6635 and 300 / 390 = 0.7692 on
    // the phone. Its length is 16 × 0.85 × 0.9 = 12.24 and its padding 12.24 × 0.8 = 9.792, while
    // the font stays at 14. The tablet's factor stops at 0.9, with no further landscape cut: 16 ×
    // 0.9 = 14.4. The 4320 desktop has a ratio of 3: lengths take it whole, 16 × 3 = 48, but the
    // factor stops at 2, fonts at 1.2 and icons at 1.5.
    const Case cases[] = {
        // 390 is a small screen: icons × 0.9.
        {"mobile portrait at design size", 390, 844, 1.0, 1.0, 16, 14, 21.6, 16},
        // Ratios 0.6635 and 0.7692, clamped up to 0.85; landscape lengths × 0.9 and
        // all-side padding × 0.8 more.
        {"mobile landscape", 560, 300, 1.0, 0.85, 12.24, 14, 24 * 0.85 * 0.85, 9.792},
        {"desktop at design size", 1440, 900, 1.0, 1.0, 16, 15.4, 24, 16},
        {"tablet landscape", 1000, 600, 1.0, 0.9, 14.4, 12.6, 21.6, 14.4},
        // Desktop uses the width ratio only; lengths follow the unclamped width ratio.
        {"desktop 1280x720", 1280, 720, 1.0, 1280.0 / 1440, 16 * 1280.0 / 1440,
         14 * 1280.0 / 1440 * 1.1, 24 * 1280.0 / 1440, 16},
        {"very wide desktop", 4320, 900, 1.0, 2.0, 48, 14 * 1.2, 36, 48},
        // A square window is portrait: ratios 1.026 and 0.474, clamped up to 0.85.
        {"square mobile window", 400, 400, 1.0, 0.85, 13.6, 14, 24 * 0.85 * 0.9, 13.6},
        // Text scale above 1.2 damps the fonts; at 1.1 nothing changes.
        {"tablet portrait, text scale 1.5", 834, 1194, 1.5, 1.0, 16, 14 * 1.2 / 1.5, 24, 16},
        {"tablet portrait, text scale 1.1", 834, 1194, 1.1, 1.0, 16, 14, 24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResponsiveMetrics::update(c.width, c.height, c.textScale);
        EXPECT_NEAR(ResponsiveMetrics::scaleFactor(), c.scaleFactor, kTolerance);
        EXPECT_NEAR(ResponsiveMetrics::scaleLength(16), c.length16, kTolerance);
        EXPECT_NEAR(ResponsiveMetrics::scaleFontSize(14), c.font14, kTolerance);
        EXPECT_NEAR(ResponsiveMetrics::scaleIconSize(24), c.icon24, kTolerance);
        EXPECT_NEAR(ResponsiveMetrics::scaledPaddingAll(16).left, c.paddingAll16, kTolerance);
    }
}

TEST(ResponsiveMetrics, OrientationAndUnit) {
    // Equal sides count as portrait, and one pixel more in width makes it landscape. The unit is a
    // hundredth of the side: 500 / 100 = 5.
    ResponsiveMetrics::update(500, 500);
    EXPECT_EQ(ResponsiveMetrics::orientation(), Orientation::portrait);
    EXPECT_NEAR(ResponsiveMetrics::unit(), 5, kTolerance);
    ResponsiveMetrics::update(501, 500);
    EXPECT_EQ(ResponsiveMetrics::orientation(), Orientation::landscape);
}

TEST(ResponsiveMetrics, TextSizeFollowsTheTextScaleUpToItsMaximumExceptOnDesktop) {
    ResponsiveMetrics::update(834, 1194, 1.5);
    // The font is damped first, 14 × 1.2 / 1.5 = 11.2, then multiplied by the text scale capped at
    // the given maximum: 11.2 × 1.2 = 13.44.
    EXPECT_NEAR(ResponsiveMetrics::scaledTextSize(14, 1.2), 13.44, kTolerance);
    ResponsiveMetrics::update(834, 1194, 1.15);
    // 1.15 is below the damping limit of 1.2, so just the cap matters: a maximum of 1.1 cuts it,
    // one of 1.3 lets 1.15 through.
    EXPECT_NEAR(ResponsiveMetrics::scaledTextSize(14, 1.1), 14 * 1.1, kTolerance);
    EXPECT_NEAR(ResponsiveMetrics::scaledTextSize(14, 1.3), 14 * 1.15, kTolerance);
    ResponsiveMetrics::update(834, 1194, 0.9);
    // A text scale below 1 does not shrink the text.
    EXPECT_NEAR(ResponsiveMetrics::scaledTextSize(14, 1.2), 14, kTolerance);
    ResponsiveMetrics::update(1440, 900, 1.5);
    // On desktop the damped font is the result, 15.4 × 1.2 / 1.5 = 12.32, without the
    // multiplication by the text scale.
    EXPECT_NEAR(ResponsiveMetrics::scaledTextSize(14, 1.3), 15.4 * 1.2 / 1.5, kTolerance);
}

TEST(ResponsiveMetrics, PaddingsPerDevice) {
    ResponsiveMetrics::update(560, 300); // mobile landscape
    auto symmetric = ResponsiveMetrics::scaledPaddingSymmetric(16, 10);
    // Symmetric padding is cut again in phone landscape, by 0.9 at the sides and 0.7 at top and
    // bottom: 12.24 × 0.9 = 11.016 and 7.65 × 0.7 = 5.355. scaledPaddingOnly below has no such
    // extra cut: 8 × 0.85 × 0.9 = 6.12.
    EXPECT_NEAR(symmetric.left, 12.24 * 0.9, kTolerance);
    EXPECT_NEAR(symmetric.top, 10 * 0.85 * 0.9 * 0.7, kTolerance);
    EXPECT_NEAR(ResponsiveMetrics::scaledPaddingOnly(16, 0, 0, 8).bottom, 8 * 0.85 * 0.9,
                kTolerance);
    // 4 % of the shorter side, 300, is 12.
    EXPECT_NEAR(ResponsiveMetrics::pageEdgePadding(), 3 * 4, kTolerance);

    ResponsiveMetrics::update(1280, 720); // desktop narrower than its design: never below
    symmetric = ResponsiveMetrics::scaledPaddingSymmetric(16, 10);
    EXPECT_NEAR(symmetric.left, 16, kTolerance);
    EXPECT_NEAR(symmetric.top, 10, kTolerance);
    EXPECT_NEAR(ResponsiveMetrics::pageEdgePadding(), 24, kTolerance);
    // A base passed in does follow the width ratio below the design size, to about 14.22, while
    // the default keeps its 24.
    EXPECT_NEAR(ResponsiveMetrics::pageEdgePadding(16), 16 * 1280.0 / 1440, kTolerance);

    ResponsiveMetrics::update(834, 1194); // tablet: 5 % of the shorter side
    EXPECT_NEAR(ResponsiveMetrics::pageEdgePadding(), 834 * 0.05, kTolerance);
}

} // namespace
