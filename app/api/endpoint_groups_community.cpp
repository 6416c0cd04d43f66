#include "api/endpoint_groups_community.h"

#include "api/endpoint_decoders.h"

namespace corvalin::api {

QCoro::Task<Response<DownlineTree>> AffiliateApi::getDownline(std::optional<std::int64_t> depth) {
    return perform<DownlineTree>(client_,
                                 postRead("/affiliate", true, DownlineRequest{depth}.toJson()),
                                 recordDecoder<DownlineTree>());
}

QCoro::Task<Response<AffiliateInfo>> AffiliateApi::getInfo() {
    return perform<AffiliateInfo>(client_, operation("GET", "/affiliate", true),
                                  recordDecoder<AffiliateInfo>());
}

QCoro::Task<Response<Json>> NoticeApi::list() {
    return perform<Json>(client_, operation("GET", "/notices", true), objectDecoder());
}

QCoro::Task<Response<Json>> NoticeApi::unreadCount() {
    return perform<Json>(client_, operation("GET", "/notices/unread-count", true), objectDecoder());
}

QCoro::Task<Response<Json>> NoticeApi::markRead(const std::string& id) {
    return perform<Json>(
        client_, operation("POST", pathWith("/notices/", id, "/read"), true, Json::object()),
        objectDecoder());
}

QCoro::Task<Response<Json>> NoticeApi::markAllRead() {
    return perform<Json>(client_, operation("POST", "/notices/read-all", true, Json::object()),
                         objectDecoder());
}

QCoro::Task<Response<Json>> NoticeApi::publish(const std::string& title,
                                               const std::string& content) {
    return perform<Json>(
        client_,
        operation("POST", "/admin/notices", true, Json{{"title", title}, {"content", content}}),
        objectDecoder());
}

QCoro::Task<Response<CommissionHistory>> CommissionApi::getHistory() {
    return perform<CommissionHistory>(client_, postRead("/commission", true),
                                      recordDecoder<CommissionHistory>());
}

QCoro::Task<Response<CommissionStats>> CommissionApi::getStats() {
    return perform<CommissionStats>(client_, operation("GET", "/commission", true),
                                    recordDecoder<CommissionStats>());
}

QCoro::Task<Response<Review>> ReviewApi::submit(std::int64_t stars) {
    return perform<Review>(client_,
                           operation("POST", "/review", true, RatingRequest{stars}.toJson()),
                           recordDecoder<Review>());
}

QCoro::Task<Response<Review>> ReviewApi::get() {
    return perform<Review>(client_, operation("GET", "/review", true), recordDecoder<Review>());
}

QCoro::Task<Response<std::vector<SupportTicket>>> TicketApi::list() {
    return perform<std::vector<SupportTicket>>(client_, operation("GET", "/ticket", true),
                                               listDecoder<SupportTicket>("tickets"));
}

QCoro::Task<Response<SupportTicket>> TicketApi::create(const std::string& subject,
                                                       const std::string& content) {
    return perform<SupportTicket>(
        client_, operation("POST", "/ticket", true, TicketRequest{subject, content}.toJson()),
        recordDecoder<SupportTicket>());
}

QCoro::Task<Response<SupportTicket>> TicketApi::reply(std::int64_t id,
                                                      const std::string& response) {
    return perform<SupportTicket>(client_,
                                  operation("PUT", pathWith("/ticket/", std::to_string(id)), true,
                                            TicketReplyRequest{response}.toJson()),
                                  recordDecoder<SupportTicket>());
}

} // namespace corvalin::api
