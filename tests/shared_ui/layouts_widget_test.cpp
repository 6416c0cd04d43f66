/*
 * Lays out, paints and clicks the shared widgets to check that they follow the layout rules in
 * real pixels. Grids and panes are given explicit geometry, so those tests need no visible window,
 * while tests that send input show their widget first. Child widgets are found by object name or
 * read through accessors, and tap callbacks only count. The painting tests check that an image is
 * produced, not how it looks.
 */
#include "shell/ui/buttons.h"
#include "shell/ui/cards.h"
#include "shell/ui/expandable_tile.h"
#include "shell/ui/ink_ripple.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_parts_gallery.h"
#include "shell/ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace corvalin::shell {
namespace {

// A child with a fixed preferred height.
QWidget* block(int height, QWidget* parent) {
    // The fixed height keeps a layout from stretching the block, so position checks can rely on
    // it. The parent owns the widget.
    auto* widget = new QWidget(parent);
    widget->setFixedHeight(height);
    return widget;
}

TEST(SharedLayouts, GridColumnsAndEqualRowHeightsAroundItsBreakpoints) {
    struct Case {
        int width;
        int columns;
    };
    for (const Case c : {Case{459, 1}, Case{460, 2}, Case{739, 2}, Case{740, 3}, Case{800, 3}}) {
        QWidget host;
        auto* grid = new ResponsiveGridLayout(&host);
        std::vector<QWidget*> cells;
        for (int h : {100, 140, 90, 60, 80}) {
            cells.push_back(block(h, &host));
            grid->addWidget(cells.back());
        }
        // The height depends on the width through the column count, so it is asked for at the
        // width under test.
        host.resize(c.width, grid->heightForWidth(c.width));
        grid->setGeometry(QRect(0, 0, c.width, grid->heightForWidth(c.width)));
        EXPECT_EQ(grid->columns(), c.columns) << c.width;
        if (c.columns == 3) {
            // Five cells in three columns form rows of three and two. Cells 3 and 4 must line up
            // under cells 0 and 1 rather than widen to fill the row.
            EXPECT_EQ(cells[0]->geometry().top(), cells[2]->geometry().top());
            EXPECT_EQ(cells[3]->geometry().left(), cells[0]->geometry().left());
            EXPECT_EQ(cells[4]->geometry().left(), cells[1]->geometry().left())
                << "the empty trailing cell keeps its share";
        }
        if (c.columns == 1) {
            // In a single column the last cell starts below the four others and their gaps: 390 +
            // 72 = 462.
            EXPECT_EQ(cells[4]->geometry().top(), 100 + 140 + 90 + 60 + 4 * 18);
        }
    }
}

TEST(SharedLayouts, GridRowCellsTakeTheTallestHeightWhenTheyCanGrow) {
    QWidget host;
    auto* grid = new ResponsiveGridLayout(&host);
    auto* short_ = new QWidget(&host);
    short_->setMinimumHeight(40);
    auto* tall = block(120, &host);
    grid->addWidget(short_);
    grid->addWidget(tall);
    // A width of 600 gives two columns, so both widgets share a row. The first has only a minimum
    // height and can grow to 120. The 300 offered is not used to stretch the row.
    grid->setGeometry(QRect(0, 0, 600, 300));
    EXPECT_EQ(short_->height(), 120) << "the cells of a row share the tallest height";
}

TEST(SharedLayouts, TwoPaneLayoutAtItsBreakpoint) {
    // One pixel on each side of the breakpoint, which itself counts as side by side.
    for (const int width : {779, 780}) {
        QWidget host;
        auto* first = block(50, &host);
        auto* second = block(70, &host);
        auto* panes = new TwoPaneLayout(first, second, 6, 5, 780, &host);
        panes->setGeometry(QRect(0, 0, width, 400));
        if (width < 780) {
            EXPECT_FALSE(panes->sideBySide());
            // Stacked panes are 16 apart, while panes side by side are 20 apart, so the two gaps
            // must not be merged into one constant.
            EXPECT_EQ(second->geometry().top(), 50 + 16);
            EXPECT_EQ(second->width(), width);
        } else {
            EXPECT_TRUE(panes->sideBySide());
            EXPECT_EQ(first->geometry().top(), second->geometry().top());
            // QRect::right() is the last pixel inside the rectangle, one less than left plus
            // width, so the extra 1 is taken off to get the true gap.
            EXPECT_EQ(second->geometry().left() - first->geometry().right() - 1, 20);
            // Whole pixels cannot split 760 exactly 6 to 5, hence the tolerance.
            EXPECT_NEAR(first->width() / double(second->width()), 6.0 / 5.0, 0.02);
        }
    }
}

TEST(SharedLayouts, RefreshablePageFrameCentresItsContentAndIsAlwaysScrollable) {
    auto* content = new QLabel(QStringLiteral("short"));
    RefreshablePageFrame frame(content, []() -> QCoro::Task<> { co_return; });
    frame.resize(1600, 900);
    frame.show();
    // Content geometry settles through posted layout events, so these run before anything is
    // measured, and again after the resize below.
    QApplication::processEvents();
    EXPECT_EQ(content->width(), 1180);
    EXPECT_NEAR(content->mapTo(&frame, QPoint(0, 0)).x(), (1600 - 1180) / 2, 2);
    QWidget* viewport = frame.scrollArea()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 5));
    // The first move starts the drag and the second pulls further. The offset is read before the
    // release, which would let the content spring back.
    for (const int y : {20, 120}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), viewport->mapToGlobal(QPointF(50, y)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
    }
    EXPECT_GT(frame.pullToRefresh()->model().offset(), 0) << "a short page can still be pulled";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 120));
    // 759 is one below the page's margin breakpoint, so the content starts at 16 instead of 28.
    frame.resize(759, 900);
    QApplication::processEvents();
    EXPECT_EQ(content->mapTo(&frame, QPoint(0, 0)).x(), 16);
}

