/*
 * Measures and places the shared parts of the main pages. Each layout works in two passes over the
 * same arithmetic: heightForWidth tells Qt what height a width needs, and setGeometry then places
 * the items by the same rules, so a change to one pass must reach the other or content is cut off
 * or leaves gaps. Breakpoints, spans and cells come from the layout rules as doubles and become
 * whole pixels through px. The widgets that paint themselves read the theme's colours anew at each
 * paint.
 */
#include "shell/ui/page_layouts.h"

#include "shell/layout_rules.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/brand_logo.h"
#include "shell/ui/mirrored_scroll_bar.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <utility>

namespace corvalin::shell {

namespace {
// Rounds to the nearest pixel, halves away from zero: 234.67 gives 235 and 10.5 gives 11, where a
// plain cast would give 234 and 10.
int px(double value) {
    return static_cast<int>(std::lround(value));
}
} // namespace

// SpacedColumn

SpacedColumn::SpacedColumn(double gap, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(gap));
}

// The delegated constructor runs first, so the column layout exists by the time addChild asks for
// it.
SpacedColumn::SpacedColumn(const std::vector<QWidget*>& children, double gap, QWidget* parent)
    : SpacedColumn(gap, parent) {
    for (QWidget* child : children)
        addChild(child);
}

// Adding to the layout also makes this column the child's parent, so the column deletes it.
void SpacedColumn::addChild(QWidget* child) {
    layout()->addWidget(child);
}

// ItemListLayout

ItemListLayout::~ItemListLayout() {
    // QLayout leaves its items to the subclass. Deleting a widget's item does not delete the
    // widget, which belongs to its parent widget.
    for (QLayoutItem* item : items_)
        delete item;
}

// Reached through addWidget, which wraps the widget in an item; the list owns that item from here
// on.
void ItemListLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

// Qt walks a layout by raising the index until it gets null, so an index past the end must give
// null.
QLayoutItem* ItemListLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller becomes the item's owner. Later items move down by one: after takeAt(1) on three
// items, the old item 2 is at index 1.
QLayoutItem* ItemListLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int ItemListLayout::count() const {
    return static_cast<int>(items_.size());
}

// TwoPaneLayout

TwoPaneLayout::TwoPaneLayout(QWidget* first, QWidget* second, int firstFlex, int secondFlex,
                             double breakpoint, QWidget* parent)
    : ItemListLayout(parent), firstFlex_(firstFlex), secondFlex_(secondFlex),
      breakpoint_(breakpoint) {
    setContentsMargins(0, 0, 0, 0);
    // The order matters: place takes items_[0] as the first pane and items_[1] as the second.
    addWidget(first);
    addWidget(second);
}

QSize TwoPaneLayout::sizeHint() const {
    const int width = px(breakpoint_);
    return {width, heightForWidth(width)};
}

// With apply false, place writes no member and moves no item, which is why the const_cast is
// allowable here. The rectangle's height of 0 is not read.
int TwoPaneLayout::heightForWidth(int width) const {
    return const_cast<TwoPaneLayout*>(this)->place(QRect(0, 0, width, 0), false);
}

void TwoPaneLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

