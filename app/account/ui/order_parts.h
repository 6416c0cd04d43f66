#pragma once

// The orders page's parts: the summary card (count and total spent), the three filter tabs
// with their badges, the order card and the content of the order's detail sheet.

#include "account/order_rules.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

// What the order parts need besides the order map: the texts, the normalised products and
// the wall clock of the relative times.
struct OrderContext {
    const texts::AppLocalizations& texts;
    const Json& products;
    std::chrono::system_clock::time_point now;
};

QString orderStatusIconName(OrderStatusIcon icon);

// A shopping bag, the count over `totalOrders`, a divider, the total over `totalSpent`.
QWidget* makeOrderSummaryCard(const OrderSummary& summary, const texts::AppLocalizations& t,
                              QWidget* parent);

// One filter tab: filled in the primary colour while selected, with its count badge above 0.
class OrderFilterTab : public QAbstractButton {
public:
    OrderFilterTab(const QString& label, std::size_t count, bool selected,
                   std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString badge_;
    bool selected_;
};

// The row of the three tabs in a rounded box; a tap selects the tab's filter value.
QWidget* makeOrderFilterTabs(const OrderSummary& summary, std::size_t allCount,
                             const std::string& filter, const texts::AppLocalizations& t,
                             std::function<void(const std::string&)> onSelect, QWidget* parent);

// The card of one order map; an empty box of no size when the map is no order.
QWidget* makeOrderCard(const Json& order, const OrderContext& context, std::function<void()> onTap,
                       QWidget* parent);

// The sheet's content: the order's information and its product.
QWidget* makeOrderDetails(const Json& order, const OrderContext& context);

} // namespace corvalin::account
