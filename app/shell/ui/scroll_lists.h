#pragma once

// Vertically scrolling lists: `ScrollColumn` builds all its children at once, `LazyList`
// builds only the rows in view (and a few around), so a list of thousands stays cheap.

#include <QAbstractScrollArea>
#include <QMargins>
#include <QScrollArea>

#include <functional>
#include <map>
#include <vector>

namespace corvalin::shell {

class ScrollColumn : public QScrollArea {
public:
    ScrollColumn(const std::vector<QWidget*>& children, QMargins padding = {},
                 QWidget* parent = nullptr);
};

class LazyList : public QAbstractScrollArea {
public:
    using ItemBuilder = std::function<QWidget*(int index, QWidget* parent)>;

    LazyList(ItemBuilder builder, int itemCount, QMargins padding = {}, QWidget* parent = nullptr);

    void setItemCount(int count);
    int itemCount() const { return count_; }
    // The rows built right now (in view plus a small margin).
    int builtItems() const { return static_cast<int>(built_.size()); }
    QWidget* builtItem(int index) const;
    // The top of a row in content coordinates.
    int itemTop(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    void relayout();
    void updateScrollRange();
    int heightOf(int index) const;

    ItemBuilder builder_;
    int count_;
    QMargins padding_;
    int estimate_ = 48;        // the height of rows not yet measured
    std::vector<int> heights_; // measured height, or -1
    std::vector<int> tops_;    // prefix sums of heights (count + 1 entries)
    bool topsDirty_ = true;
    std::map<int, QWidget*> built_;
};

} // namespace corvalin::shell
