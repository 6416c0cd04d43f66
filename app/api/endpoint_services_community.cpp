// Referral, commission, notice, rating and ticket operations of the endpoint-service layer.
#include "api/endpoint_groups_community.h"
#include "api/endpoint_services.h"
#include "backend/api_client.h"

namespace corvalin::api {

namespace {

// The record type must be named at the call, since no argument exists to deduce it from. Each
// record type needs its own toJson.
template <typename Record> std::function<Json(const Record&)> recordToJson() {
    return [](const Record& record) { return record.toJson(); };
}

// Keeps the order of the records; an empty list becomes an empty array, not null.
template <typename Record> Json listToJson(const std::vector<Record>& records) {
    Json out = Json::array();
    for (const Record& record : records)
        out.push_back(record.toJson());
    return out;
}

Json identity(const Json& value) {
    return value;
}

// A wrapper over a cached kind: code 0 with its own message and the same data; any other code
// passes through with the map's message or the wrapper's fallback, and no data.
ResultMap rewrapCachedKind(const ResultMap& inner, const char* successMessage,
                           const char* failText) {
    // Only the code decides. Code 0 replaces the inner message and keeps the data. Code 401 with
    // "Expired" stays as it is, while 401 with an empty message gets the wrapper's fallback; both
    // lose their data.
    const int code = resultCode(inner);
    if (code == 0)
        return resultMap(0, successMessage, resultData(inner));
    std::string message = resultMessage(inner);
    return resultMap(code, message.empty() ? failText : message, Json());
}

PlainOperation<Json>
envelopeOperation(std::function<QCoro::Task<Response<Json>>(backend::ApiClient&)> call,
                  std::string errorPrefix) {
    // No success or failure text is set, because the service's own envelope is passed on. Only the
    // error prefix is needed, for requests that throw.
    PlainOperation<Json> op;
    op.call = std::move(call);
    op.toJson = identity;
    op.errorPrefix = std::move(errorPrefix);
    op.envelopeUnchanged = true;
    return op;
}

// Shared by both rating operations. The "status" member is added by hand, since this answer is
// given without a reply to derive it from.
ResultMap notAuthenticatedWithStatus() {
    ResultMap answer = resultMap(401, "Not authenticated", Json());
    answer["status"] = "error";
    return answer;
}

} // namespace

// --- cached kinds ---------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::getAffiliateInfo() {
    // The cache slot is passed by address so that the shared routine can both read and fill it.
    // The false stands where the commission operations pass their force flag, so callers of this
    // method have no way to ask for a refresh.
    co_return co_await runCachedKind<AffiliateInfo>(
        &cachedAffiliateInfo_, false,
        [](backend::ApiClient& client) { return AffiliateApi(client).getInfo(); },
        recordToJson<AffiliateInfo>(), "Failed to fetch affiliate info: ");
}

QCoro::Task<ResultMap> EndpointServices::getAffiliateDownline(std::optional<std::int64_t> depth) {
    // A given depth forces a fetch, because the single slot does not record which depth its tree
    // was read with. No depth passes false, so a cached tree may answer; depth 3 passes true and
    // goes to the service.
    co_return co_await runCachedKind<DownlineTree>(
        &cachedDownline_, depth.has_value(),
        [depth](backend::ApiClient& client) { return AffiliateApi(client).getDownline(depth); },
        recordToJson<DownlineTree>(), "Failed to fetch affiliate downline: ");
}

QCoro::Task<ResultMap> EndpointServices::getCommissionHistory(bool force) {
    // Here the caller decides: force set to true asks for fresh data, false lets the cached
    // history answer.
    co_return co_await runCachedKind<CommissionHistory>(
        &cachedCommissionHistory_, force,
        [](backend::ApiClient& client) { return CommissionApi(client).getHistory(); },
        recordToJson<CommissionHistory>(), "Failed to fetch commission history: ");
}

QCoro::Task<ResultMap> EndpointServices::getCommissionStats(bool force) {
    // Has its own slot, so refreshing the stats leaves the cached history alone, and the other way
    // round.
    co_return co_await runCachedKind<CommissionStats>(
        &cachedCommissionStats_, force,
        [](backend::ApiClient& client) { return CommissionApi(client).getStats(); },
        recordToJson<CommissionStats>(), "Failed to fetch commission stats: ");
}

QCoro::Task<ResultMap> EndpointServices::getReferralCode() {
    // No request of its own: the code is part of the affiliate info, so both methods share one
    // cache slot and differ only in their messages.
    ResultMap inner = co_await getAffiliateInfo();
    co_return rewrapCachedKind(inner, "Referral code retrieved", "Failed to get referral code");
}

QCoro::Task<ResultMap> EndpointServices::getCommissionStatsResult(bool force) {
    // The force flag is passed straight on, so a refresh asked for through this wrapper also
    // renews what getCommissionStats returns.
    ResultMap inner = co_await getCommissionStats(force);
    co_return rewrapCachedKind(inner, "Commission stats retrieved",
                               "Failed to get commission stats");
}

QCoro::Task<ResultMap> EndpointServices::getReferralStatsResult() {
    // Passing no depth is what permits the cached tree; any number here would force a request each
    // time.
    ResultMap inner = co_await getAffiliateDownline(std::nullopt);
    co_return rewrapCachedKind(inner, "Referral stats retrieved", "Failed to get referral stats");
}

QCoro::Task<ResultMap> EndpointServices::getDownlineResult(std::int64_t depth) {
    // The plain number becomes an optional that holds a value, so this call always forces a fetch,
    // even for depth 0.
    ResultMap inner = co_await getAffiliateDownline(depth);
    co_return rewrapCachedKind(inner, "Downline data retrieved", "Failed to get downline data");
}

