#include "window_rules.h"

#include <algorithm>
#include <cmath>

namespace corvalin::host {

int roundToPixel(double value) {
    return static_cast<int>(std::trunc(value + 0.5));
}

std::optional<PixelSize> computeMinWindowSize(const std::optional<PixelRect>& workArea,
                                              double requestedWidth) {
    if (!workArea || workArea->width <= 0 || workArea->height <= 0)
        return std::nullopt;
    const double workWidth = workArea->width;
    const double workHeight = workArea->height;
    double minWidth = std::max(workWidth * 0.5, workHeight * 0.5 * kGoldenRatio);
    if (requestedWidth > 0)
        minWidth = std::max(requestedWidth, minWidth);
    minWidth = std::min(minWidth, workWidth);
    double width = minWidth;
    double height = minWidth / kGoldenRatio;
    if (height > workHeight) {
        width = workHeight * kGoldenRatio;
        height = workHeight;
    }
    return PixelSize{roundToPixel(width), roundToPixel(height)};
}

PixelRect computeInitialWindowRect(const std::optional<MonitorGeometry>& monitor, double scale,
                                   PixelPoint fallbackOrigin, PixelSize fallbackSize) {
    if (!monitor) {
        return PixelRect{static_cast<int>(fallbackOrigin.x * scale),
                         static_cast<int>(fallbackOrigin.y * scale),
                         static_cast<int>(fallbackSize.width * scale),
                         static_cast<int>(fallbackSize.height * scale)};
    }
    const double area = static_cast<double>(monitor->monitor.width) * monitor->monitor.height;
    const int height = roundToPixel(std::sqrt(area / kMonitorAreaDivisor / kGoldenRatio));
    const int width = roundToPixel(height * kGoldenRatio);

    // The start uses the truncated minimum width (the drag limit rounds it instead).
    const double requested = std::trunc(scale * kBaseMinWidth);
    const PixelSize minimum = computeMinWindowSize(monitor->workArea, requested)
                                  .value_or(PixelSize{static_cast<int>(requested),
                                                      roundToPixel(requested / kGoldenRatio)});
    const PixelSize size = width >= minimum.width ? PixelSize{width, height} : minimum;

    const PixelRect& work = monitor->workArea;
    const int x = std::max(work.x + (work.width - size.width) / 2, work.x);
    const int y = std::max(work.y + (work.height - size.height) / 2, work.y);
    return PixelRect{x, y, size.width, size.height};
}

PixelSize computeMinTrackSize(const std::optional<PixelRect>& workArea, double scale) {
    const int requested = roundToPixel(scale * kBaseMinWidth);
    return computeMinWindowSize(workArea, requested)
        .value_or(PixelSize{requested, roundToPixel(scale * kFallbackMinHeight)});
}

WindowEdges applySizingRule(SizingEdge edge, WindowEdges proposed) {
    const int width = proposed.right - proposed.left;
    switch (edge) {
    case SizingEdge::Top:
    case SizingEdge::Bottom:
        proposed.right =
            proposed.left + roundToPixel((proposed.bottom - proposed.top) * kGoldenRatio);
        break;
    case SizingEdge::TopLeft:
    case SizingEdge::TopRight:
        proposed.top = proposed.bottom - roundToPixel(width / kGoldenRatio);
        break;
    case SizingEdge::Left:
    case SizingEdge::Right:
    case SizingEdge::BottomLeft:
    case SizingEdge::BottomRight:
        proposed.bottom = proposed.top + roundToPixel(width / kGoldenRatio);
        break;
    }
    return proposed;
}

} // namespace corvalin::host
