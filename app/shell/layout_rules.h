#pragma once

// Placement rules of the shared page layouts, as plain functions of the available width, so
// tests check the breakpoints without a window.

#include <vector>

namespace corvalin::shell {

// The responsive grid: 3 columns from 740 logical pixels, 2 from 460, else 1; gaps of 18
// between cells and between rows.
namespace grid_rules {
inline constexpr double kGap = 18;
} // namespace grid_rules
int gridColumns(double width);

struct CellBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The boxes of `heights.size()` children at `width`: rows of equal-width cells, each cell as
// tall as the tallest in its row. Empty trailing cells keep their share of the width.
std::vector<CellBox> gridCells(double width, const std::vector<double>& heights);
double gridHeight(double width, const std::vector<double>& heights);

// The two-pane layout: side by side (gap 20, widths by flex) at or above the breakpoint,
// else stacked (gap 16).
namespace two_pane_rules {
inline constexpr double kSideGap = 20;
inline constexpr double kStackGap = 16;
} // namespace two_pane_rules
bool twoPaneSideBySide(double width, double breakpoint);
// The widths of the two panes side by side.
std::pair<double, double> twoPaneWidths(double width, int firstFlex, int secondFlex);

// The refreshable page frame's padding and content width.
struct PageFrameInsets {
    double left = 0;
    double right = 0;
    double top = 16;
    double bottom = 24;
};
namespace page_frame_rules {
inline constexpr double kWideFrom = 760;
inline constexpr double kMaxContentWidth = 1180;
} // namespace page_frame_rules
PageFrameInsets refreshablePageInsets(double width);
// The content's width and its left edge, centred within the padded width.
std::pair<double, double> refreshableContentSpan(double width);

} // namespace corvalin::shell
