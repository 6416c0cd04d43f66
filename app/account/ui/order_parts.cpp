/*
 * Builds the pieces of an orders page: a summary card, filter tabs, a card for one order and the
 * content of a detail sheet. The functions turn what they are given into widgets once and keep no
 * state, so a changed filter or list is shown by building again. Totals come in as an OrderSummary
 * and single orders as raw JSON, with OrderContext supplying the texts, the products and the
 * current time; taps go out through callbacks. An order's status picks its icon and label and,
 * through one style lookup, its colours.
 */
#include "account/ui/order_parts.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/painted_list_card.h"
#include "account/ui/profile_ui_helpers.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace corvalin::account {

using shell::scaleLength;

namespace {

// A status without a style gets the theme's normal text colour, so callers have a colour to use
// for an unknown status too.
QColor statusColour(std::string_view status, const QWidget* place) {
    if (const OrderStatusStyle* style = orderStatusStyleFor(status))
        return QColor::fromRgba(style->primary);
    return shell::themeOf(place).colors().onSurface;
}

// The summary's card in the surface colour with a thin border.
class OutlinedPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = scaleLength(16);
        painter.setPen(QPen(shell::withOpacity(c.outline, 0.10), 1));
        painter.setBrush(c.surface);
        // Half of the border's width lies outside the path, so the rectangle is pulled in by 1 to
        // keep the line from being cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
};

// The tabs' rounded box, tinted with the primary colour.
class TabBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = shell::themeOf(this).colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shell::withOpacity(c.primary, 0.06));
        const double radius = scaleLength(12);
        // With no pen there is no border to cut, so the fill can use the whole rect.
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

QString orderStatusIconName(OrderStatusIcon icon) {
    // There is no default case, which lets a compiler warn about a new enum value that is not
    // handled. infoCircle shares the last return with anything that matches no case.
    switch (icon) {
    case OrderStatusIcon::checkCircle:
        return QStringLiteral("check_circle_outline");
    case OrderStatusIcon::clock:
        return QStringLiteral("schedule");
    case OrderStatusIcon::infoCircle:
        break;
    }
    return QStringLiteral("info_outline");
}

// --- summary -----------------------------------------------------------------------------------

QWidget* makeOrderSummaryCard(const OrderSummary& summary, const texts::AppLocalizations& t,
                              QWidget* parent) {
    const auto& theme = shell::themeOf(parent);
    const auto& c = theme.colors();
    auto* card = new OutlinedPanel(parent);
    card->setObjectName(QStringLiteral("orders-summary"));
    auto* row = new QHBoxLayout(card);
    const int pad = px(scaleLength(16));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(scaleLength(14)));
    row->addWidget(new TintedIconBox(QStringLiteral("shopping_bag"), 48, 24, c.primary,
                                     shell::withOpacity(c.primary, 0.10), false, card));
    // Adds one value with its caption to the row. It captures by reference and so must not outlive
    // this function. Both columns have stretch 1 and share the width left over by the icon and the
    // divider.
    auto figure = [&](const QString& value, QColor colour, const QString& caption,
                      const char* key) {
        // The column has no parent until addLayout hands it to row.
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* figureLabel = toneLabel(value, 20, 700, colour, card, key);
        // A long currency name (Arabic, for one) wraps rather than being cut.
        figureLabel->setWordWrap(true);
        column->addWidget(figureLabel);
        column->addWidget(toneLabel(caption, 12, 400, shell::withOpacity(c.onSurface, 0.6), card));
        row->addLayout(column, 1);
    };
    figure(QString::number(summary.count), c.primary, qs(t.totalOrders()), "orders-count");
    auto* rule = new QWidget(card);
    rule->setFixedWidth(1);
    // A plain QWidget does not fill its background by default, so the divider's colour would not
    // show without this.
    rule->setAutoFillBackground(true);
    QPalette fill = rule->palette();
    fill.setColor(QPalette::Window, shell::withOpacity(c.outline, 0.2));
    rule->setPalette(fill);
    row->addWidget(rule);
    figure(QString::fromStdString(shop::ProductHelper::formatPrice(summary.spentCents)),
           theme.shapes().account.spent, qs(t.totalSpent()), "orders-spent");
    return card;
}

// --- tabs --------------------------------------------------------------------------------------

OrderFilterTab::OrderFilterTab(const QString& label, std::size_t count, bool selected,
                               std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), badge_(count > 0 ? QString::number(count) : QString()),
      selected_(selected) {
    // A count of 0 has left badge_ empty, which sizeHint and paintEvent both take to mean that
    // there is no badge.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // selected_ is set by the constructor and a click does not change it, so the callback has to
    // lead to a new set of tabs. A checked state would be a second one that paintEvent does not
    // read.
    setCheckable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The clicked signal also covers activation by keyboard, which a mouse handler would miss.
    // onTap is run unchecked, so it must hold a function.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        platform::playHaptic(platform::HapticFeedback::lightImpact);
        onTap();
    });
}