// Returns the height both panes need in the rectangle's width and, if apply is set, moves them
// there. With fewer than two items it returns 0 and moves nothing.
int TwoPaneLayout::place(const QRect& rect, bool apply) {
    if (items_.size() < 2)
        return 0;
    const auto height = [](QLayoutItem* item, int w) {
        return item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
    };
    const bool side = twoPaneSideBySide(rect.width(), breakpoint_);
    // Qt may measure at widths that are never used, so only a real placement updates what
    // sideBySide() reports.
    if (apply)
        sideBySide_ = side;
    if (side) {
        const auto [first, second] = twoPaneWidths(rect.width(), firstFlex_, secondFlex_);
        const int firstWidth = px(first);
        // The second pane starts from the unrounded first width and takes all that remains, so
        // rounding cannot leave a strip at the edge. If first is 300.6 in a width of 800, with the
        // gap of 20, the first pane is 301 wide, the second starts at 321 and is 479 wide, ending
        // at 800.
        const int secondLeft = px(first + two_pane_rules::kSideGap);
        const int secondWidth = rect.width() - secondLeft;
        const int h1 = height(items_[0], firstWidth);
        const int h2 = height(items_[1], secondWidth);
        if (apply) {
            items_[0]->setGeometry(QRect(rect.x(), rect.y(), firstWidth, h1));
            items_[1]->setGeometry(QRect(rect.x() + secondLeft, rect.y(), secondWidth, h2));
        }
        return std::max(h1, h2);
    }
    const int h1 = height(items_[0], rect.width());
    const int h2 = height(items_[1], rect.width());
    const int gap = px(two_pane_rules::kStackGap);
    if (apply) {
        items_[0]->setGeometry(QRect(rect.x(), rect.y(), rect.width(), h1));
        items_[1]->setGeometry(QRect(rect.x(), rect.y() + h1 + gap, rect.width(), h2));
    }
    // Stacked panes of 100 and 50 need 166, the gap of 16 included.
    return h1 + gap + h2;
}

// ResponsiveGridLayout

ResponsiveGridLayout::ResponsiveGridLayout(QWidget* parent) : ItemListLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

// One height per item, in the order of items_, since gridCells returns its boxes to be matched by
// index.
std::vector<double> ResponsiveGridLayout::heightsAt(double cellWidth) const {
    std::vector<double> heights;
    for (QLayoutItem* item : items_)
        heights.push_back(item->hasHeightForWidth() ? item->heightForWidth(px(cellWidth))
                                                    : item->sizeHint().height());
    return heights;
}

QSize ResponsiveGridLayout::sizeHint() const {
    return {740, heightForWidth(740)};
}

int ResponsiveGridLayout::heightForWidth(int width) const {
    const int columns = gridColumns(width);
    // At 740 wide there are three columns with two gaps of 18: (740 - 36) / 3 = 234.67, so the
    // items are asked for their height at 235.
    const double cell = std::max(0.0, (width - grid_rules::kGap * (columns - 1)) / columns);
    return px(gridHeight(width, heightsAt(cell)));
}

void ResponsiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The column count and cell width repeat the formula of heightForWidth. Only this pass stores
    // the count, so columns() tells what was last placed, not what was last measured.
    columns_ = gridColumns(rect.width());
    const double cell =
        std::max(0.0, (rect.width() - grid_rules::kGap * (columns_ - 1)) / columns_);
    const auto boxes = gridCells(rect.width(), heightsAt(cell));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& box = boxes[i];
        // A cell that cannot grow to the row's height stays at the row's top.
        const int height = std::min(px(box.height), items_[i]->maximumSize().height());
        items_[i]->setGeometry(
            QRect(rect.x() + px(box.x), rect.y() + px(box.y), px(box.width), height));
    }
}

// LogoHeader

LogoHeader::LogoHeader(const QString& title, const std::vector<QWidget*>& trailing, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("logo-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    auto* logo = new BrandLogo(34, this, 12);
    logo->setObjectName(QStringLiteral("logo-header-logo"));
    row->addWidget(logo, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    // Added even without a title: its stretch of 1 takes the spare width and keeps the trailing
    // views at the far edge.
    auto* middle = new QWidget(this);
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, middle);
        // A title holding markup such as <b> is shown as typed.
        label->setTextFormat(Qt::PlainText);
        // paintEvent finds the label by this name, so the two must change together.
        label->setObjectName(QStringLiteral("logo-header-title"));
        label->setFont(sizedFont(this, 23, 700));
        column->addWidget(label);
    }
    row->addWidget(middle, 1, Qt::AlignVCenter);
    for (QWidget* view : trailing)
        row->addWidget(view, 0, Qt::AlignVCenter);
    followTheme(this);
}

void LogoHeader::paintEvent(QPaintEvent*) {
    const auto& colors = themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path; the inset of half a pixel makes the border cover whole
    // pixels and stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = roundedPath(box, CornerRadii{8, 32, 8, 32});
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, withOpacity(colors.primaryContainer, 0.64));
    fill.setColorAt(1, colors.surface);
    p.fillPath(shape, fill);
    p.setPen(QPen(colors.divider, 1));
    p.drawPath(shape);
    // The label draws its text from its own palette, so the theme's colour is handed over here.
    // There is no label when the title was empty.
    if (auto* title = findChild<QLabel*>(QStringLiteral("logo-header-title"))) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, colors.onSurface);
        title->setPalette(palette);
    }
}

