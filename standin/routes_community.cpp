// Referral programme, commissions, notices (with administrator publishing), support tickets
// and the rating.
#include "route_context.h"

#include "json_access.h"

#include <algorithm>

namespace standin {
namespace {

constexpr std::int64_t kMaxDepth = 5;

Json& listMember(Json& user, const char* key) {
    Json& list = user[key];
    if (!list.is_array())
        list = Json::array();
    return list;
}

std::vector<const Json*> referredBy(const StateStore& state, std::int64_t referrerId) {
    std::vector<const Json*> members;
    for (const auto& [key, user] : state.users().items()) {
        if (intMember(user, "referrer_id") == referrerId)
            members.push_back(&user);
    }
    return members;
}

std::int64_t totalCommission(const Json& user) {
    std::int64_t total = 0;
    for (const Json& commission : listOrEmpty(user, "commissions"))
        total += intMember(commission, "amount");
    return total;
}

Reply affiliateInfo(const ReadContext& context) {
    const Json& user = *context.user;
    const auto referred =
        static_cast<std::int64_t>(referredBy(context.state, intMember(user, "id")).size());
    Json info = Json::object();
    info["id"] = intMember(user, "id");
    info["code"] = textMember(user, "code");
    info["tier"] = referred >= 10 ? 3 : referred >= 3 ? 2 : 1;
    info["total_count"] = referred;
    info["total_commission"] = totalCommission(user);
    info["status"] = "active";
    info["created_at"] = textMember(user, "created_at");
    return success(info);
}

Json referralMember(const Json& member, std::int64_t referrerId) {
    Json json = Json::object();
    json["id"] = intMember(member, "id");
    json["code"] = textMember(member, "code");
    json["user_id"] = std::to_string(intMember(member, "id"));
    json["referrer_id"] = std::to_string(referrerId);
    json["count"] = static_cast<std::int64_t>(listOrEmpty(member, "orders").size());
    json["commission"] = 0;
    json["status"] = "active";
    json["created_at"] = textMember(member, "created_at");
    json["updated_at"] = textMember(member, "updated_at");
    return json;
}

Reply downline(const ReadContext& context) {
    const std::int64_t depth = context.read().integer("depth").value_or(3);
    if (depth < 1 || depth > kMaxDepth)
        throw ServiceFailure(400, "The depth must be 1 to 5");
    Json levels = Json::array();
    std::vector<std::int64_t> frontier{intMember(*context.user, "id")};
    for (std::int64_t level = 0; level < depth && !frontier.empty(); ++level) {
        Json members = Json::array();
        std::vector<std::int64_t> next;
        for (const std::int64_t referrer : frontier) {
            for (const Json* member : referredBy(context.state, referrer)) {
                members.push_back(referralMember(*member, referrer));
                next.push_back(intMember(*member, "id"));
            }
        }
        if (members.empty())
            break;
        levels.push_back(std::move(members));
        frontier = std::move(next);
    }
    Json result = Json::object();
    result["levels"] = levels.size();
    result["downline"] = std::move(levels);
    return success(result);
}

Reply commissionHistory(const ReadContext& context) {
    Json result = Json::object();
    result["commissions"] = listOrEmpty(*context.user, "commissions");
    result["total"] = totalCommission(*context.user);
    return success(result);
}

Reply commissionStats(const ReadContext& context) {
    const Json& commissions = listOrEmpty(*context.user, "commissions");
    const std::string month = serviceTimeNow().substr(0, 7);
    std::int64_t thisMonth = 0;
    Json byDistance = Json::object();
    for (const Json& commission : commissions) {
        if (textMember(commission, "created_at").rfind(month, 0) == 0)
            thisMonth += intMember(commission, "amount");
        const std::string distance = std::to_string(intMember(commission, "distance", 1));
        byDistance[distance] = intMember(byDistance, distance.c_str()) + 1;
    }
    Json result = Json::object();
    result["total_earned"] = totalCommission(*context.user);
    result["this_month"] = thisMonth;
    result["total_count"] = static_cast<std::int64_t>(commissions.size());
    result["total_commission"] = totalCommission(*context.user);
    result["by_distance"] = std::move(byDistance);
    return success(result);
}

bool isRead(const Json& user, const std::string& noticeId) {
    const Json& read = listOrEmpty(user, "read_notices");
    return std::find(read.begin(), read.end(), noticeId) != read.end();
}

std::int64_t unreadCount(const ReadContext& context) {
    std::int64_t unread = 0;
    for (const Json& notice : context.state.notices()) {
        if (!isRead(*context.user, textMember(notice, "id")))
            ++unread;
    }
    return unread;
}

Reply listNotices(const ReadContext& context) {
    Json notices = Json::array();
    for (const Json& notice : context.state.notices()) {
        Json entry = notice;
        entry["is_read"] = isRead(*context.user, textMember(notice, "id"));
        notices.push_back(std::move(entry));
    }
    std::reverse(notices.begin(), notices.end()); // newest first
    Json result = Json::object();
    result["notices"] = std::move(notices);
    result["unread_count"] = unreadCount(context);
    return success(result);
}

Reply noticeUnreadCount(const ReadContext& context) {
    return success(Json{{"unread_count", unreadCount(context)}});
}

Reply markNoticeRead(RouteContext& context) {
    const std::string& id = context.params.at(0);
    const Json& notices = context.state.notices();
    const bool known = std::any_of(notices.begin(), notices.end(), [&](const Json& notice) {
        return textMember(notice, "id") == id;
    });
    if (!known)
        throw ServiceFailure(404, "Notice not found");
    if (!isRead(*context.user, id))
        listMember(*context.user, "read_notices").push_back(id);
    context.changed = true;
    return success(Json{{"id", id}, {"is_read", true}});
}

Reply markAllNoticesRead(RouteContext& context) {
    std::int64_t marked = 0;
    for (const Json& notice : context.state.notices()) {
        const std::string id = textMember(notice, "id");
        if (isRead(*context.user, id))
            continue;
        listMember(*context.user, "read_notices").push_back(id);
        ++marked;
    }
    context.changed = true;
    return success(Json{{"marked", marked}});
}

// Only administrators publish; the client's composer shows for them but the check is here.
Reply publishNotice(RouteContext& context) {
    if (textMember(*context.user, "role") != "admin")
        throw ServiceFailure(403, "Administrator role required");
    const BodyReader body = context.read();
    Json notice = Json::object();
    notice["id"] = std::to_string(context.state.nextId("notice"));
    notice["title"] = body.requiredText("title");
    notice["content"] = body.requiredText("content");
    notice["status"] = "published";
    notice["created_at"] = serviceTimeNow();
    notice["updated_at"] = serviceTimeNow();
    context.state.notices().push_back(notice);
    context.changed = true;
    return success(notice, "Notice published");
}

Json* findTicket(RouteContext& context, const std::string& id) {
    for (Json& ticket : listMember(*context.user, "tickets")) {
        if (std::to_string(intMember(ticket, "id")) == id)
            return &ticket;
    }
    return nullptr;
}

Json ticketMessage(const std::string& from, const std::string& text) {
    Json message = Json::object();
    message["from"] = from;
    message["time"] = serviceTimeNow();
    message["txt"] = text;
    return message;
}

Reply listTickets(const ReadContext& context) {
    return success(Json{{"tickets", listOrEmpty(*context.user, "tickets")}});
}

Reply createTicket(RouteContext& context) {
    const BodyReader body = context.read();
    Json ticket = Json::object();
    ticket["id"] = context.state.nextId("ticket");
    ticket["user_id"] = std::to_string(intMember(*context.user, "id"));
    ticket["subject"] = body.requiredText("subject");
    ticket["content"] = body.requiredText("content");
    ticket["status"] = "open";
    ticket["responses"] = Json::array();
    ticket["created_at"] = serviceTimeNow();
    ticket["updated_at"] = serviceTimeNow();
    listMember(*context.user, "tickets").push_back(ticket);
    context.changed = true;
    return success(ticket, "Ticket created");
}

// The customer's reply; the stand-in's support desk acknowledges it at once.
Reply replyTicket(RouteContext& context) {
    const std::string response = context.read().requiredText("response");
    Json* ticket = findTicket(context, context.params.at(0));
    if (!ticket)
        throw ServiceFailure(404, "Ticket not found");
    if (textMember(*ticket, "status") == "closed")
        throw ServiceFailure(409, "The ticket is closed");
    Json& responses = (*ticket)["responses"];
    responses.push_back(ticketMessage("user", response));
    responses.push_back(ticketMessage("support", "Thank you, our team is looking into it."));
    (*ticket)["status"] = "admin_responded"; // the desk answered last
    (*ticket)["updated_at"] = serviceTimeNow();
    context.changed = true;
    return success(*ticket, "Reply sent");
}

Reply getReview(const ReadContext& context) {
    const auto review = context.user->find("review");
    return success(review != context.user->end() && review->is_object() ? *review : Json::object());
}

Reply submitReview(RouteContext& context) {
    const std::int64_t stars = context.read().requiredInteger("stars");
    if (stars < 1 || stars > 5)
        throw ServiceFailure(400, "The rating must be 1 to 5 stars");
    Json& review = (*context.user)["review"];
    if (!review.is_object()) {
        review = Json::object();
        review["created_at"] = serviceTimeNow();
    }
    review["stars"] = stars;
    review["updated_at"] = serviceTimeNow();
    context.changed = true;
    Json result = Json::object();
    result["stars"] = stars;
    result["created_at"] = review["created_at"];
    result["updated_at"] = review["updated_at"];
    return success(result, "Thank you for your rating");
}

} // namespace

void addCommunityRoutes(std::vector<Route>& routes) {
    // {method, pattern, access, handler, fixed, readOnly}
    routes.push_back({"GET", "/affiliate", Access::session, affiliateInfo, false, true});
    routes.push_back({"POST", "/affiliate", Access::session, downline, false, true});
    routes.push_back({"POST", "/commission", Access::session, commissionHistory, false, true});
    routes.push_back({"GET", "/commission", Access::session, commissionStats, false, true});
    routes.push_back({"GET", "/notices", Access::session, listNotices, false, true});
    routes.push_back(
        {"GET", "/notices/unread-count", Access::session, noticeUnreadCount, false, true});
    routes.push_back({"POST", "/notices/{id}/read", Access::session, markNoticeRead});
    routes.push_back({"POST", "/notices/read-all", Access::session, markAllNoticesRead});
    routes.push_back({"POST", "/admin/notices", Access::session, publishNotice});
    routes.push_back({"GET", "/ticket", Access::session, listTickets, false, true});
    routes.push_back({"POST", "/ticket", Access::session, createTicket});
    routes.push_back({"PUT", "/ticket/{id}", Access::session, replyTicket});
    routes.push_back({"GET", "/review", Access::session, getReview, false, true});
    routes.push_back({"POST", "/review", Access::session, submitReview});
}

} // namespace standin

namespace standin {

void seedNotices(StateStore& state) {
    if (!state.notices().empty())
        return;
    const std::pair<const char*, const char*> seeds[] = {
        {"Welcome to Corvalin", "Thanks for trying the service. Pick a zone and connect."},
        {"New zone: Frankfurt", "Servers in Frankfurt are now available to every member."}};
    for (const auto& [title, content] : seeds) {
        Json notice = Json::object();
        notice["id"] = std::to_string(state.nextId("notice"));
        notice["title"] = title;
        notice["content"] = content;
        notice["status"] = "published";
        notice["created_at"] = "2025-01-01T00:00:00Z";
        notice["updated_at"] = "2025-01-01T00:00:00Z";
        state.notices().push_back(std::move(notice));
    }
}

} // namespace standin
