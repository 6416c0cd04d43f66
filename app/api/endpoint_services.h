#pragma once

#include "api/endpoint_operation.h"
#include "api/service_result.h"
#include "api/service_session.h"
#include "platform/async_broadcast.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvalin::api {

// The session steps an operation runs before its request.
enum class SessionSteps { loadAndSync, syncOnly, none };

// The shape of one operation in its plain form: send one request, answer its envelope as a
// result map with the operation's texts.
template <typename T> struct PlainOperation {
    SessionSteps steps = SessionSteps::loadAndSync;
    // Answered instead of a request when no token is held after the steps.
    std::optional<ResultMap> noTokenAnswer;
    std::function<QCoro::Task<Response<T>>(backend::ApiClient&)> call;
    std::function<Json(const T&)> toJson;
    std::string successMessage;
    std::string failText;    // when the envelope's message is empty
    std::string errorPrefix; // code 500, followed by the error's text
    std::string dataKey = "data";
    Json failureData;                    // null, or an empty list
    bool missingDataIsEmptyList = false; // code 0 without data still succeeds
    bool withStatus = false;             // adds "status": "success" / "error"
    bool envelopeUnchanged = false;      // code, message and data as received
};

// The endpoint-service layer: one asynchronous operation per use of the service's REST API,
// each answering a result map and never throwing. It keeps the caches the operations share
// (the cached kinds with their one five-minute stamp, the authenticated-data halves, the rule
// for the process) and the device and order change streams.
class EndpointServices {
public:
    using Clock = std::chrono::system_clock;

    explicit EndpointServices(ServiceSession& session);
    EndpointServices(const EndpointServices&) = delete;
    EndpointServices& operator=(const EndpointServices&) = delete;

    ServiceSession& session() { return session_; }

    // --- membership, catalog, rule ------------------------------------------------------------
    QCoro::Task<ResultMap> getMembershipInfo();
    QCoro::Task<ResultMap> getBonuses();
    QCoro::Task<ResultMap> claimBonus(std::string name);
    QCoro::Task<ResultMap> getShopProducts();
    QCoro::Task<ResultMap> getServers();
    QCoro::Task<ResultMap> getRule();
    // Membership and bonus list together; fills the two cached halves.
    QCoro::Task<ResultMap> loadAuthenticatedData(bool quick = false);

    // --- cached kinds (referral and commissions)
    // --------------------------------------------------
    QCoro::Task<ResultMap> getAffiliateInfo();
    QCoro::Task<ResultMap> getAffiliateDownline(std::optional<std::int64_t> depth = std::nullopt);
    QCoro::Task<ResultMap> getCommissionHistory(bool force = false);
    QCoro::Task<ResultMap> getCommissionStats(bool force = false);
    QCoro::Task<ResultMap> getReferralCode();
    QCoro::Task<ResultMap> getCommissionStatsResult(bool force = false);

    // --- devices, orders, wallet, legal documents, referral results ---------------------------
    // Devices and orders prefer an older list to an error; their result data is
    // {"devices"/"orders", "total", "offset", "limit", "device_limit"?, "fromCache"?}.
    QCoro::Task<ResultMap> getDevices();
    // The device marked as this computer, from the cached list; no request.
    QCoro::Task<ResultMap> getCurrentDevice();
    // By id or serial; the current device is refused (400) without a request.
    QCoro::Task<ResultMap> removeDevice(std::string identifier);
    QCoro::Task<ResultMap> getOrders();
    QCoro::Task<ResultMap> cancelOrder(std::string id);
    QCoro::Task<ResultMap> getWalletInfo();
    QCoro::Task<ResultMap> getWalletTransactions();
    // Public: {"legals": [the document]} on success.
    QCoro::Task<ResultMap> getLegalDocuments();
    QCoro::Task<ResultMap> getReferralStatsResult();
    // Always sends: a depth forces the downline kind.
    QCoro::Task<ResultMap> getDownlineResult(std::int64_t depth);
    QCoro::Task<ResultMap> getCommissionHistoryResult(bool force = false);

