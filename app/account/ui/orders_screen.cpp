/*
 * Builds the orders page on top of the shared list page. buildTop lays out the header, summary and
 * filter tabs; buildBody chooses between a spinner, an error, an empty state and a number of rows;
 * buildRow makes the card of one row. They share state: buildTop stores the normalised products
 * that the cards and the sheet read, and buildBody stores the port and the order positions that
 * buildRow looks up, so it has to run before the rows are built. A tap on a card opens the detail
 * sheet, whose button cancels the order or closes the sheet.
 */
#include "account/ui/orders_screen.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/order_parts.h"
#include "account/ui/profile_ui_helpers.h"
#include "api/provider_lists.h"
#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_sheets.h"
#include "texts/app_localizations.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvalin::account {

OrdersScreen::OrdersScreen(QWidget* parent)
    : AccountListPage(AccountListsFlow::List::orders, std::nullopt, "orders-screen", parent) {}

OrdersScreen::OrdersScreen(AccountEnvironment env, QWidget* parent)
    : AccountListPage(AccountListsFlow::List::orders, std::move(env), "orders-screen", parent) {}

void OrdersScreen::buildTop(AccountListsPort& port, QVBoxLayout* column) {
    const texts::AppLocalizations& t = texts();
    column->addWidget(makeHeader(qs(t.orders()), port));
    const Json& products = port.products();
    // Normalised here and kept, so the cards and the sheet reuse the result; a product list that
    // is no array or is empty gives an empty array.
    products_ = products.is_array() && !products.empty()
                    ? shop::ProductHelper::normalizeProducts(products)
                    : Json::array();
    const Json& orders = port.orders();
    const OrderSummary summary = summarizeOrders(orders, products_);
    QPointer<OrdersScreen> self(this);
    column->addWidget(makeOrderSummaryCard(summary, t, this));
    column->addWidget(makeOrderFilterTabs(
        summary, summary.count, port.orderStatusFilter(), t,
        [self](const std::string& value) {
            // The tap comes later than this build, so the port is looked up anew; without a page
            // or a port it does nothing.
            if (self)
                if (AccountListsPort* current = self->flow().port())
                    current->setOrderStatusFilter(value);
        },
        this));
}

AccountListPage::Body OrdersScreen::buildBody(AccountListsPort& port) {
    const texts::AppLocalizations& t = texts();
    // Cleared before the early returns below, so the states without rows leave buildRow no old
    // positions to look up.
    shown_.clear();
    port_ = &port;
    const bool empty = !port.orders().is_array() || port.orders().empty();
    // The spinner is for a first load; a reload with orders already there goes on to the checks
    // below.
    if (port.isLoading() && empty) {
        auto* holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("orders-list-loading"));
        auto* row = new QHBoxLayout(holder);
        row->addStretch(1);
        row->addWidget(new shell::LoadingSpinner(shell::scaleLength(24), std::nullopt, 2.5));
        row->addStretch(1);
        return {0, holder};
    }
    if (const auto error = port.lastError()) {
        return {0, makeErrorState(*error)};
    }
    // Holds positions instead of copies: when the filter matches the orders at 1, 4 and 7, row 2
    // shows the order at 7.
    shown_ = api::filteredOrderPositions(port.orders(), port.orderStatusFilter());
    if (shown_.empty()) {
        const std::string filter = port.orderStatusFilter();
        const std::string line = filter == "all"
                                     ? std::string(t.startShoppingSeeOrdersHere())
                                     : t.noStatusOrdersFound(orderStatusLabel(t, filter));
        return {0, makeListEmptyState(QStringLiteral("receipt_long"), qs(t.noOrdersFound()),
                                      qs(line), this, "orders-empty")};
    }
    return {static_cast<int>(shown_.size()), nullptr};
}

QWidget* OrdersScreen::buildRow(int index, QWidget* parent) {
    // The orders may have shrunk since buildBody, so both the row index and the stored position
    // are checked; a stale one gives a blank widget instead of a read out of range. A negative
    // index turns huge in the cast and fails the same check.
    if (port_.isNull() || static_cast<std::size_t>(index) >= shown_.size() ||
        shown_[static_cast<std::size_t>(index)] >= port_->orders().size())
        return new QWidget(parent);
    const Json& order = port_->orders()[shown_[static_cast<std::size_t>(index)]];
    QPointer<OrdersScreen> self(this);
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, px(shell::scaleLength(12)));
    // The tap captures its own copy of the order, so it still has the right one after the
    // provider's list has changed.
    column->addWidget(makeOrderCard(
        order, OrderContext{texts(), products_, flow().now()},
        [self, order] {
            if (self)
                self->showOrderDetails(order);
        },
        holder));
    return holder;
}

void OrdersScreen::showOrderDetails(const Json& order) {
    const texts::AppLocalizations& t = texts();
    QWidget* content = shop::scrollingSheetContent(
        makeOrderDetails(order, OrderContext{t, products_, flow().now()}));
    // Held weakly, because the sheet or the page may be gone by the time the button is tapped.
    QPointer<QWidget> sheetPlace(content);
    QPointer<OrdersScreen> self(this);
    shell::SheetAction action;
    if (orderOffersCancel(order)) {
        action = {qs(t.cancelOrder()),
                  [self, sheetPlace, order] {
                      // The sheet is closed first, and the cancellation is launched on the flow,
                      // so it does not depend on the sheet's widgets.
                      if (sheetPlace)
                          shell::closeSheet(sheetPlace);
                      if (self)
                          platform::launch(&self->flow(), self->flow().cancelOrder(order));
                  },
                  std::nullopt, false, true};
    } else {
        action = {qs(t.close()),
                  [sheetPlace] {
                      if (sheetPlace)
                          shell::closeSheet(sheetPlace);
                  },
                  std::nullopt, true, false};
    }
    platform::launch(this,
                     shell::showTitledSheet(content, this, action, QStringLiteral("description"),
                                            qs(t.orderDetails())));
}

} // namespace corvalin::account
