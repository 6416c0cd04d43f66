#include "window_rules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corvalin::host {
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
    return out << r.width << "x" << r.height << "@(" << r.x << "," << r.y << ")";
}
std::ostream& operator<<(std::ostream& out, const PixelSize& s) {
    return out << s.width << "x" << s.height;
}
std::ostream& operator<<(std::ostream& out, const WindowEdges& e) {
    return out << "[" << e.left << "," << e.top << " - " << e.right << "," << e.bottom << "]";
}
} // namespace corvalin::host

namespace {

using namespace corvalin::host;

struct MonitorProbe {
    const char* name;
    PixelRect monitor;
    PixelRect workArea;
    double scale;
    PixelRect expectedWindow;
    PixelSize expectedMinTrack;
};

class InitialWindow : public testing::TestWithParam<MonitorProbe> {};

TEST_P(InitialWindow, OpensAtTheGoldenRatioSizeCentredInTheWorkArea) {
    const auto& probe = GetParam();
    const MonitorGeometry geometry{probe.monitor, probe.workArea};
    EXPECT_EQ(computeInitialWindowRect(geometry, probe.scale), probe.expectedWindow);
    EXPECT_EQ(computeMinTrackSize(probe.workArea, probe.scale), probe.expectedMinTrack);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, InitialWindow,
    testing::Values(
        // Full HD with a 40 px panel at the bottom.
        MonitorProbe{"fullHd",
                     {0, 0, 1920, 1080},
                     {0, 0, 1920, 1040},
                     1.0,
                     {431, 193, 1058, 654},
                     {960, 593}},
        // 1280 x 720: the golden-ratio size 705 x 436 is narrower than the minimum.
        MonitorProbe{
            "hd", {0, 0, 1280, 720}, {0, 0, 1280, 680}, 1.0, {280, 117, 720, 445}, {720, 445}},
        // 4K at 144 DPI: the minimum width scales, the golden-ratio size does not.
        MonitorProbe{"uhd150",
                     {0, 0, 3840, 2160},
                     {0, 0, 3840, 2100},
                     1.5,
                     {862, 396, 2115, 1307},
                     {1920, 1187}},
        // Panel on top: the work area starts at y = 32 and the window is centred in it.
        MonitorProbe{"topPanel",
                     {0, 0, 1920, 1080},
                     {0, 32, 1920, 1048},
                     1.0,
                     {431, 229, 1058, 654},
                     {960, 593}},
        // Left dock and a second monitor to the right of the first one.
        MonitorProbe{"secondMonitorLeftDock",
                     {1920, 0, 2560, 1440},
                     {1990, 0, 2490, 1440},
                     1.0,
                     {2530, 284, 1409, 871},
                     {1245, 769}},
        // Portrait monitor: the minimum (work height x 0.5 x golden ratio) is clamped to the
        // work width, and the window takes the whole width.
        MonitorProbe{"portrait",
                     {0, 0, 1080, 1920},
                     {0, 0, 1080, 1880},
                     1.0,
                     {0, 606, 1080, 667},
                     {1080, 667}},
        // Small screen at 200 %: the minimum width 1440 exceeds the work area, and its height
        // would too, so the minimum becomes work height x golden ratio by the work height.
        MonitorProbe{"smallHiDpi",
                     {0, 0, 1366, 768},
                     {0, 0, 1366, 728},
                     2.0,
                     {94, 0, 1178, 728},
                     {1178, 728}},
        // Very flat work area: the minimum becomes (work height x golden ratio, work height);
        // a window taller than the work area starts at its top.
        MonitorProbe{
            "flat", {0, 0, 2560, 600}, {0, 0, 2560, 560}, 1.0, {824, 0, 911, 563}, {906, 560}},
        // 125 % scale: the start truncates 900.0, the drag limit rounds it.
        MonitorProbe{"scale125",
                     {0, 0, 1600, 900},
                     {0, 0, 1600, 860},
                     1.25,
                     {350, 152, 900, 556},
                     {900, 556}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InitialWindow, WithoutMonitorDataUsesTheFallbackScaledAndTruncated) {
    EXPECT_EQ(computeInitialWindowRect(std::nullopt, 1.0), (PixelRect{10, 10, 1165, 720}));
    EXPECT_EQ(computeInitialWindowRect(std::nullopt, 1.25), (PixelRect{12, 12, 1456, 900}));
    EXPECT_EQ(computeInitialWindowRect(std::nullopt, 1.75), (PixelRect{17, 17, 2038, 1260}));
}

TEST(MinWindowSize, FailsWithoutAUsableWorkArea) {
    EXPECT_FALSE(computeMinWindowSize(std::nullopt, 720));
    EXPECT_FALSE(computeMinWindowSize(PixelRect{0, 0, 0, 1000}, 720));
    EXPECT_FALSE(computeMinWindowSize(PixelRect{0, 0, 1000, -1}, 720));
}

TEST(MinWindowSize, RequestedWidthRaisesTheMinimumButNotBeyondTheWorkArea) {
    const PixelRect work{0, 0, 1920, 1040};
    EXPECT_EQ(computeMinWindowSize(work, 0), (PixelSize{960, 593}));
    EXPECT_EQ(computeMinWindowSize(work, 1200), (PixelSize{1200, 742}));
    EXPECT_EQ(computeMinWindowSize(work, 5000), (PixelSize{1683, 1040}));
}

TEST(MinTrackSize, FallsBackToTheScaledBaseMinimumWithoutMonitorData) {
    EXPECT_EQ(computeMinTrackSize(std::nullopt, 1.0), (PixelSize{720, 445}));
    EXPECT_EQ(computeMinTrackSize(std::nullopt, 1.5), (PixelSize{1080, 667}));
}

TEST(Rounding, AddsAHalfAndTruncatesTowardZero) {
    EXPECT_EQ(roundToPixel(2.5), 3);
    EXPECT_EQ(roundToPixel(2.49), 2);
    EXPECT_EQ(roundToPixel(-0.7), 0); // -0.2 truncates toward zero
    EXPECT_EQ(roundToPixel(-1.6), -1);
}

struct SizingProbe {
    SizingEdge edge;
    WindowEdges proposed;
    WindowEdges expected;
};

class SizingRule : public testing::TestWithParam<SizingProbe> {};

TEST_P(SizingRule, KeepsTheGoldenRatioForEachEdge) {
    EXPECT_EQ(applySizingRule(GetParam().edge, GetParam().proposed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SizingRule,
    testing::Values(
        // Top and bottom edges: the width follows the height.
        SizingProbe{SizingEdge::Bottom, {100, 100, 1100, 800}, {100, 100, 1233, 800}},
        SizingProbe{SizingEdge::Top, {100, 50, 1100, 700}, {100, 50, 1152, 700}},
        // Top corners move the top edge, not the bottom.
        SizingProbe{SizingEdge::TopLeft, {50, 100, 1100, 800}, {50, 151, 1100, 800}},
        SizingProbe{SizingEdge::TopRight, {100, 100, 1200, 800}, {100, 120, 1200, 800}},
        // Everything else moves the bottom edge.
        SizingProbe{SizingEdge::Left, {0, 0, 1000, 10}, {0, 0, 1000, 618}},
        SizingProbe{SizingEdge::Right, {0, 0, 1618, 10}, {0, 0, 1618, 1000}},
        SizingProbe{SizingEdge::BottomLeft, {200, 300, 1200, 10}, {200, 300, 1200, 918}},
        SizingProbe{SizingEdge::BottomRight, {200, 300, 1201, 10}, {200, 300, 1201, 919}}));

} // namespace
