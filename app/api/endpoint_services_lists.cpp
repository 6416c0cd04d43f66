// Device, order and wallet operations of the endpoint-service layer. The device and order
// lists prefer older data to an error: a rate limit, a failure code or a thrown error answers
// the list held in memory (marked "fromCache") whenever there is one.
#include "api/endpoint_groups_shop.h"
#include "api/endpoint_services.h"
#include "backend/api_client.h"
#include "backend/preference_keys.h"
#include "platform/one_shot.h"
#include "platform/preferences_store.h"

#include <iostream>

namespace corvalin::api {

namespace {

using namespace std::chrono_literals;

// The current-device lookup waits this long so a device list on its way can land first.
constexpr auto kCurrentDeviceSettle = 200ms;
constexpr std::int64_t kDefaultPageLimit = 50;

bool isCurrent(const Json& device) {
    auto it = device.find("is_current");
    return it != device.end() && it->is_boolean() && it->get<bool>();
}

std::string memberText(const Json& device, const char* key) {
    if (!device.is_object())
        return {};
    auto it = device.find(key);
    return it == device.end() || it->is_null() ? std::string() : textForm(*it);
}

enum class DeviceLimitMember { omitted, included };

Json deviceData(const Json& devices, DeviceLimitMember limitMember,
                const std::optional<std::int64_t>& deviceLimit, bool fromCache) {
    Json data = Json::object();
    data["devices"] = devices;
    data["total"] = devices.size();
    data["offset"] = 0;
    data["limit"] = devices.empty() ? kDefaultPageLimit : static_cast<std::int64_t>(devices.size());
    if (limitMember == DeviceLimitMember::included)
        data["device_limit"] = deviceLimit ? Json(*deviceLimit) : Json();
    if (fromCache)
        data["fromCache"] = true;
    return data;
}

Json orderData(const Json& orders, bool fromCache) {
    Json data = Json::object();
    data["orders"] = orders;
    data["total"] = orders.size();
    data["offset"] = 0;
    data["limit"] = kDefaultPageLimit;
    if (fromCache)
        data["fromCache"] = true;
    return data;
}

std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The preferences copy of the device list: a JSON list of maps, else none.
std::optional<Json> storedDeviceList(platform::PreferencesStore* prefs) {
    if (!prefs)
        return std::nullopt;
    const auto text = prefs->getString(backend::prefs::kUserDevices);
    if (!text)
        return std::nullopt;
    Json stored = readJson(*text);
    if (!stored.is_array())
        return std::nullopt;
    for (const Json& entry : stored) {
        if (!entry.is_object())
            return std::nullopt;
    }
    return stored;
}

Json walletJson(const Wallet& wallet) {
    Json json = Json::object();
    json["id"] = wallet.id;
    json["balance"] = wallet.balance;
    json["held_balance"] = wallet.clearingBalance;
    json["clearing_balance"] = wallet.clearingBalance;
    json["available_balance"] = wallet.availableBalance;
    json["next_available_at"] =
        wallet.nextAvailableAt ? Json(writeTime(*wallet.nextAvailableAt)) : Json();
    json["currency"] = wallet.currency;
    json["status"] = wallet.status;
    return json;
}

Json transactionsJson(const WalletTransactions& record) {
    Json json = Json::object();
    json["wallet_id"] = record.walletId;
    json["balance"] = record.balance;
    json["currency"] = record.currency;
    Json list = Json::array();
    for (const Json& entry : record.transactions)
        list.push_back(entry);
    json["transactions"] = std::move(list);
    return json;
}

ResultMap authenticationRequired() {
    return resultMap(401, "Authentication required", Json());
}

} // namespace

// --- devices ------------------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::getDevices() {
    Json& cached = session_.cachedDevices();
    bool fallThrough = false;
    try {
        co_await runSessionSteps(SessionSteps::loadAndSync);
        if (session_.token()) {
            auto request = DeviceApi(session_.apiClient()).listDevices();
            Response<DeviceList> reply = co_await std::move(request);
            if (isRateLimitedReply(reply) && !cached.empty())
                co_return resultMap(
                    429, kRateLimitedUsingCache,
                    deviceData(cached, DeviceLimitMember::included, cachedDeviceLimit, true));
            if (reply.code == 0 && reply.data) {
                Json devices = Json::array();
                for (const Device& device : reply.data->devices)
                    devices.push_back(device.toJson());
                cached = std::move(devices);
                if (reply.data->limit)
                    cachedDeviceLimit = reply.data->limit;
                session_.markCurrentDevice();
                if (platform::PreferencesStore* prefs = session_.preferences();
                    prefs && !cached.empty())
                    prefs->setString(backend::prefs::kUserDevices, cached.dump());
                session_.deviceListChanges().add(cached);
                co_return resultMap(
                    0, "Devices retrieved successfully",
                    deviceData(cached, DeviceLimitMember::included, cachedDeviceLimit, false));
            }
            // Another code, or code 0 without a list: the held list stays what the screen shows.
            if (!cached.empty())
                co_return resultMap(
                    reply.code, reply.message,
                    deviceData(cached, DeviceLimitMember::included, cachedDeviceLimit, true));
        }
        fallThrough = true;
    } catch (...) {
    }
    if (!fallThrough) {
        // Something was thrown: the list in memory, else the preferences copy.
        if (!cached.empty())
            co_return resultMap(
                0, "Devices retrieved from cache",
                deviceData(cached, DeviceLimitMember::omitted, cachedDeviceLimit, true));
        if (std::optional<Json> stored = storedDeviceList(session_.preferences())) {
            cached = std::move(*stored);
            session_.markCurrentDevice();
            session_.deviceListChanges().add(cached);
            co_return resultMap(
                0, "Devices retrieved from cache",
                deviceData(cached, DeviceLimitMember::included, cachedDeviceLimit, true));
        }
    }
    if (!cached.empty())
        co_return resultMap(
            0, "Using cached devices",
            deviceData(cached, DeviceLimitMember::omitted, cachedDeviceLimit, true));
    Json empty = Json::object();
    empty["devices"] = Json::array();
    empty["total"] = 0;
    empty["offset"] = 0;
    empty["limit"] = kDefaultPageLimit;
    co_return resultMap(0, "No devices found", std::move(empty));
}

