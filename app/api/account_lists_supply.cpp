#include "api/account_lists_supply.h"

#include "api/json_reading.h"
#include "platform/logging.h"

#include <stdexcept>

namespace corvalin::api {

namespace {

constexpr const char* kWalletFailure = "Failed to load wallet data";

std::int64_t integerMember(const Json& object, const char* key) {
    const Json* value = presentMember(object, key);
    if (!value || !value->is_number())
        return 0;
    return value->is_number_integer() ? value->get<std::int64_t>()
                                      : static_cast<std::int64_t>(value->get<double>());
}

// Fails the running call with the answer's message (the wrapper turns it into the user text).
[[noreturn]] void failWith(const ResultMap& answer) {
    throw std::runtime_error(resultMessage(answer));
}

} // namespace

Json mapsOf(const Json& value) {
    Json out = Json::array();
    if (!value.is_array())
        return out;
    for (const Json& entry : value) {
        if (entry.is_object())
            out.push_back(entry);
    }
    return out;
}

void AccountListsSupply::reportFailure(const std::optional<std::string>& error) {
    core_.setLastError(error);
    core_.notify();
}

QCoro::Task<bool> AccountListsSupply::changeThenReload(QCoro::Task<bool> change) {
    backend::ApiResult<bool> result =
        co_await backend::callWithTimeout<bool>(std::move(change), {}, false, core_.timers());
    if (!result.ok)
        reportFailure(result.error);
    co_return result.ok;
}

// --- devices ------------------------------------------------------------------------------------

QCoro::Task<bool> AccountListsSupply::fetchDevices() {
    ResultMap answer = co_await core_.services().getDevices();
    if (resultCode(answer) != 0)
        failWith(answer);
    const Json& data = resultData(answer);
    const Json* devices = presentMember(data, "devices");
    lists_.devices = mapsOf(devices ? *devices : Json());
    if (const Json* limit = presentMember(data, "device_limit"); limit && limit->is_number()) {
        const std::int64_t value = integerMember(data, "device_limit");
        if (value > 0)
            lists_.deviceLimit = value;
    }
    co_await loadCurrentDevice();
    co_return true;
}

QCoro::Task<> AccountListsSupply::loadDevices() {
    backend::ApiResult<bool> result = co_await core_.runApiCallWithBusyFlag<bool>(
        fetchDevices(), {}, BusySetter::ordinary, false);
    if (!result.ok)
        reportFailure(result.error);
}

QCoro::Task<> AccountListsSupply::loadCurrentDevice() {
    backend::ApiResult<ResultMap> result = co_await backend::callWithTimeout<ResultMap>(
        core_.services().getCurrentDevice(), {}, false, core_.timers());
    if (!result.ok) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading current device: ", result.error.value_or(""));
        co_return;
    }
    if (resultCode(*result.value) == 0)
        core_.notify();
}

QCoro::Task<bool> AccountListsSupply::removeThenReload(std::string identifier) {
    ResultMap answer = co_await core_.services().removeDevice(identifier);
    if (resultCode(answer) != 0)
        failWith(answer);
    co_await loadDevices();
    co_return true;
}

QCoro::Task<bool> AccountListsSupply::removeDevice(std::string identifier) {
    co_return co_await changeThenReload(removeThenReload(std::move(identifier)));
}

// --- orders -------------------------------------------------------------------------------------

QCoro::Task<bool> AccountListsSupply::fetchOrders() {
    ResultMap answer = co_await core_.services().getOrders();
    if (resultCode(answer) != 0)
        failWith(answer);
    const Json* orders = presentMember(resultData(answer), "orders");
    lists_.orders = mapsOf(orders ? *orders : Json());
    co_return true;
}

QCoro::Task<> AccountListsSupply::loadOrders() {
    backend::ApiResult<bool> result =
        co_await core_.runApiCallWithBusyFlag<bool>(fetchOrders(), {}, BusySetter::ordinary, false);
    if (!result.ok)
        reportFailure(result.error);
}

QCoro::Task<bool> AccountListsSupply::cancelThenReload(std::string id) {
    ResultMap answer = co_await core_.services().cancelOrder(id);
    if (resultCode(answer) != 0)
        failWith(answer);
    co_await loadOrders();
    co_return true;
}

QCoro::Task<bool> AccountListsSupply::cancelOrder(std::string id) {
    co_return co_await changeThenReload(cancelThenReload(std::move(id)));
}

// --- wallet -------------------------------------------------------------------------------------

QCoro::Task<bool> AccountListsSupply::fetchWallet() {
    ResultMap info = co_await core_.services().getWalletInfo();
    if (resultCode(info) == 0 && resultData(info).is_object()) {
        const Json& data = resultData(info);
        lists_.walletBalance = integerMember(data, "balance");
        lists_.clearingBalance = integerMember(data, "clearing_balance");
        lists_.availableBalance = integerMember(data, "available_balance");
        const Json* id = presentMember(data, "id");
        lists_.walletId = id ? textForm(*id) : std::string();
    }
    ResultMap transactions = co_await core_.services().getWalletTransactions();
    if (resultCode(transactions) == 0 && resultData(transactions).is_object()) {
        const Json* list = presentMember(resultData(transactions), "transactions");
        lists_.walletTransactions = mapsOf(list ? *list : Json());
    }
    co_return true;
}

QCoro::Task<> AccountListsSupply::loadWallet() {
    backend::ApiResult<bool> result =
        co_await core_.runApiCallWithBusyFlag<bool>(fetchWallet(), {}, BusySetter::busyOnly, false);
    if (!result.ok)
        reportFailure(std::string(kWalletFailure));
}

} // namespace corvalin::api
