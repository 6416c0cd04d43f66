#include "api/catalog_records.h"

#include "api/money.h"
#include "backend/api_errors.h"

#include <algorithm>
#include <cctype>

namespace corvalin::api {
namespace {
using namespace std::chrono;

// An array member read element by element as text forms; any other kind counts as absent.
std::vector<std::string> textFormsOf(const MemberReader& r, std::string_view key) {
    std::vector<std::string> texts;
    const Json* value = r.find(key);
    if (!value || !value->is_array())
        return texts;
    for (const Json& element : *value)
        texts.push_back(textForm(element));
    return texts;
}

Json optionalTimeToJson(const std::optional<ServiceTime>& time) {
    return time ? Json(writeTime(*time)) : Json(nullptr);
}

std::vector<Product> productsOf(const Json& array) {
    std::vector<Product> products;
    for (const Json& element : array)
        products.push_back(Product::fromJson(element));
    return products;
}

} // namespace

TrafficUsage TrafficUsage::fromJson(const Json& json) {
    TrafficUsage usage;
    if (!json.is_object())
        return usage;
    const MemberReader r(json, "TrafficUsage");
    usage.monthBytes = r.integerPart("month_bytes");
    usage.capBytes = r.integerPart("cap_bytes");
    usage.showWarning = r.boolean("show_warning");
    usage.overQuota = r.boolean("over_quota");
    usage.allowedCountries = textFormsOf(r, "allowed_countries");
    usage.resetsAt = r.textForm("resets_at");
    return usage;
}

Json TrafficUsage::toJson() const {
    return Json{{"month_bytes", monthBytes},
                {"cap_bytes", capBytes},
                {"show_warning", showWarning},
                {"over_quota", overQuota},
                {"allowed_countries", allowedCountries},
                {"resets_at", resetsAt}};
}

Membership Membership::fromJson(const Json& json) {
    const MemberReader r(json, "Membership");
    Membership membership;
    membership.id = r.textForm("id");
    membership.status = r.text("status", "inactive");
    membership.expiredAt = r.textForm("expired_at");
    membership.updatedAt = r.textForm("updated_at");
    membership.paid = r.boolean("paid");
    if (const Json* usage = r.find("usage"))
        membership.usage = TrafficUsage::fromJson(*usage);
    return membership;
}

Json Membership::toJson() const {
    return Json{{"id", id},
                {"status", status},
                {"expired_at", expiredAt},
                {"updated_at", updatedAt},
                {"paid", paid},
                {"usage", usage.toJson()}};
}

ServiceTime Membership::expiresAt() const {
    if (expiredAt.empty())
        return utcFromMicros(Microseconds{});
    return parseServerTime(expiredAt);
}

bool Membership::isExpired() const {
    return isExpiredAt(expiredAt);
}

bool Membership::isActiveTrial() const {
    return status == "trial" && !isExpired();
}

std::int64_t Membership::remainingDays() const {
    if (isExpired())
        return 0;
    return duration_cast<days>(expiresAt().wall - systemNow()).count();
}

std::int64_t Membership::remainingHours() const {
    if (isExpired())
        return 0;
    return duration_cast<hours>(expiresAt().wall - systemNow()).count();
}

std::int64_t Membership::remainingMinutes() const {
    if (isExpired())
        return 0;
    return duration_cast<minutes>(expiresAt().wall - systemNow()).count();
}

double remainingFraction(const std::string& start, const std::string& end) {
    if (start.empty() || end.empty())
        return 0;
    const auto startTime = parseServerTime(start).wall;
    const auto endTime = parseServerTime(end).wall;
    const auto now = systemNow();
    if (now >= endTime)
        return 0;
    if (now <= startTime)
        return 1;
    const auto elapsed = duration_cast<milliseconds>(now - startTime).count();
    const auto length = duration_cast<milliseconds>(endTime - startTime).count();
    if (length <= 0)
        return 0;
    return std::clamp(1.0 - static_cast<double>(elapsed) / static_cast<double>(length), 0.0, 1.0);
}

Product Product::fromJson(const Json& json) {
    const MemberReader r(json, "Product");
    Product product;
    product.id = r.textForm("id");
    product.name = r.text("name");
    product.price = r.money("price");
    product.originalPrice = r.optionalIntegerPart("original_price");
    if (product.originalPrice && !isMoneyInRange(*product.originalPrice))
        r.outOfRange("original_price");
    product.period = r.real("period");
    product.status = r.text("status", "active");
    product.createdAt = parseServerTime(r.optionalTextForm("created_at"));
    product.updatedAt = parseServerTime(r.optionalTextForm("updated_at"));
    return product;
}

Json Product::toJson() const {
    return Json{{"id", id},
                {"name", name},
                {"price", price},
                {"original_price", originalPrice ? Json(*originalPrice) : Json(nullptr)},
                {"period", period},
                {"status", status},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

ProductList ProductList::fromJson(const Json& json) {
    if (json.is_array())
        return ProductList{productsOf(json)};
    if (!json.is_object())
        return {};
    const MemberReader r(json, "ProductList");
    ProductList list;
    // Both members must be arrays when present; "products" wins over "data".
    const Json* products = r.array("products");
    const Json* data = r.array("data");
    if (products) {
        list.products = productsOf(*products);
    } else if (data) {
        list.products = productsOf(*data);
    }
    if (r.has("total"))
        r.integer("total");
    return list;
}

OrderStatus orderStatusFromText(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "completed" || lower == "complete")
        return OrderStatus::completed;
    if (lower == "refunded")
        return OrderStatus::refunded;
    return OrderStatus::pending;
}

std::string toString(OrderStatus status) {
    switch (status) {
    case OrderStatus::completed:
        return "OrderStatus.completed";
    case OrderStatus::refunded:
        return "OrderStatus.refunded";
    case OrderStatus::pending:
        break;
    }
    return "OrderStatus.pending";
}

Order Order::fromJson(const Json& json) {
    const MemberReader r(json, "Order");
    Order order;
    order.id = r.textForm("id");
    order.productId = r.textForm("product_id");
    order.amount = r.integer("amount", 1);
    order.status = r.textForm("status", "pending");
    order.paymentMethods = textFormsOf(r, "payment_methods");
    order.pk = r.optionalTextForm("pk");
    order.createdAt = tryParseServerTime(r.optionalTextForm("created_at"));
    order.updatedAt = tryParseServerTime(r.optionalTextForm("updated_at"));
    return order;
}

Json Order::toJson() const {
    Json json{{"id", id},
              {"product_id", productId},
              {"amount", amount},
              {"status", status},
              {"payment_methods", paymentMethods}};
    if (pk)
        json["pk"] = *pk;
    if (createdAt)
        json["created_at"] = optionalTimeToJson(createdAt);
    if (updatedAt)
        json["updated_at"] = optionalTimeToJson(updatedAt);
    return json;
}

std::string Order::describe() const {
    return "Order(id: " + id + ", productId: " + productId + ", amount: " + std::to_string(amount) +
           ", status: " + status + ")";
}

std::optional<Order> orderFromJsonOrNone(const Json& json) {
    if (!json.is_object() || json.empty())
        return std::nullopt;
    try {
        return Order::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json OrderRequest::toJson() const {
    return Json{{"product_id", productId}, {"amount", amount}};
}

Server Server::fromJson(const Json& json) {
    const MemberReader r(json, "Server");
    Server server;
    server.id = r.integer("id");
    server.zone = r.text("zone");
    server.addr = r.text("addr");
    server.city = r.text("city");
    server.country = r.text("country");
    server.status = r.text("status", "active");
    server.premium = r.boolean("premium");
    server.createdAt = parseServerTime(r.optionalTextForm("created_at"));
    server.updatedAt = parseServerTime(r.optionalTextForm("updated_at"));
    return server;
}

Json Server::toJson() const {
    return Json{{"id", id},
                {"zone", zone},
                {"addr", addr},
                {"city", city},
                {"country", country},
                {"status", status},
                {"premium", premium},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

BonusOffer BonusOffer::fromJson(const Json& json) {
    const MemberReader r(json, "BonusOffer");
    return BonusOffer{r.text("name"), r.real("days"), r.optionalBoolean("available"),
                      r.optionalBoolean("claimed"), r.optionalText("reason")};
}

Json BonusOffer::toJson() const {
    Json json{{"name", name}, {"days", days}};
    if (available)
        json["available"] = *available;
    if (claimed)
        json["claimed"] = *claimed;
    if (reason)
        json["reason"] = *reason;
    return json;
}

} // namespace corvalin::api