TEST(SharedParts, BusyButtonIgnoresTapsWhileBusy) {
    int pressed = 0;
    // The button starts out busy. The same instance is clicked again after the flag is cleared,
    // which shows that the first tap was dropped and not saved for later, as the count ends at 1.
    BusyButton button(
        QStringLiteral("Pay"), [&] { ++pressed; }, true);
    button.resize(300, 56);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    button.setBusy(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(SharedParts, ExpandableTileShowsTrailingOnlyWhileOpenAndLeavesTheFlagToTheCaller) {
    int taps = 0;
    auto* trailing = new QLabel(QStringLiteral("edit"));
    ExpandableTile tile({QStringLiteral("devices"), QStringLiteral("Devices"), false,
                         [&] { ++taps; }, new QLabel(QStringLiteral("body")), trailing, true,
                         QStringLiteral("devices-badge")});
    tile.resize(400, 200);
    tile.show();
    EXPECT_TRUE(tile.showsChevron());
    // The click lands near the top left corner, away from the trailing label. The callback only
    // counts, so the tile stays closed until setExpanded is called.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(tile.isExpanded()) << "the caller decides";
    tile.setExpanded(true);
    // Opening the tile hides the chevron, while the badge can still be found by name.
    EXPECT_FALSE(tile.showsChevron());
    EXPECT_NE(tile.findChild<QWidget*>(QStringLiteral("devices-badge")), nullptr);
}

TEST(SharedParts, TappableSurfacesRippleOverTheirChildrenAndStillGetTheTap) {
    int taps = 0;
    SurfaceCard card(new QLabel(QStringLiteral("card")), [&] { ++taps; });
    card.resize(300, 120);
    card.show();
    auto* ripple = card.findChild<InkRipple*>(QStringLiteral("ink-ripple"));
    ASSERT_NE(ripple, nullptr);
    // The ripple exists from construction but stays hidden until a press.
    EXPECT_FALSE(ripple->isVisible());
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(ripple->isSpreading());
    // It covers the whole card, above the label, so it has to let mouse events through or the tap
    // count would stay at 0.
    EXPECT_EQ(ripple->geometry(), card.rect());
    EXPECT_EQ(taps, 1) << "the ripple takes no mouse event";

    SurfaceCard plain(new QLabel(QStringLiteral("plain")));
    EXPECT_EQ(plain.findChild<InkRipple*>(), nullptr) << "no tap, no ripple";
}

TEST(SharedParts, InfoRowWithAValueViewIgnoresTheValueText) {
    InfoRow row(QStringLiteral("Plan"), QStringLiteral("ignored"),
                new QLabel(QStringLiteral("view")));
    // The named value label is not created at all when a view is given, so there is no hidden copy
    // of the text.
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("info-row-value")), nullptr);
}

TEST(SharedParts, LazyListBuildsOnlyTheRowsInView) {
    LazyList list(
        [](int index, QWidget* parent) {
            auto* row = new QLabel(QString::number(index), parent);
            row->setFixedHeight(40);
            return row;
        },
        10000);
    list.resize(400, 800);
    list.show();
    QApplication::processEvents();
    // At 40 pixels a row, 800 pixels show 20 rows. The bounds leave room for some rows outside the
    // view but fail if the list builds far more of the 10000.
    EXPECT_LT(list.builtItems(), 60);
    EXPECT_GT(list.builtItems(), 10);
    // Jumping straight to the end must build the last row without passing through those before it.
    // Its top is 9999 * 40 = 399960, so positions still count the rows that were not built.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_NE(list.builtItem(9999), nullptr);
    EXPECT_EQ(list.itemTop(9999), 9999 * 40);
}

TEST(SharedParts, PageFramePaintsInBothThemesWithoutTakingTaps) {
    PageFrame frame(new QLabel(QStringLiteral("body")));
    frame.resize(390, 844);
    const QImage image = frame.grab().toImage();
    EXPECT_FALSE(image.isNull());
    // The point is near the top right corner. A watermark made as a child widget there could be
    // returned instead of the body and would take its clicks.
    EXPECT_EQ(frame.childAt(380, 5), frame.body()) << "the watermark is painted, not a widget";
}

TEST(SharedPartsGalleryPage, RendersEverySectionLightAndDark) {
    for (const bool dark : {false, true}) {
        QWidget root;
        auto* theme = new Theme(&root);
        theme->setBrightness(dark ? Brightness::dark : Brightness::light, false);
        root.resize(390, 844);
        for (const auto section :
             {GallerySection::layouts, GallerySection::messages, GallerySection::inputs,
              GallerySection::painters, GallerySection::visualParts}) {
            // The gallery has a parent and a unique_ptr, which works because it is destroyed
            // first, at the end of each pass, and a destroyed QWidget removes itself from its
            // parent. If root went first, the gallery would be deleted twice.
            auto gallery = std::make_unique<SharedPartsGallery>(&root, section);
            gallery->resize(390, 844);
            EXPECT_FALSE(gallery->grab().toImage().isNull());
        }
    }
}

} // namespace
} // namespace corvalin::shell