QSize OrderFilterTab::sizeHint() const {
    // Measured at weight 600 whether or not the tab is selected, so the size hint stays the same
    // when the selection moves.
    const QFontMetrics label(shell::sizedFont(this, shell::scaleFontSize(13), 600));
    const QFontMetrics badge(shell::sizedFont(this, shell::scaleFontSize(11), 700));
    int width = label.horizontalAdvance(text()) + px(scaleLength(24));
    // The 16 stands for the gap of 6 and the 10 of padding that paintEvent puts around the number.
    // At scale 1 a label of 60 and a number of 8 give 60 + 24 + 8 + 16 = 108.
    if (!badge_.isEmpty())
        width += badge.horizontalAdvance(badge_) + px(scaleLength(16));
    return {width, px(scaleLength(38))};
}

void OrderFilterTab::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = scaleLength(10);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.primary);
        painter.drawRoundedRect(box, radius, radius);
    }
    const QFont labelFont = shell::sizedFont(this, shell::scaleFontSize(13), selected_ ? 600 : 500);
    const QFont badgeFont = shell::sizedFont(this, shell::scaleFontSize(11), 700);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF badgeMetrics(badgeFont);
    const double gap = scaleLength(6);
    const double badgeWidth =
        badge_.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge_) + scaleLength(10);
    // The badge keeps its full width and the label takes what is left. In a box 80 wide with a
    // badge of 18 that is 80 - 18 - 6 = 56, so a label that wants 70 is elided to 56.
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(text()),
                                       box.width() - badgeWidth - (badgeWidth > 0 ? gap : 0));
    const double total = labelWidth + (badgeWidth > 0 ? gap + badgeWidth : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Label, gap and badge are centred as one group. At scale 1 a tab 108 wide has a box of 104; a
    // label of 60 and a badge of 18 total 84, so x is 2 + 10 = 12.
    double x = box.left() + (box.width() - total) / 2;
    QRectF labelBox(x, box.top(), labelWidth, box.height());
    QRectF badgeBox(x + labelWidth + gap, box.center().y() - scaleLength(9), badgeWidth,
                    scaleLength(18));
    if (rtl) {
        badgeBox.moveLeft(x);
        labelBox.moveLeft(x + badgeWidth + gap);
    }
    painter.setFont(labelFont);
    painter.setPen(selected_ ? c.onPrimary : shell::withOpacity(c.onSurface, 0.7));
    painter.drawText(labelBox, Qt::AlignCenter,
                     labelMetrics.elidedText(text(), Qt::ElideRight, labelWidth));
    if (badge_.isEmpty())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected_ ? shell::withOpacity(c.onPrimary, 0.20)
                               : shell::withOpacity(c.primary, 0.10));
    painter.drawRoundedRect(badgeBox, scaleLength(8), scaleLength(8));
    painter.setFont(badgeFont);
    painter.setPen(selected_ ? c.onPrimary : c.primary);
    painter.drawText(badgeBox, Qt::AlignCenter, badge_);
}

