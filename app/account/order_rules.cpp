#include "account/order_rules.h"

#include "api/json_reading.h"
#include "platform/ascii_text.h"
#include "shop/product_helper.h"
#include "texts/app_localizations.h"

#include <QDateTime>

#include <algorithm>

namespace corvalin::account {
namespace {

constexpr OrderStatusStyle kCompleted{0xFF4CAF50,
                                      0xFF66BB6A,
                                      {0xFF4CAF50, 0xFF66BB6A},
                                      {0x1A4CAF50, 0x0D66BB6A},
                                      0x334CAF50,
                                      OrderStatusIcon::checkCircle};
constexpr OrderStatusStyle kPending{0xFFFF9800,
                                    0xFFFFB74D,
                                    {0xFFFF9800, 0xFFFFB74D},
                                    {0x1AFF9800, 0x0DFFB74D},
                                    0x33FF9800,
                                    OrderStatusIcon::clock};

// Whether the value's text form is `text`, without making a copy of a text value.
bool textFormIs(const Json& value, std::string_view text) {
    if (value.is_string())
        return value.get_ref<const std::string&>() == text;
    return api::textForm(value) == text;
}

std::optional<std::string> textMember(const Json& map, std::string_view key) {
    const Json* value = api::presentMember(map, key);
    return value != nullptr ? std::optional<std::string>(api::textForm(*value)) : std::nullopt;
}

bool statusIs(const Json& order, std::string_view wanted) {
    const Json* status = api::presentMember(order, "status");
    return status != nullptr && status->is_string() && status->get<std::string>() == wanted;
}

// The instant of a service time; a reading without zone is taken in this computer's zone. In
// microseconds, as the record holds it: the clock's nanoseconds end in 1677 and 2262.
api::Microseconds instantOf(const api::ServiceTime& time) {
    if (time.utc)
        return time.wall;
    const auto micros = time.wall.time_since_epoch().count();
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    return api::Microseconds(std::chrono::milliseconds(local.toMSecsSinceEpoch()) +
                             std::chrono::microseconds(micros % 1000));
}

} // namespace

const OrderStatusStyle* orderStatusStyleFor(std::string_view status) {
    const std::string lower = platform::asciiLower(status);
    if (lower == "completed")
        return &kCompleted;
    if (lower == "pending")
        return &kPending;
    return nullptr;
}

OrderStatusIcon orderStatusIcon(std::string_view status) {
    const OrderStatusStyle* style = orderStatusStyleFor(status);
    return style != nullptr ? style->icon : OrderStatusIcon::infoCircle;
}

std::string orderStatusLabel(const texts::AppLocalizations& t, api::OrderStatus status) {
    switch (status) {
    case api::OrderStatus::completed:
        return std::string(t.completed());
    case api::OrderStatus::refunded:
        return std::string(t.refunded());
    case api::OrderStatus::pending:
        break;
    }
    return std::string(t.pending());
}

std::string orderStatusLabel(const texts::AppLocalizations& t, std::string_view status) {
    return orderStatusLabel(t, api::orderStatusFromText(status));
}

const Json* findProductById(const Json& products, std::string_view id) {
    if (!products.is_array())
        return nullptr;
    for (const Json& product : products) {
        const Json* productId = api::presentMember(product, "id");
        if (productId != nullptr && textFormIs(*productId, id))
            return &product;
    }
    return nullptr;
}

std::string productDisplayName(const texts::AppLocalizations& t, const Json& product) {
    if (!product.is_object() || product.empty())
        return "";
    if (const auto name = textMember(product, "name"); name && !name->empty())
        return shop::ProductHelper::getProductName(t, *name);
    if (shop::numberOr(product, "period", 0) == 730)
        return shop::ProductHelper::getProductName(t, "2 Year");
    return "";
}

namespace {

// The catalogue product of the order, when it names one that the catalogue holds.
const Json* productOf(const Json& order, const Json& products) {
    const Json* productId = api::presentMember(order, "product_id");
    if (productId == nullptr)
        return nullptr;
    const Json* product = productId->is_string()
                              ? findProductById(products, productId->get_ref<const std::string&>())
                              : findProductById(products, api::textForm(*productId));
    return product != nullptr && product->is_object() && !product->empty() ? product : nullptr;
}

} // namespace

std::string orderProductName(const texts::AppLocalizations& t, const Json& order,
                             const Json& products) {
    if (const Json* product = productOf(order, products))
        return productDisplayName(t, *product);
    if (const auto name = textMember(order, "product_name"))
        return shop::ProductHelper::getProductName(t, *name);
    return "";
}

std::int64_t orderAmount(const Json& order) {
    const Json* amount = api::presentMember(order, "amount");
    return amount != nullptr && amount->is_number_integer() ? amount->get<std::int64_t>() : 1;
}

double orderTotal(const Json& order, const Json& products) {
    const auto amount = static_cast<double>(orderAmount(order));
    if (const Json* product = productOf(order, products))
        return shop::numberOr(*product, "price", 0) * amount;
    if (const Json* price = api::presentMember(order, "price"); price && price->is_number())
        return price->get<double>() * amount;
    return 0;
}

OrderSummary summarizeOrders(const Json& orders, const Json& products) {
    OrderSummary summary;
    if (!orders.is_array())
        return summary;
    for (const Json& order : orders) {
        ++summary.count;
        summary.spentCents += orderTotal(order, products);
        if (statusIs(order, "completed"))
            ++summary.completed;
        else if (statusIs(order, "pending"))
            ++summary.pending;
    }
    return summary;
}

std::string orderIdText(const Json& order) {
    return textMember(order, "id").value_or("");
}

bool orderOffersCancel(const Json& order) {
    return statusIs(order, "pending") && !orderIdText(order).empty();
}

std::string formatRelativeTime(const std::optional<api::ServiceTime>& time,
                               std::chrono::system_clock::time_point now) {
    if (!time)
        return "";
    const auto then = instantOf(*time);
    // Integer divisions that truncate toward zero, as the counts are read.
    // A time later than now (a clock set wrong on either side) reads as now.
    const std::int64_t elapsed = std::max<std::int64_t>(
        0, (std::chrono::time_point_cast<std::chrono::microseconds>(now) - then).count());
    const std::int64_t days = elapsed / 86'400'000'000LL;
    if (days == 0) {
        if (const std::int64_t hours = elapsed / 3'600'000'000LL; hours != 0)
            return std::to_string(hours) + " hours ago";
        if (const std::int64_t minutes = elapsed / 60'000'000LL; minutes != 0)
            return std::to_string(minutes) + " min ago";
        return "Just now";
    }
    if (days == 1)
        return "Yesterday";
    if (days < 7)
        return std::to_string(days) + " days ago";
    const QDate date =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(then.time_since_epoch()).count(),
            Qt::UTC)
            .date();
    return std::to_string(date.day()) + "/" + std::to_string(date.month()) + "/" +
           std::to_string(date.year());
}

} // namespace corvalin::account
