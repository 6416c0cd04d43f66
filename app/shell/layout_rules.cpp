#include "shell/layout_rules.h"

#include <algorithm>

namespace corvalin::shell {

int gridColumns(double width) {
    if (width >= 740)
        return 3;
    if (width >= 460)
        return 2;
    return 1;
}

std::vector<CellBox> gridCells(double width, const std::vector<double>& heights) {
    const int columns = gridColumns(width);
    const double cellWidth = std::max(0.0, (width - grid_rules::kGap * (columns - 1)) / columns);
    std::vector<CellBox> boxes(heights.size());
    double y = 0;
    for (std::size_t rowStart = 0; rowStart < heights.size(); rowStart += columns) {
        const std::size_t rowEnd = std::min(heights.size(), rowStart + columns);
        const double rowHeight = *std::max_element(heights.begin() + static_cast<long>(rowStart),
                                                   heights.begin() + static_cast<long>(rowEnd));
        for (std::size_t i = rowStart; i < rowEnd; ++i) {
            const auto column = static_cast<double>(i - rowStart);
            boxes[i] = CellBox{column * (cellWidth + grid_rules::kGap), y, cellWidth, rowHeight};
        }
        y += rowHeight + grid_rules::kGap;
    }
    return boxes;
}

double gridHeight(double width, const std::vector<double>& heights) {
    const auto boxes = gridCells(width, heights);
    if (boxes.empty())
        return 0;
    return boxes.back().y + boxes.back().height;
}

bool twoPaneSideBySide(double width, double breakpoint) {
    return width >= breakpoint;
}

std::pair<double, double> twoPaneWidths(double width, int firstFlex, int secondFlex) {
    const double free = std::max(0.0, width - two_pane_rules::kSideGap);
    const int total = std::max(1, firstFlex + secondFlex);
    const double first = free * firstFlex / total;
    return {first, free - first};
}

PageFrameInsets refreshablePageInsets(double width) {
    PageFrameInsets insets;
    const double side = width >= page_frame_rules::kWideFrom ? 28 : 16;
    insets.left = side;
    insets.right = side;
    return insets;
}

std::pair<double, double> refreshableContentSpan(double width) {
    const auto insets = refreshablePageInsets(width);
    const double available = std::max(0.0, width - insets.left - insets.right);
    const double content = std::min(available, page_frame_rules::kMaxContentWidth);
    return {content, insets.left + (available - content) / 2};
}

} // namespace corvalin::shell
