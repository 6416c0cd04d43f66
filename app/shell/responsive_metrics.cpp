#include "shell/responsive_metrics.h"

#include <algorithm>
#include <optional>

namespace corvalin::shell {
namespace {

struct Values {
    double width = 0;
    double height = 0;
    Orientation orientation = Orientation::portrait;
    double textScale = 1.0;
    DeviceType deviceType = DeviceType::mobile;
    ScreenSize screenSize = ScreenSize::compact;
    double scaleFactor = 1.0;
    double unit = 0;
};

// Set by the first update; every read before it throws.
std::optional<Values> gValues;
// The step functions run inside an update, before the values are published.
Values gPending;
double gDesktopTextScale = 1.0;

const Values& values() {
    if (!gValues) {
        throw MetricsNotReady();
    }
    return *gValues;
}

bool mobileLandscape(const Values& v) {
    return v.deviceType == DeviceType::mobile && v.orientation == Orientation::landscape;
}

} // namespace

MetricsNotReady::MetricsNotReady()
    : std::logic_error("ResponsiveMetrics read before the first update") {}

std::string deviceTypeText(DeviceType type) {
    switch (type) {
    case DeviceType::mobile:
        return "DeviceType.mobile";
    case DeviceType::tablet:
        return "DeviceType.tablet";
    case DeviceType::desktop:
        return "DeviceType.desktop";
    }
    return "DeviceType.mobile";
}

std::string screenSizeText(ScreenSize size) {
    switch (size) {
    case ScreenSize::compact:
        return "ScreenSize.compact";
    case ScreenSize::small:
        return "ScreenSize.small";
    case ScreenSize::medium:
        return "ScreenSize.medium";
    case ScreenSize::large:
        return "ScreenSize.large";
    case ScreenSize::xlarge:
        return "ScreenSize.xlarge";
    case ScreenSize::xxlarge:
        return "ScreenSize.xxlarge";
    }
    return "ScreenSize.compact";
}

void ResponsiveMetrics::update(double width, double height, double textScale) {
    gPending = Values{};
    gPending.width = width;
    gPending.height = height;
    gPending.textScale = textScale;
    gPending.orientation = width > height ? Orientation::landscape : Orientation::portrait;
    classifyScreenWidth();
    computeScaleFactor();
    gPending.unit = std::min(width, height) / 100.0;
    gValues = gPending;
}

void ResponsiveMetrics::reset() {
    gValues.reset();
}
bool ResponsiveMetrics::isReady() {
    return gValues.has_value();
}

void ResponsiveMetrics::classifyScreenWidth() {
    const double w = gPending.width;
    struct Row {
        double below;
        DeviceType type;
        ScreenSize size;
    };
    static constexpr Row kRows[] = {
        {360, DeviceType::mobile, ScreenSize::compact},
        {412, DeviceType::mobile, ScreenSize::small},
        {600, DeviceType::mobile, ScreenSize::medium},
        {840, DeviceType::tablet, ScreenSize::large},
        {1200, DeviceType::tablet, ScreenSize::xlarge},
    };
    gPending.deviceType = DeviceType::desktop;
    gPending.screenSize = ScreenSize::xxlarge;
    for (const Row& row : kRows) {
        if (w < row.below) {
            gPending.deviceType = row.type;
            gPending.screenSize = row.size;
            break;
        }
    }
}

void ResponsiveMetrics::computeScaleFactor() {
    Values& v = gPending;
    const bool landscape = v.orientation == Orientation::landscape;
    double designWidth = 1440;
    double designHeight = 900;
    double low = 0.8;
    double high = 2.0;
    switch (v.deviceType) {
    case DeviceType::mobile:
        designWidth = landscape ? 844 : 390;
        designHeight = landscape ? 390 : 844;
        low = 0.85;
        high = 1.3;
        break;
    case DeviceType::tablet:
        designWidth = landscape ? 1194 : 834;
        designHeight = landscape ? 834 : 1194;
        low = 0.9;
        high = 1.5;
        break;
    case DeviceType::desktop:
        break;
    }
    const double widthRatio = v.width / designWidth;
    const double heightRatio = v.height / designHeight;
    const double raw =
        v.deviceType == DeviceType::desktop ? widthRatio : std::min(widthRatio, heightRatio);
    v.scaleFactor = std::clamp(raw, low, high);
}

double ResponsiveMetrics::screenWidth() {
    return values().width;
}
double ResponsiveMetrics::screenHeight() {
    return values().height;
}
Orientation ResponsiveMetrics::orientation() {
    return values().orientation;
}
double ResponsiveMetrics::textScale() {
    return values().textScale;
}
DeviceType ResponsiveMetrics::deviceType() {
    return values().deviceType;
}
bool ResponsiveMetrics::isMobile() {
    return deviceType() == DeviceType::mobile;
}
bool ResponsiveMetrics::isTablet() {
    return deviceType() == DeviceType::tablet;
}
bool ResponsiveMetrics::isDesktop() {
    return deviceType() == DeviceType::desktop;
}
ScreenSize ResponsiveMetrics::screenSize() {
    return values().screenSize;
}
double ResponsiveMetrics::scaleFactor() {
    return values().scaleFactor;
}
double ResponsiveMetrics::unit() {
    return values().unit;
}

double ResponsiveMetrics::scaleLength(double x) {
    const Values& v = values();
    if (v.deviceType == DeviceType::desktop) {
        // The unclamped width ratio: a very wide window keeps growing lengths.
        return x * v.width / 1440.0;
    }
    if (mobileLandscape(v)) {
        return x * v.scaleFactor * 0.9;
    }
    return x * v.scaleFactor;
}

double ResponsiveMetrics::scaleIconSize(double x) {
    const Values& v = values();
    double f = v.scaleFactor;
    if (v.screenSize == ScreenSize::compact) {
        f *= 0.85;
    } else if (v.screenSize == ScreenSize::small) {
        f *= 0.9;
    }
    if (mobileLandscape(v)) {
        f *= 0.85;
    }
    if (v.deviceType == DeviceType::desktop) {
        return std::clamp(f * x, 0.8 * x, 1.5 * x);
    }
    return std::clamp(f * x, 0.7 * x, 1.2 * x);
}

double ResponsiveMetrics::scaleFontSize(double x) {
    const Values& v = values();
    double factor = v.scaleFactor;
    if (v.deviceType == DeviceType::desktop) {
        factor = v.scaleFactor * 1.1;
    } else if (v.deviceType == DeviceType::mobile) {
        factor = std::clamp(v.width / 390.0, 0.85, 1.0);
    }
    const double s = std::clamp(factor * x, 0.8 * x, 1.2 * x);
    return v.textScale > 1.2 ? s * 1.2 / v.textScale : s;
}

double ResponsiveMetrics::scaledTextSize(double x, double maxTextScale) {
    const double s = scaleFontSize(x);
    const Values& v = values();
    if (v.deviceType == DeviceType::desktop) {
        return s;
    }
    return s * std::clamp(v.textScale, 1.0, std::max(1.0, maxTextScale));
}

ScaledInsets ResponsiveMetrics::scaledPaddingAll(double x) {
    double a = scaleLength(x);
    const Values& v = values();
    if (v.deviceType == DeviceType::desktop) {
        a = std::max(a, x);
    } else if (mobileLandscape(v)) {
        a *= 0.8;
    }
    return {a, a, a, a};
}

ScaledInsets ResponsiveMetrics::scaledPaddingSymmetric(double horizontal, double vertical) {
    double h = scaleLength(horizontal);
    double v = scaleLength(vertical);
    const Values& m = values();
    if (mobileLandscape(m)) {
        h *= 0.9;
        v *= 0.7;
    } else if (m.deviceType == DeviceType::desktop) {
        h = std::max(h, horizontal);
        v = std::max(v, vertical);
    }
    return {h, v, h, v};
}

ScaledInsets ResponsiveMetrics::scaledPaddingOnly(double left, double top, double right,
                                                  double bottom) {
    return {scaleLength(left), scaleLength(top), scaleLength(right), scaleLength(bottom)};
}

double ResponsiveMetrics::pageEdgePadding() {
    const Values& v = values();
    switch (v.deviceType) {
    case DeviceType::desktop:
        return 24;
    case DeviceType::tablet:
        return v.unit * 5;
    case DeviceType::mobile:
        return v.unit * 4;
    }
    return 24;
}

double ResponsiveMetrics::pageEdgePadding(double designValue) {
    return scaleLength(designValue);
}

double desktopTextScale() {
    return gDesktopTextScale;
}
void setDesktopTextScale(double scale) {
    gDesktopTextScale = scale > 0 ? scale : 1.0;
}

} // namespace corvalin::shell
