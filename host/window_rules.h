#pragma once

// Size, position and resize rules of the main window, as pure functions over physical
// pixels so that they can be checked without a display. The Qt adapter (HostWindow) feeds
// them the screen's geometry and scale and applies the results.

#include <chrono>
#include <optional>

namespace corvalin::host {

// The golden ratio exactly as the window rules use it (eleven decimals, not full precision).
inline constexpr double kGoldenRatio = 1.61803398875;
// Dots per inch that mean a scale of 1.0.
inline constexpr double kBaseDpi = 96.0;
// Smallest window width at scale 1.0.
inline constexpr double kBaseMinWidth = 720.0;
// Smallest window height at scale 1.0 when the monitor cannot be asked (720 / golden ratio).
inline constexpr double kFallbackMinHeight = 444.98447189989537;
// The window takes this share (1 / divisor) of the monitor's area.
inline constexpr double kMonitorAreaDivisor = 3.0;
// After the window is gone the process ends at the latest this long after.
inline constexpr std::chrono::seconds kShutdownWatchdogDelay{6};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// Used when the monitor cannot be asked, at scale 1.0.
inline constexpr PixelPoint kFallbackOrigin{10, 10};
inline constexpr PixelSize kFallbackSize{1165, 720};

struct MonitorGeometry {
    PixelRect monitor;  // the whole monitor
    PixelRect workArea; // the monitor less panels and docks
};

// A real number becomes a pixel count by adding 0.5 and truncating toward zero.
int roundToPixel(double value);

// The smallest window for a work area and a requested minimum width (<= 0: none requested);
// none when there is no work area or it is empty.
std::optional<PixelSize> computeMinWindowSize(const std::optional<PixelRect>& workArea,
                                              double requestedWidth);

// Where the window opens: a golden-ratio rectangle of a third of the monitor's area, at
// least the minimum size, centred in the work area. Without monitor data, the fallback
// origin and size scaled by `scale` (truncated).
PixelRect computeInitialWindowRect(const std::optional<MonitorGeometry>& monitor, double scale,
                                   PixelPoint fallbackOrigin = kFallbackOrigin,
                                   PixelSize fallbackSize = kFallbackSize);

// The smallest size the user can drag the window to.
PixelSize computeMinTrackSize(const std::optional<PixelRect>& workArea, double scale);

// The edge or corner being dragged while the user resizes the window.
enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// A window rectangle by its edges, as a resize in progress reports it.
struct WindowEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const WindowEdges&) const = default;
};

// Keeps width : height at the golden ratio while one edge is dragged: dragging the top or
// bottom edge adjusts the width, dragging a top corner moves the top edge, anything else
// moves the bottom edge.
WindowEdges applySizingRule(SizingEdge edge, WindowEdges proposed);

} // namespace corvalin::host