    // --- notices, rating, tickets (plain forms) ----------------------------------------------
    QCoro::Task<ResultMap> getNotices();
    QCoro::Task<ResultMap> getUnreadNoticeCount();
    QCoro::Task<ResultMap> markNoticeRead(std::string id);
    QCoro::Task<ResultMap> markAllNoticesRead();
    QCoro::Task<ResultMap> publishNotice(std::string title, std::string content);
    QCoro::Task<ResultMap> submitRating(std::int64_t stars);
    QCoro::Task<ResultMap> getRating();
    QCoro::Task<ResultMap> submitSupportTicket(std::string subject, std::string content);
    QCoro::Task<ResultMap> getSupportTickets();
    QCoro::Task<ResultMap> replyToTicket(std::int64_t id, std::string response);

    // --- account: sign-in, registration, guest, password reset, deletion, logout ----------
    // The device descriptor of the sign-in calls is `sessionDeviceDescriptor`.
    QCoro::Task<ResultMap> login(std::string identifier, std::string password);
    // A username drops the e-mail; without a code an e-mail registration asks for one.
    QCoro::Task<ResultMap> registerAccount(std::optional<std::string> email,
                                           std::optional<std::string> password,
                                           std::optional<std::string> username = std::nullopt,
                                           std::optional<std::string> code = std::nullopt,
                                           std::optional<std::string> referrer = std::nullopt);
    // Stands down ("guarded": true) whenever a session exists or is being made.
    QCoro::Task<ResultMap> registerGuest();
    QCoro::Task<ResultMap> sendPasswordResetCode(Json descriptor, std::string email,
                                                 std::string newPassword);
    QCoro::Task<ResultMap> resetPassword(Json descriptor, std::string email,
                                         std::string newPassword, std::string code);
    QCoro::Task<ResultMap> sendAccountDeletionCode(Json descriptor, std::string email,
                                                   std::string password);
    QCoro::Task<ResultMap> deleteAccount(Json descriptor, std::string email, std::string password,
                                         std::string code);
    QCoro::Task<ResultMap> deleteUsernameAccount(Json descriptor, std::string username,
                                                 std::string password);
    // Never fails (code 0): revokes this device's session on the service when it can, and
    // always ends the session here.
    QCoro::Task<ResultMap> logout(bool localOnly = false);
    QCoro::Task<> clearLocalSession();

    // --- shared machinery (also used by the account, device, order and wallet operations) ----
    QCoro::Task<> runSessionSteps(SessionSteps steps);
    template <typename T> QCoro::Task<ResultMap> runPlain(PlainOperation<T> op);

    // Sign-out and account deletion: the per-kind caches and the authenticated-data halves go;
    // the rule, the bonus-status time and the device limit stay.
    void clearUserCaches();
    bool isServiceCacheFresh() const { return stamp_.isFresh(); }
    // A sign-in to another account drops what the previous one fetched, so one account never
    // sees another's cached data. Runs before every cached kind and authenticated-data load;
    // the sign-in operations call it right after they stored a new token.
    void dropCachesOnAccountChange();

    // --- state read by the provider -------------------------------------------------------------
    const std::optional<ResultMap>& cachedMembershipPart() const { return cachedMembershipPart_; }
    const std::optional<ResultMap>& cachedBonusStatusPart() const {
        return session_.cachedBonusStatusPart();
    }
    const std::optional<Clock::time_point>& bonusStatusAt() const { return bonusStatusAt_; }
    bool authDataLoaded() const { return authDataLoaded_; }
    bool authDataLoading() const { return authDataLoading_; }
    const std::optional<ResultMap>& cachedRule() const { return cachedRule_; }

    std::optional<Json> sessionDeviceDescriptor;
    std::optional<std::int64_t> cachedDeviceLimit;
    Json cachedOrders = Json::array();

    platform::AsyncBroadcast<Json>& orderListChanges() { return orderListChanges_; }