// RefreshablePageFrame

namespace {
// Places the frame's one content widget: centred, at most 1180 wide, padded by the frame's
// rules. A short page can still be pulled: the pull reads the pointer, not the scroll range.
class FrameContentLayout : public QLayout {
public:
    FrameContentLayout(QWidget* content, QScrollArea* area, QWidget* parent)
        : QLayout(parent), area_(area) {
        setContentsMargins(0, 0, 0, 0);
        addWidget(content);
    }
    ~FrameContentLayout() override { delete item_; }

    // There is room for one item: a second one replaces the first, whose widget is not deleted
    // with it.
    void addItem(QLayoutItem* item) override {
        delete item_;
        item_ = item;
    }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
    QLayoutItem* takeAt(int index) override {
        if (index != 0)
            return nullptr;
        // The slot is emptied as the item is handed over, so the destructor cannot delete it a
        // second time.
        return std::exchange(item_, nullptr);
    }
    int count() const override { return item_ != nullptr ? 1 : 0; }
    QSize sizeHint() const override { return {0, heightForWidth(area_->viewport()->width())}; }
    // The full height as the minimum makes a long page scroll instead of being squeezed; the width
    // of 0 lets it narrow with the viewport.
    QSize minimumSize() const override { return {0, heightForWidth(area_->viewport()->width())}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Until the scroll area has been given its size, its viewport's width is a stand-in:
        // laying the whole page out for it (the scroll area asks as soon as the content is
        // set) costs a text layout of every label for nothing.
        if (!area_->testAttribute(Qt::WA_Resized))
            return 0;
        const auto insets = refreshablePageInsets(width);
        const int content = contentHeight(px(refreshableContentSpan(width).first));
        // Content 500 high gives 540, with 16 above and 24 below.
        return px(insets.top) + content + px(insets.bottom);
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (item_ == nullptr)
            return;
        const auto insets = refreshablePageInsets(rect.width());
        const auto [width, left] = refreshableContentSpan(rect.width());
        // The content gets its own height, not the rectangle's, so a short page is not stretched
        // to fill the viewport.
        item_->setGeometry(QRect(rect.x() + px(left), rect.y() + px(insets.top), px(width),
                                 contentHeight(px(width))));
    }

private:
    int contentHeight(int width) const {
        if (item_ == nullptr)
            return 0;
        return std::max(0, item_->hasHeightForWidth() ? item_->heightForWidth(width)
                                                      : item_->sizeHint().height());
    }

    QScrollArea* area_;
    QLayoutItem* item_ = nullptr;
};
} // namespace

RefreshablePageFrame::RefreshablePageFrame(QWidget* content,
                                           std::function<QCoro::Task<>()> onRefresh,
                                           QWidget* parent)
    : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("refreshable-page-frame"));
    // Created without a parent because PullToRefresh makes itself the parent below.
    scrollArea_ = new QScrollArea();
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before PullToRefresh is built: that connects to the current scroll bar, and
    // replacing the bar later would delete it along with the connection.
    scrollArea_->setVerticalScrollBar(new MirroredScrollBar()); // right to left: a mirror image
    scrollArea_->viewport()->setAutoFillBackground(false);
    holder_ = new QWidget();
    // The layout installs itself on holder_ and takes content_ in. Qt wants a widget's layout in
    // place before setWidget.
    new FrameContentLayout(content_, scrollArea_, holder_);
    scrollArea_->setWidget(holder_);
    holder_->setAutoFillBackground(false); // setWidget turns it on; the frame shows through
    pull_ = new PullToRefresh(scrollArea_, std::move(onRefresh), kLogoAsset,
                              PullToRefresh::Indicator::progressArc, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pull_);
    followTheme(this);
}

void RefreshablePageFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).colors().background);
}

} // namespace corvalin::shell