QCoro::Task<ResultMap> EndpointServices::getCommissionHistoryResult(bool force) {
    // Only the message and the failure data are changed by the wrapper; the caching is left to the
    // inner call.
    ResultMap inner = co_await getCommissionHistory(force);
    co_return rewrapCachedKind(inner, "Commission history retrieved",
                               "Failed to get commission history");
}

// --- notices: the envelope unchanged ------------------------------------------------------------
// Each operation is built into a local first: GCC 12 destroys a temporary argument of an
// awaited call twice.

QCoro::Task<ResultMap> EndpointServices::getNotices() {
    // The caller receives the service's code, message and data as they came, so this method has no
    // success text of its own.
    PlainOperation<Json> op =
        envelopeOperation([](backend::ApiClient& client) { return NoticeApi(client).list(); },
                          "Failed to get notices: ");
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getUnreadNoticeCount() {
    PlainOperation<Json> op = envelopeOperation(
        [](backend::ApiClient& client) { return NoticeApi(client).unreadCount(); },
        "Failed to get unread notice count: ");
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::markNoticeRead(std::string id) {
    // The lambda owns a copy of the id, because it is called later, inside runPlain, and must not
    // depend on a reference.
    PlainOperation<Json> op = envelopeOperation(
        [id](backend::ApiClient& client) { return NoticeApi(client).markRead(id); },
        "Failed to mark notice as read: ");
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::markAllNoticesRead() {
    PlainOperation<Json> op = envelopeOperation(
        [](backend::ApiClient& client) { return NoticeApi(client).markAllRead(); },
        "Failed to mark all notices as read: ");
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::publishNotice(std::string title, std::string content) {
    // Both texts are copied into the lambda for the same reason as the id in markNoticeRead.
    PlainOperation<Json> op = envelopeOperation(
        [title, content](backend::ApiClient& client) {
            return NoticeApi(client).publish(title, content);
        },
        "Failed to publish notice: ");
    co_return co_await runPlain(std::move(op));
}

// --- rating -------------------------------------------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::submitRating(std::int64_t stars) {
    PlainOperation<Review> op;
    // Rating needs a signed-in user, so the answer for a missing token is prepared in advance and
    // no request has to be made to find that out.
    op.noTokenAnswer = notAuthenticatedWithStatus();
    op.call = [stars](backend::ApiClient& client) { return ReviewApi(client).submit(stars); };
    op.toJson = recordToJson<Review>();
    op.successMessage = "Rating submitted successfully";
    op.failText = "Failed to submit rating";
    op.errorPrefix = "Failed to submit rating: ";
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getRating() {
    PlainOperation<Review> op;
    // Reading the rating has the same precondition as submitting it and gives the same answer
    // without a token.
    op.noTokenAnswer = notAuthenticatedWithStatus();
    op.call = [](backend::ApiClient& client) { return ReviewApi(client).get(); };
    // Submitting and reading both return a Review, so callers find the same data form in either
    // answer.
    op.toJson = recordToJson<Review>();
    op.successMessage = "Rating retrieved successfully";
    op.failText = "Failed to get rating";
    op.errorPrefix = "Failed to get rating: ";
    op.withStatus = true;
    co_return co_await runPlain(std::move(op));
}

// --- support tickets (the token is only synced) --------------------------------------------------

QCoro::Task<ResultMap> EndpointServices::submitSupportTicket(std::string subject,
                                                             std::string content) {
    PlainOperation<SupportTicket> op;
    // The three ticket operations are the ones that set this step; the others keep the operation's
    // default. Removing it would change how the session is prepared before the request.
    op.steps = SessionSteps::syncOnly;
    // Subject and content are captured by value, since the request starts only when runPlain calls
    // the lambda.
    op.call = [subject, content](backend::ApiClient& client) {
        return TicketApi(client).create(subject, content);
    };
    op.toJson = recordToJson<SupportTicket>();
    op.successMessage = "Support ticket submitted successfully";
    op.failText = "Failed to submit support ticket";
    op.errorPrefix = "Failed to submit support ticket: ";
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::getSupportTickets() {
    PlainOperation<std::vector<SupportTicket>> op;
    op.steps = SessionSteps::syncOnly;
    op.call = [](backend::ApiClient& client) { return TicketApi(client).list(); };
    // The record type is written out so that one instance of the template is chosen; the operation
    // stores it like any other conversion function.
    op.toJson = listToJson<SupportTicket>;
    op.successMessage = "Support tickets retrieved";
    op.failText = "Failed to get support tickets";
    op.errorPrefix = "Failed to get support tickets: ";
    // A success without data is answered with an empty list, so a user who has no tickets does not
    // look like an error.
    op.missingDataIsEmptyList = true;
    co_return co_await runPlain(std::move(op));
}

QCoro::Task<ResultMap> EndpointServices::replyToTicket(std::int64_t id, std::string response) {
    PlainOperation<SupportTicket> op;
    op.steps = SessionSteps::syncOnly;
    // Ticket id and text travel together in the lambda's own copies until the request is made.
    op.call = [id, response](backend::ApiClient& client) {
        return TicketApi(client).reply(id, response);
    };
    // The ticket in the service's reply becomes the data, in the same form as after
    // submitSupportTicket, so one reader can handle both answers.
    op.toJson = recordToJson<SupportTicket>();
    op.successMessage = "Reply sent successfully";
    op.failText = "Failed to reply to ticket";
    op.errorPrefix = "Failed to reply to ticket: ";
    co_return co_await runPlain(std::move(op));
}

} // namespace corvalin::api
