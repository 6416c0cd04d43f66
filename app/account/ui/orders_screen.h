#pragma once

// The orders page ("/order"): the summary of all orders, the status tabs with their counts,
// a card per order of the chosen status, the detail sheet and the cancellation of a pending
// order.

#include "account/ui/account_list_page.h"

#include <vector>

namespace corvalin::account {

class OrdersScreen : public AccountListPage {
public:
    explicit OrdersScreen(QWidget* parent = nullptr);
    // With other time and tap table (tests, the benchmark).
    OrdersScreen(AccountEnvironment env, QWidget* parent = nullptr);

    // The detail sheet of one order map.
    void showOrderDetails(const Json& order);

protected:
    void buildTop(AccountListsPort& port, QVBoxLayout* column) override;
    Body buildBody(AccountListsPort& port) override;
    QWidget* buildRow(int index, QWidget* parent) override;

private:
    Json products_ = Json::array();
    // The positions in the provider's orders that the filter shows, in order.
    std::vector<std::size_t> shown_;
    QPointer<AccountListsPort> port_;
};

} // namespace corvalin::account
