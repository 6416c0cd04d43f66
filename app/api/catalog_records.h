#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

// Traffic quota of the account (member "usage" of the membership).
struct TrafficUsage {
    std::int64_t monthBytes = 0;
    std::int64_t capBytes = 0;
    bool showWarning = false;
    bool overQuota = false;
    std::vector<std::string> allowedCountries;
    std::string resetsAt;

    // Reads the six members from an object; any other value gives the empty usage.
    static TrafficUsage fromJson(const Json& json);
    Json toJson() const;
};

struct Membership {
    std::string id;
    std::string status = "inactive";
    std::string expiredAt;
    std::string updatedAt;
    bool paid = false;
    TrafficUsage usage;

    static Membership fromJson(const Json& json);
    Json toJson() const;

    // The helpers below read the service times and throw backend::FormatException when one is
    // unreadable.
    ServiceTime expiresAt() const;
    bool isExpired() const;
    bool isActiveTrial() const;
    std::int64_t remainingDays() const;
    std::int64_t remainingHours() const;
    std::int64_t remainingMinutes() const;
};

// Share of the period from start to end still to run, 0..1, for a progress bar.
double remainingFraction(const std::string& start, const std::string& end);

struct Product {
    std::string id;
    std::string name;
    std::int64_t price = 0;
    std::optional<std::int64_t> originalPrice;
    double period = 0;
    std::string status = "active";
    ServiceTime createdAt, updatedAt;

    static Product fromJson(const Json& json);
    Json toJson() const;
};

struct ProductList {
    std::vector<Product> products;
    // Accepts any JSON kind: an array, an object with "products" or "data", else empty.
    static ProductList fromJson(const Json& json);
};

enum class OrderStatus { pending, completed, refunded };
OrderStatus orderStatusFromText(std::string_view text);
std::string toString(OrderStatus status);

struct Order {
    std::string id;
    std::string productId;
    std::int64_t amount = 1;
    std::string status = "pending";
    std::vector<std::string> paymentMethods;
    std::optional<std::string> pk;
    std::optional<ServiceTime> createdAt, updatedAt;

    static Order fromJson(const Json& json);
    Json toJson() const;
    OrderStatus orderStatus() const { return orderStatusFromText(status); }
    std::string describe() const;
    // Orders are the same order when their ids match.
    bool operator==(const Order& other) const { return id == other.id; }
};

// None for an empty map or one that does not read as an order.
std::optional<Order> orderFromJsonOrNone(const Json& json);

struct OrderRequest {
    std::string productId;
    std::int64_t amount = 1;
    Json toJson() const;
};

struct Server {
    std::int64_t id = 0;
    std::string zone, addr, city, country;
    std::string status = "active";
    bool premium = false;
    ServiceTime createdAt, updatedAt;

    static Server fromJson(const Json& json);
    Json toJson() const;
};

struct BonusOffer {
    std::string name;
    double days = 0;
    std::optional<bool> available, claimed;
    std::optional<std::string> reason;

    static BonusOffer fromJson(const Json& json);
    Json toJson() const;
};

struct BonusClaimRequest {
    std::string name;
    Json toJson() const { return Json{{"name", name}}; }
};

} // namespace corvalin::api
