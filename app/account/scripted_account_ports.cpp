/*
 * Plays the provider's part for the account and list pages from values set in memory, without any
 * network. Actions log their name and arguments in calls, then succeed or fail as deleteAnswer,
 * changeAnswer or codeAnswer dictates. They contain no co_await, so with QCoro's eagerly started
 * tasks they are finished when the call returns. State is changed before changed is emitted, so a
 * listener sees the new values.
 */
#include "account/scripted_account_ports.h"

#include "account/device_rules.h"
#include "account/order_rules.h"
#include "api/time_text.h"

#include <algorithm>

namespace corvalin::account {

// --- the account page ---------------------------------------------------------------------------

void ScriptedAccountDetails::fillSampleMember() {
    // Like the other fillSample methods this emits nothing; a page already on show needs a changed
    // signal from elsewhere to pick the values up.
    authenticated = true;
    guest = false;
    name = "Ada";
    emailValue = "ada@example.org";
    key = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
    referral = "ADA2024";
    membershipValue = Json{{"status", "active"}, {"expired_at", "2030-01-01T00:00:00Z"}};
    registered = "2024-05-01T08:00:00Z";
}

// Shared end of both deletions. On failure the member stays signed in and error takes the prepared
// text; on success only the authenticated flag drops, while name and e-mail stay.
bool ScriptedAccountDetails::finishDeletion() {
    if (!deleteAnswer) {
        error = failureError;
        emit changed();
        return false;
    }
    authenticated = false;
    emit changed();
    return true;
}

QCoro::Task<> ScriptedAccountDetails::logoutLocally() {
    calls.push_back({"logoutLocally", {}});
    authenticated = false;
    emit changed();
    co_return;
}

QCoro::Task<bool> ScriptedAccountDetails::deleteUsernameAccount(std::string password) {
    calls.push_back({"deleteUsernameAccount", {password}});
    co_return finishDeletion();
}

QCoro::Task<CodeRequestAnswer>
ScriptedAccountDetails::sendAccountDeletionCode(std::string password) {
    calls.push_back({"sendAccountDeletionCode", {password}});
    // The prepared answer is returned as it stands, with no signal and no change to error, even
    // for a failure.
    co_return codeAnswer;
}

QCoro::Task<bool> ScriptedAccountDetails::deleteAccount(std::string password, std::string code) {
    calls.push_back({"deleteAccount", {password, code}});
    co_return finishDeletion();
}

// --- the list pages -----------------------------------------------------------------------------

void ScriptedAccountLists::fillSampleDevices(int count) {
    // Systems repeat after five devices. The first entry is "Office PC" with serial SN100000000
    // and is the current device; the second is "Device 2" with SN100000001. Serials are distinct
    // because removal goes by them.
    static const char* const systems[] = {"windows 10.0.19045", "android", "ios", "macos", "linux"};
    deviceList = Json::array();
    for (int i = 0; i < count; ++i) {
        deviceList.push_back(
            Json{{"name", i == 0 ? std::string("Office PC") : "Device " + std::to_string(i + 1)},
                 {"system", systems[i % 5]},
                 {"serial", "SN" + std::to_string(100000000 + i)},
                 {"is_current", i == 0},
                 {"created_at", "2024-05-01T08:00:00Z"},
                 {"updated_at", "2024-06-01T09:30:00Z"}});
    }
}

void ScriptedAccountLists::fillSampleProducts() {
    productList = Json::array({
        Json{{"id", "plan-month"}, {"name", "Monthly"}, {"period", 30}, {"price", 999}},
        Json{{"id", "plan-quarter"}, {"name", "Quarterly"}, {"period", 90}, {"price", 2499}},
        Json{{"id", "plan-year"}, {"name", "Yearly"}, {"period", 365}, {"price", 7999}},
    });
}

void ScriptedAccountLists::fillSampleOrders(int count, std::chrono::system_clock::time_point now) {
    // These ids match those of fillSampleProducts, so an order's product can be looked up when
    // both are filled.
    static const char* const plans[] = {"plan-month", "plan-quarter", "plan-year"};
    static const char* const statuses[] = {"completed", "pending", "completed", "refunded"};
    orderList = Json::array();
    for (int i = 0; i < count; ++i) {
        // Orders are seven hours apart, newest first: 1, 8 and 15 hours before now for the first
        // three. Passing now in keeps the result repeatable. The cast gives utcFromMicros the
        // microsecond precision it takes.
        const auto created = std::chrono::time_point_cast<std::chrono::microseconds>(
            now - std::chrono::hours(1) * (i * 7 + 1));
        orderList.push_back(Json{{"id", "ORD-" + std::to_string(20240000 + i)},
                                 {"product_id", plans[i % 3]},
                                 {"amount", 1 + i % 2},
                                 {"status", statuses[i % 4]},
                                 {"created_at", api::writeTime(api::utcFromMicros(created))}});
    }
}

// Only stores the value: the order list is not narrowed and the call is not logged.
void ScriptedAccountLists::setOrderStatusFilter(const std::string& value) {
    filter = value;
    emit changed();
}

// Loading clears the last error but leaves deviceList alone, so pages see what was put there
// beforehand.
QCoro::Task<> ScriptedAccountLists::loadDevices() {
    calls.push_back({"loadDevices", {}});
    error.reset();
    emit changed();
    co_return;
}

QCoro::Task<bool> ScriptedAccountLists::removeDevice(std::string serial) {
    calls.push_back({"removeDevice", {serial}});
    if (!changeAnswer) {
        error = failureError;
        emit changed();
        co_return false;
    }
    // The survivors go into a new array, as erasing from deviceList would upset the loop over it.
    // An unknown serial removes nothing and still answers true.
    Json kept = Json::array();
    for (const Json& device : deviceList) {
        if (DeviceEntry::from(device).serial != serial)
            kept.push_back(device);
    }
    deviceList = std::move(kept);
    emit changed();
    co_return true;
}

QCoro::Task<> ScriptedAccountLists::loadOrders() {
    calls.push_back({"loadOrders", {}});
    error.reset();
    emit changed();
    co_return;
}

QCoro::Task<bool> ScriptedAccountLists::cancelOrder(std::string id) {
    calls.push_back({"cancelOrder", {id}});
    if (!changeAnswer) {
        error = failureError;
        emit changed();
        co_return false;
    }
    // The order stays in the list with its status rewritten, so the number of rows does not
    // change. An id that matches none still counts as success.
    for (Json& order : orderList) {
        if (orderIdText(order) == id)
            order["status"] = "cancelled";
    }
    emit changed();
    co_return true;
}

} // namespace corvalin::account
