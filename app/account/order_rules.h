#pragma once

// What the orders page ("/order") shows of the order maps, without a widget: the status
// labels and styles, product names, totals, the summary, the tab counts and the relative
// creation times.

#include "api/catalog_records.h"
#include "api/time_text.h"
#include "platform/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

enum class OrderStatusIcon { checkCircle, clock, infoCircle };

// The styled statuses, 0xAARRGGBB; every other status is drawn in the theme's on-surface
// colour with the info-circle icon.
struct OrderStatusStyle {
    std::uint32_t primary;
    std::uint32_t secondary;
    std::uint32_t gradient[2];
    std::uint32_t cardGradient[2];
    std::uint32_t borderColor;
    OrderStatusIcon icon;
};
// Looked up with the lower-cased status: "completed" and "pending" only.
const OrderStatusStyle* orderStatusStyleFor(std::string_view status);
OrderStatusIcon orderStatusIcon(std::string_view status);

// The localized label: the text is first read as an OrderStatus (pending, completed or
// "complete", refunded; any other text is pending).
std::string orderStatusLabel(const texts::AppLocalizations& t, std::string_view status);
std::string orderStatusLabel(const texts::AppLocalizations& t, api::OrderStatus status);

// The first product entry whose "id" equals the id; none when there is none.
const Json* findProductById(const Json& products, std::string_view id);
// The plan name of a product entry: its "name" through the plan-name lookup, a nameless
// two-year product (period 730) as "2 Year", any other nameless one "".
std::string productDisplayName(const texts::AppLocalizations& t, const Json& product);
// The order's product name: its catalogue product, else its "product_name", else "".
std::string orderProductName(const texts::AppLocalizations& t, const Json& order,
                             const Json& products);

// The number of units: "amount" when it is an integer, 1 otherwise.
std::int64_t orderAmount(const Json& order);
// Cents: the catalogue product's price, else the order's own "price", times the units; 0
// without either.
double orderTotal(const Json& order, const Json& products);

// The summary card and the tab badges: every order counts, whatever the filter.
struct OrderSummary {
    std::size_t count = 0;
    double spentCents = 0;
    std::size_t completed = 0; // "status" exactly "completed"
    std::size_t pending = 0;   // "status" exactly "pending"
};
OrderSummary summarizeOrders(const Json& orders, const Json& products);

// The cancel action: only a "status" of exactly "pending", and only with an id to send (an
// empty id would address the whole collection).
bool orderOffersCancel(const Json& order);
// The order's "id" as text, "" when absent.
std::string orderIdText(const Json& order);

// "Just now", "N min ago", "N hours ago", "Yesterday", "N days ago", else the UTC date as
// day/month/year; "" for none. Fixed English in every language.
std::string formatRelativeTime(const std::optional<api::ServiceTime>& time,
                               std::chrono::system_clock::time_point now);

// The filter values of the three tabs, in order.
inline constexpr std::string_view kOrderFilters[] = {"all", "completed", "pending"};

} // namespace corvalin::account
