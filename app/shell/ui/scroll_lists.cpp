/*
 * Builds vertically scrolling content in two ways: one class stacks ready-made children in a
 * column, the other makes row widgets on demand and places them by hand. In the second, a resize,
 * a scroll, a layout request and a new row count all lead to relayout(), which builds and measures
 * the rows near the view, deletes the others and positions the rest. Row positions are prefix sums
 * of heights, with an estimate standing in for unmeasured rows.
 */
#include "shell/ui/scroll_lists.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace corvalin::shell {

ScrollColumn::ScrollColumn(const std::vector<QWidget*>& children, QMargins padding, QWidget* parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("scroll-column"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget();
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    for (QWidget* child : children)
        column->addWidget(child);
    // The stretch takes the spare height, so a column shorter than the view keeps its children
    // packed at the top.
    column->addStretch(1);
    setWidget(holder);
    holder->setAutoFillBackground(false); // setWidget turns it on; the page shows through
}

// count_ is declared before heights_, so the clamped count is ready when heights_ is sized; a
// negative count would otherwise turn into a huge size. No row is built until relayout() first
// runs.
LazyList::LazyList(ItemBuilder builder, int itemCount, QMargins padding, QWidget* parent)
    : QAbstractScrollArea(parent), builder_(std::move(builder)), count_(std::max(0, itemCount)),
      padding_(padding), heights_(static_cast<std::size_t>(count_), -1) {
    setObjectName(QStringLiteral("lazy-list"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void LazyList::setItemCount(int count) {
    for (auto& [index, widget] : built_)
        delete widget;
    built_.clear();
    count_ = std::max(0, count);
    heights_.assign(static_cast<std::size_t>(count_), -1);
    topsDirty_ = true;
    relayout();
}

QWidget* LazyList::builtItem(int index) const {
    const auto found = built_.find(index);
    return found != built_.end() ? found->second : nullptr;
}

int LazyList::heightOf(int index) const {
    const int measured = heights_[static_cast<std::size_t>(index)];
    return measured >= 0 ? measured : estimate_;
}

int LazyList::itemTop(int index) const {
    if (topsDirty_) {
        // With top padding 10 and three rows of 48 the entries become 10, 58, 106 and 154, the
        // last one being the end of the final row. Code that changes a height or the estimate must
        // set topsDirty_, or stale tops are returned.
        auto& tops = const_cast<std::vector<int>&>(tops_);
        tops.assign(static_cast<std::size_t>(count_) + 1, 0);
        tops[0] = padding_.top();
        for (int i = 0; i < count_; ++i)
            tops[static_cast<std::size_t>(i) + 1] = tops[static_cast<std::size_t>(i)] + heightOf(i);
        const_cast<bool&>(topsDirty_) = false;
    }
    return tops_[static_cast<std::size_t>(std::clamp(index, 0, count_))];
}

void LazyList::updateScrollRange() {
    const int total = itemTop(count_) + padding_.bottom();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void LazyList::relayout() {
    const int width = viewport()->width() - padding_.left() - padding_.right();
    const int viewTop = verticalScrollBar()->value();
    const int viewBottom = viewTop + viewport()->height();
    const int margin = viewport()->height() / 2; // rows built ahead in both directions
    // The first row in view, by binary search over the row tops.
    itemTop(0);
    // Finds the first top beyond the target, then steps back to the row that covers it: with tops
    // 0, 48, 96, 144 and target 70 the search stops at 96, so `first` is 1. The itemTop(0) call
    // has to come before, as it brings tops_ up to date.
    const auto firstIt = std::upper_bound(tops_.begin(), tops_.end() - 1, viewTop - margin);
    int first = std::max(0, static_cast<int>(firstIt - tops_.begin()) - 1);
    // Build and measure the rows in view; a measured height may move the rows below it.
    bool measuredNew = false;
    int last = first;
    for (int i = first; i < count_ && itemTop(i) < viewBottom + margin; ++i) {
        QWidget* item = builtItem(i);
        if (item == nullptr) {
            item = builder_(i, viewport());
            if (item == nullptr)
                continue;
            item->setParent(viewport());
            built_[i] = item;
        }
        const int h =
            item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (heights_[static_cast<std::size_t>(i)] != h) {
            if (heights_[static_cast<std::size_t>(i)] < 0 && estimate_ == 48 && i == 0)
                estimate_ = std::max(1, h); // the first measured row sets the estimate
            heights_[static_cast<std::size_t>(i)] = h;
            topsDirty_ = true;
            measuredNew = true;
        }
        last = i;
    }
    // Drop rows far from the view.
    for (auto it = built_.begin(); it != built_.end();) {
        // The widget goes but its entry in heights_ stays, so the rows below do not shift.
        // Scrolling back calls builder_ again, and state held only in the old widget is lost.
        if (it->first < first || it->first > last) {
            delete it->second;
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [index, item] : built_) {
        item->setGeometry(padding_.left(), itemTop(index) - viewTop, width, heightOf(index));
        item->show();
    }
    // Setting the range can clamp the scroll value and so enter relayout() again through
    // scrollContentsBy(). That pass may change built_, so this stays after the loops over it.
    updateScrollRange();
    if (measuredNew && verticalScrollBar()->value() != viewTop)
        relayout();
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Widths changed: every row's height may change.
    std::fill(heights_.begin(), heights_.end(), -1);
    topsDirty_ = true;
    relayout();
}

void LazyList::scrollContentsBy(int, int) {
    relayout();
}

bool LazyList::viewportEvent(QEvent* event) {
    // A row whose size hint changes makes Qt post a LayoutRequest to its parent, the viewport, so
    // the built rows are measured again here.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace corvalin::shell
