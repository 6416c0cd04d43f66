#pragma once

#include <stdexcept>
#include <string>

namespace corvalin::shell {

enum class DeviceType { mobile, tablet, desktop };
enum class ScreenSize { compact, small, medium, large, xlarge, xxlarge };
enum class Orientation { portrait, landscape };

// "DeviceType.mobile", "ScreenSize.xlarge".
std::string deviceTypeText(DeviceType type);
std::string screenSizeText(ScreenSize size);

// Insets in logical pixels.
struct ScaledInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const ScaledInsets&) const = default;
};

// Thrown when a value is read before the first update: a page that sizes itself before it
// refreshed the metrics is a programming error.
class MetricsNotReady : public std::logic_error {
public:
    MetricsNotReady();
};

// The process-wide window metrics every screen sizes itself with: pure functions of the
// window's logical size and the user's text scale, refreshed by pages (and the shell) at the
// start of each layout. One set of values for the process; nothing is notified.
class ResponsiveMetrics {
public:
    ResponsiveMetrics() = delete;

    // Refreshes every value from the logical window size and the text scale (the scaled size
    // of 1.0 under the user's text scaling).
    static void update(double width, double height, double textScale = 1.0);
    // Forgets the values (tests start from "never updated").
    static void reset();
    static bool isReady();

    static double screenWidth();
    static double screenHeight();
    static Orientation orientation();
    static double textScale();
    static DeviceType deviceType();
    static bool isMobile();
    static bool isTablet();
    static bool isDesktop();
    static ScreenSize screenSize();
    static double scaleFactor();
    static double unit();

    static double scaleLength(double designLength);
    static double scaleIconSize(double designSize);
    static double scaleFontSize(double designSize);
    static double smallFontSize() { return scaleFontSize(12); }
    static double bodyFontSize() { return scaleFontSize(14); }
    static double scaledTextSize(double designSize, double maxTextScale);
    static ScaledInsets scaledPaddingAll(double inset);
    static ScaledInsets scaledPaddingSymmetric(double horizontal = 0, double vertical = 0);
    static ScaledInsets scaledPaddingOnly(double left = 0, double top = 0, double right = 0,
                                          double bottom = 0);
    // The horizontal padding of a page's content; without a value a per-device default.
    static double pageEdgePadding();
    static double pageEdgePadding(double designValue);

    // The two steps of an update, exposed for the update itself.
    static void classifyScreenWidth();
    static void computeScaleFactor();
};

// The free functions screens call, each the same as the static member.
inline double scaleLength(double x) {
    return ResponsiveMetrics::scaleLength(x);
}
inline double scaleIconSize(double x) {
    return ResponsiveMetrics::scaleIconSize(x);
}
inline double scaleFontSize(double x) {
    return ResponsiveMetrics::scaleFontSize(x);
}

// The text scale the app applies on the desktop: 1.0 unless set (a user setting).
double desktopTextScale();
void setDesktopTextScale(double scale);

} // namespace corvalin::shell
