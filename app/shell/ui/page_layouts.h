#pragma once

// Layout building blocks the main pages share: a column with fixed gaps, the two-pane layout,
// the responsive grid, the logo header card and the refreshable page frame. They only place
// and size; the pages put their own content in.

#include <QLayout>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <vector>

class QScrollArea;

namespace corvalin::shell {

class PullToRefresh;

// Children top to bottom, stretched to the full width, `gap` logical pixels between two
// neighbours.
class SpacedColumn : public QWidget {
public:
    explicit SpacedColumn(double gap, QWidget* parent = nullptr);
    SpacedColumn(const std::vector<QWidget*>& children, double gap, QWidget* parent = nullptr);
    void addChild(QWidget* child);
};

// A layout that keeps its items in a list; the subclasses decide the placement.
class ItemListLayout : public QLayout {
public:
    using QLayout::QLayout;
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize minimumSize() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }

protected:
    std::vector<QLayoutItem*> items_;
};

// Two panes side by side (widths by flex, a gap of 20, top-aligned) when the width is at least
// the breakpoint, else stacked with a gap of 16.
class TwoPaneLayout : public ItemListLayout {
public:
    TwoPaneLayout(QWidget* first, QWidget* second, int firstFlex, int secondFlex, double breakpoint,
                  QWidget* parent = nullptr);

    bool sideBySide() const { return sideBySide_; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply);

    int firstFlex_;
    int secondFlex_;
    double breakpoint_;
    bool sideBySide_ = false;
};

// One to three columns by width (3 from 740, 2 from 460); cells of a row share the width and
// take the height of the tallest; gaps of 18; empty trailing cells keep their share.
class ResponsiveGridLayout : public ItemListLayout {
public:
    explicit ResponsiveGridLayout(QWidget* parent = nullptr);

    int columns() const { return columns_; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<double> heightsAt(double cellWidth) const;

    int columns_ = 1;
};

// The header card at the top of the main pages: the logo, the title (left out when empty) and
// trailing views.
class LogoHeader : public QWidget {
public:
    LogoHeader(const QString& title, const std::vector<QWidget*>& trailing,
               QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The frame of the shell's main pages: the page background, a scrolling area with a refresh
// indicator that a short page can still be pulled down by, the content centred and at most
// 1180 wide, padded 28 at the sides from a width of 760 (else 16), 16 above and 24 below.
class RefreshablePageFrame : public QWidget {
public:
    RefreshablePageFrame(QWidget* content, std::function<QCoro::Task<>()> onRefresh,
                         QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scrollArea_; }
    PullToRefresh* pullToRefresh() const { return pull_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* scrollArea_ = nullptr;
    PullToRefresh* pull_ = nullptr;
    QWidget* holder_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace corvalin::shell
