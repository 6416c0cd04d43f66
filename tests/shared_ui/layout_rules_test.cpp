/*
 * Checks the layout arithmetic as plain functions of width, with no widgets. Probes sit on either
 * side of each breakpoint, which belongs to the wider layout. The expected numbers are worked out
 * from gaps, margins and shares.
 */
#include "shell/layout_rules.h"

#include <gtest/gtest.h>

namespace corvalin::shell {
namespace {

TEST(LayoutRules, GridColumnsAroundTheBreakpoints) {
    const std::vector<std::pair<double, int>> cases{{459, 1}, {460, 2},  {739, 2},
                                                    {740, 3}, {1600, 3}, {0, 1}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(gridColumns(width), columns) << width;
}

TEST(LayoutRules, GridRowsHaveEqualHeightsAndEmptyCellsKeepTheirShare) {
    const auto boxes = gridCells(800, {100, 140, 90, 60, 80});
    ASSERT_EQ(boxes.size(), 5u);
    // Three columns have two gaps of 18, so each cell is 764 / 3 wide. The rows are 140 and 80
    // high, which puts the second at 140 + 18 = 158 and makes the total 238.
    const double cell = (800 - 2 * 18) / 3.0;
    for (const auto& box : boxes)
        EXPECT_DOUBLE_EQ(box.width, cell);
    EXPECT_DOUBLE_EQ(boxes[0].height, 140);
    EXPECT_DOUBLE_EQ(boxes[2].height, 140);
    EXPECT_DOUBLE_EQ(boxes[3].y, 158);
    EXPECT_DOUBLE_EQ(boxes[4].x, cell + 18) << "the last row's cells stay in their columns";
    EXPECT_DOUBLE_EQ(boxes[4].height, 80);
    EXPECT_DOUBLE_EQ(gridHeight(800, {100, 140, 90, 60, 80}), 238);
    EXPECT_DOUBLE_EQ(gridHeight(459, {10, 10, 10, 10, 10}), 5 * 10 + 4 * 18) << "five rows";
    EXPECT_DOUBLE_EQ(gridHeight(800, {}), 0);
}

TEST(LayoutRules, TwoPaneAtItsBreakpoint) {
    EXPECT_FALSE(twoPaneSideBySide(779, 780));
    EXPECT_TRUE(twoPaneSideBySide(780, 780));
    // The gap of 20 comes off first, leaving 1100 to split 6 to 5: 600 and 500.
    const auto [first, second] = twoPaneWidths(1120, 6, 5);
    EXPECT_DOUBLE_EQ(first, 1100.0 * 6 / 11);
    EXPECT_DOUBLE_EQ(second, 1100.0 * 5 / 11);
}

TEST(LayoutRules, RefreshablePagePaddingAndContentWidth) {
    EXPECT_EQ(refreshablePageInsets(759).left, 16);
    EXPECT_EQ(refreshablePageInsets(760).right, 28);
    // Margins of 28 leave 1544, the width is capped at 1180, and half of the remaining 364 is
    // added to the left margin: 210. At 400 the margins are 16, leaving 368.
    const auto [width, left] = refreshableContentSpan(1600);
    EXPECT_DOUBLE_EQ(width, 1180);
    EXPECT_DOUBLE_EQ(left, 28 + (1600 - 56 - 1180) / 2.0);
    EXPECT_DOUBLE_EQ(refreshableContentSpan(400).first, 368);
}

} // namespace
} // namespace corvalin::shell