QCoro::Task<ResultMap> EndpointServices::getCurrentDevice() {
    co_await platform::sleepFor(session_.timers(), kCurrentDeviceSettle);
    session_.markCurrentDevice();
    for (const Json& device : session_.cachedDevices()) {
        if (device.is_object() && isCurrent(device))
            co_return resultMap(0, "Current device retrieved", device);
    }
    co_return resultMap(404, "No current device", Json());
}

QCoro::Task<ResultMap> EndpointServices::removeDevice(std::string identifier) {
    try {
        co_await runSessionSteps(SessionSteps::loadAndSync);
        if (!session_.token())
            co_return authenticationRequired();
        for (const Json& device : session_.cachedDevices()) {
            if (!device.is_object() || !isCurrent(device))
                continue;
            if (memberText(device, "id") == identifier ||
                memberText(device, "serial") == identifier)
                co_return resultMap(400, "The current device cannot be removed", Json());
        }
        // The identifier travels as one encoded path segment (the device group builds the path).
        auto request = DeviceApi(session_.apiClient()).removeDevice(identifier);
        Response<NoData> reply = co_await std::move(request);
        if (reply.code != 0)
            co_return resultMap(
                reply.code, nonEmpty(reply.message).value_or("Failed to remove device"), Json());
        Json kept = Json::array();
        for (const Json& device : session_.cachedDevices()) {
            if (memberText(device, "serial") != identifier)
                kept.push_back(device);
        }
        session_.cachedDevices() = std::move(kept);
        session_.deviceListChanges().add(session_.cachedDevices());
        co_return resultMap(0, "Device removed successfully", Json());
    } catch (...) {
        co_return resultMap(500, "Failed to remove device: " + currentErrorText(), Json());
    }
}

// --- orders -------------------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::getOrders() {
    std::string failure;
    try {
        co_await runSessionSteps(SessionSteps::loadAndSync);
        if (!session_.token())
            co_return resultMap(401, "Authentication required", orderData(cachedOrders, false));
        auto request = OrderApi(session_.apiClient()).listOrders();
        Response<std::vector<Order>> reply = co_await std::move(request);
        if (isRateLimitedReply(reply) && !cachedOrders.empty())
            co_return resultMap(429, kRateLimitedUsingCache, orderData(cachedOrders, true));
        if (reply.code == 0 && reply.data) {
            Json orders = Json::array();
            for (const Order& order : *reply.data)
                orders.push_back(order.toJson());
            cachedOrders = std::move(orders);
            orderListChanges_.add(cachedOrders);
            co_return resultMap(0, "Orders retrieved successfully", orderData(cachedOrders, false));
        }
        const std::string message = nonEmpty(reply.message).value_or("Failed to fetch orders");
        if (!cachedOrders.empty())
            co_return resultMap(reply.code, message, orderData(cachedOrders, true));
        // Code 0 without a list is an empty list, not a failure the provider cannot read.
        if (reply.code == 0)
            co_return resultMap(0, message, orderData(Json::array(), false));
        co_return resultMap(reply.code, message, Json());
    } catch (...) {
        failure = currentErrorText();
    }
    if (!cachedOrders.empty())
        co_return resultMap(0, "Orders retrieved from cache", orderData(cachedOrders, true));
    co_return resultMap(500, "Failed to fetch orders: " + failure, orderData(Json::array(), false));
}

QCoro::Task<ResultMap> EndpointServices::cancelOrder(std::string id) {
    try {
        co_await runSessionSteps(SessionSteps::loadAndSync);
        if (!session_.token())
            co_return authenticationRequired();
        // The id travels as one encoded path segment (the order group builds the path).
        auto request = OrderApi(session_.apiClient()).deleteOrder(id);
        Response<NoData> reply = co_await std::move(request);
        if (reply.code != 0)
            co_return resultMap(reply.code,
                                nonEmpty(reply.message).value_or("Failed to cancel order"), Json());
        for (Json& order : cachedOrders) {
            if (memberText(order, "id") == id) {
                order["status"] = "cancelled";
                orderListChanges_.add(cachedOrders);
                break;
            }
        }
        co_return resultMap(0, "Order cancelled successfully", Json());
    } catch (...) {
        std::cerr << "[ApiService] Cancel order request failed" << std::endl;
        co_return resultMap(500, "Failed to cancel order", Json());
    }
}

// --- wallet -------------------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::getWalletInfo() {
    PlainOperation<Wallet> op;
    op.noTokenAnswer = authenticationRequired();
    op.call = [](backend::ApiClient& client) { return WalletApi(client).getWallet(); };
    op.toJson = walletJson;
    op.successMessage = "Wallet info retrieved";
    op.failText = "Failed to get wallet info";
    op.errorPrefix = "Failed to get wallet info: ";
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getWalletTransactions() {
    PlainOperation<WalletTransactions> op;
    op.noTokenAnswer = authenticationRequired();
    op.call = [](backend::ApiClient& client) { return WalletApi(client).getTransactions(); };
    op.toJson = transactionsJson;
    op.successMessage = "Transactions retrieved";
    op.failText = "Failed to get transactions";
    op.errorPrefix = "Failed to get transactions: ";
    co_return co_await runPlain(std::move(op));
}

} // namespace corvalin::api