    // Where a successful rule fetch hands its price tables ("display_prices",
    // "subscription_price_ids"; each an object or null). The shop installs it.
    using PriceTablesSink = std::function<void(const Json& displayPrices, const Json& priceIds)>;
    void setPriceTablesSink(PriceTablesSink sink) { priceTablesSink_ = std::move(sink); }

private:
    template <typename T>
    QCoro::Task<ResultMap>
    runCachedKind(std::optional<ResultMap>* slot, bool forced,
                  std::function<QCoro::Task<Response<T>>(backend::ApiClient&)> call,
                  std::function<Json(const T&)> toJson, std::string errorPrefix);
    void storeBonusStatus(ResultMap part);

    ServiceSession& session_;
    ServiceCacheStamp stamp_;
    std::optional<std::string> cacheOwnerToken_;
    std::optional<ResultMap> cachedAffiliateInfo_, cachedDownline_, cachedCommissionStats_,
        cachedCommissionHistory_;
    std::optional<ResultMap> cachedMembershipPart_;
    std::optional<Clock::time_point> bonusStatusAt_;
    bool authDataLoaded_ = false;
    bool authDataLoading_ = false;
    std::optional<ResultMap> cachedRule_;
    platform::AsyncBroadcast<Json> orderListChanges_;
    PriceTablesSink priceTablesSink_;
};

// Shapes one reply of a plain operation (no exception handling here).
template <typename T>
ResultMap shapePlainReply(const Response<T>& reply, const PlainOperation<T>& op) {
    ResultMap answer;
    if (op.envelopeUnchanged) {
        answer = resultMap(reply.code, reply.message);
        if constexpr (std::is_same_v<T, Json>)
            answer["data"] = reply.data ? *reply.data : Json();
        else
            answer["data"] = reply.data ? op.toJson(*reply.data) : Json();
        return answer;
    }
    const bool succeeded = reply.code == 0 && (reply.data.has_value() || op.missingDataIsEmptyList);
    if (succeeded) {
        answer = resultMap(0, op.successMessage);
        answer[op.dataKey] = reply.data ? op.toJson(*reply.data) : Json::array();
    } else {
        answer = resultMap(reply.code, reply.message.empty() ? op.failText : reply.message);
        answer[op.dataKey] = op.failureData;
    }
    if (op.withStatus)
        answer["status"] = succeeded ? "success" : "error";
    return answer;
}

template <typename T> QCoro::Task<ResultMap> EndpointServices::runPlain(PlainOperation<T> op) {
    try {
        co_await runSessionSteps(op.steps);
        if (op.noTokenAnswer && !session_.token())
            co_return *op.noTokenAnswer;
        Response<T> reply = co_await op.call(session_.apiClient());
        co_return shapePlainReply(reply, op);
    } catch (...) {
        ResultMap answer = resultMap(500, op.errorPrefix + currentErrorText());
        answer[op.dataKey] = op.failureData;
        if (op.withStatus)
            answer["status"] = "error";
        co_return answer;
    }
}

template <typename T>
QCoro::Task<ResultMap>
EndpointServices::runCachedKind(std::optional<ResultMap>* slot, bool forced,
                                std::function<QCoro::Task<Response<T>>(backend::ApiClient&)> call,
                                std::function<Json(const T&)> toJson, std::string errorPrefix) {
    dropCachesOnAccountChange();
    if (!forced && slot->has_value() && stamp_.isFresh())
        co_return ResultMap(**slot); // a copy: co_return would move out of an lvalue
    std::string failure;
    try {
        co_await runSessionSteps(SessionSteps::loadAndSync);
        dropCachesOnAccountChange();
        if (!session_.token())
            co_return resultMap(401, "Authentication required", Json());
        Response<T> reply = co_await call(session_.apiClient());
        if (isRateLimitedReply(reply) && slot->has_value())
            co_return resultMap(429, kRateLimitedUsingCache, resultData(**slot));
        ResultMap wrapped = wrapServiceResult<T>(reply, toJson);
        if (resultCode(wrapped) == 0) {
            *slot = wrapped;
            stamp_.stamp();
        }
        co_return wrapped;
    } catch (...) {
        failure = currentErrorText();
    }
    if (!slot->has_value())
        co_return resultMap(500, errorPrefix + failure, Json());
    co_return resultMap(500, errorPrefix + failure + kUsingCachedDataSuffix, resultData(**slot));
}

} // namespace corvalin::api