QWidget* makeOrderFilterTabs(const OrderSummary& summary, std::size_t allCount,
                             const std::string& filter, const texts::AppLocalizations& t,
                             std::function<void(const std::string&)> onSelect, QWidget* parent) {
    auto* box = new TabBox(parent);
    box->setObjectName(QStringLiteral("orders-tabs"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // The loop pairs these entries with kOrderFilters by index, so both must keep the same order.
    // Moving an entry here alone would put one filter's label and count on another filter's value.
    const std::pair<QString, std::size_t> tabs[] = {
        {qs(t.all()), allCount},
        {qs(t.completed()), summary.completed},
        {qs(t.pending()), summary.pending},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string value(kOrderFilters[i]);
        // Each tab gets a copy of onSelect, since moving it would leave the later tabs with an
        // empty function. A filter that equals none of the values leaves all the tabs unselected.
        auto* tab = new OrderFilterTab(
            tabs[i].first, tabs[i].second, filter == value, [onSelect, value] { onSelect(value); },
            box);
        tab->setObjectName(QStringLiteral("orders-tab-") + QString::fromStdString(value));
        row->addWidget(tab, 1);
    }
    return box;
}

// --- the card ----------------------------------------------------------------------------------

QWidget* makeOrderCard(const Json& map, const OrderContext& context, std::function<void()> onTap,
                       QWidget* parent) {
    const std::optional<api::Order> order = api::orderFromJsonOrNone(map);
    // A record that cannot be read gives an empty widget of height 0 and not a null pointer, so
    // the caller can place the result without a check. That widget has no object name, and onTap
    // is dropped.
    if (!order) {
        auto* none = new QWidget(parent);
        none->setFixedHeight(0);
        return none;
    }
    const auto& c = shell::themeOf(parent).colors();
    const texts::AppLocalizations& t = context.texts;
    const QColor colour = statusColour(order->status, parent);
    // Looked up a second time because colour alone does not tell whether a style was found. With
    // one the icon's fill is a tint at 0.05 opacity, and without one it is the plain surface
    // colour.
    const OrderStatusStyle* style = orderStatusStyleFor(order->status);
    ListCardContent content;
    content.icon = orderStatusIconName(orderStatusIcon(order->status));
    content.iconInk = colour;
    content.iconFill =
        style != nullptr ? shell::withOpacity(QColor::fromRgba(style->primary), 0.05) : c.surface;
    // The name, like the total further down, is worked out from the raw map and the product list,
    // while id, status and time come from the parsed order.
    content.title = qs(orderProductName(t, map, context.products));
    content.titleNote = QStringLiteral("\u2022 ") +
                        QString::fromStdString(formatRelativeTime(order->createdAt, context.now));
    content.subtitleIcon = QStringLiteral("sell");
    content.subtitle = QString::fromStdString(order->id);
    content.subtitleMonospace = true;
    content.chip = qs(orderStatusLabel(t, order->status));
    content.chipColour = colour;
    content.figure =
        QString::fromStdString(shop::ProductHelper::formatPrice(orderTotal(map, context.products)));
    // content and onTap are moved from here, so neither may be used after this line.
    auto* card = new PaintedListCard(std::move(content), std::move(onTap), parent);
    card->setObjectName(QStringLiteral("order-card"));
    return card;
}

// --- the detail sheet --------------------------------------------------------------------------

QWidget* makeOrderDetails(const Json& order, const OrderContext& context) {
    const texts::AppLocalizations& t = context.texts;
    // Created without a parent, so the caller owns the result and has to give it a parent or
    // delete it.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("order-details"));
    auto* column = new QVBoxLayout(content);
    const int pad = px(scaleLength(20));
    column->setContentsMargins(pad, px(scaleLength(8)), pad, px(scaleLength(8)));
    column->setSpacing(px(scaleLength(20)));

    // A missing or null key reads as empty text, so a gap in the record leaves a row blank. The
    // order is read as raw JSON throughout and does not have to pass the parsing that
    // makeOrderCard relies on.
    const auto text = [&order](const char* key) {
        const auto found = order.find(key);
        return found == order.end() || found->is_null() ? std::string() : shop::valueText(*found);
    };
    // These three rows are built whatever the record holds. One without an amount counts as a
    // single item and shows "1".
    std::vector<QWidget*> information{
        makeSheetRow(qs(t.orderId()), QString::fromStdString(text("id")), nullptr, nullptr,
                     "order-detail-id"),
        makeSheetRow(qs(t.status()), qs(orderStatusLabel(t, text("status"))), nullptr, nullptr,
                     "order-detail-status"),
        makeSheetRow(qs(t.quantity()),
                     QString::fromStdString(order.contains("amount") ? text("amount") : "1"),
                     nullptr, nullptr, "order-detail-quantity"),
    };
    // A record without this key gets no row at all, unlike the rows above.
    if (order.contains("created_at")) {
        const auto created = order.find("created_at");
        // Asking get for a string throws when the value has another type, so the type is tested
        // first. A number, for example, gives an empty time, and the row is still added with what
        // formatRelativeTime makes of that.
        const auto time = created->is_string()
                              ? api::tryParseServerTime(created->get<std::string>())
                              : std::nullopt;
        information.push_back(makeSheetRow(
            qs(t.created()), QString::fromStdString(formatRelativeTime(time, context.now)), nullptr,
            nullptr, "order-detail-created"));
    }
    column->addWidget(makeSheetSection(qs(t.orderInformation()), information, content));
    column->addWidget(makeSheetSection(
        qs(t.productDetails()),
        {makeSheetRow(qs(t.product()), qs(orderProductName(t, order, context.products)), nullptr,
                      nullptr, "order-detail-product"),
         makeSheetRow(qs(t.productId()), QString::fromStdString(text("product_id")), nullptr,
                      nullptr, "order-detail-product-id")},
        content));
    // Keeps both sections at the top when the sheet is taller than its content.
    column->addStretch(1);
    return content;
}

} // namespace corvalin::account
