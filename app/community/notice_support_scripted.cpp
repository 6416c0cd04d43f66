#include "community/notice_support_scripted.h"

#include "api/time_text.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace corvalin::community {

QCoro::Task<> ScriptedNoticeSupportPort::enter(std::string call) {
    calls.push_back(call);
    if (hold && !hold->isCompleted()) {
        auto gate = hold;
        co_await gate->wait();
    }
    if (onCall)
        onCall(call);
}

int ScriptedNoticeSupportPort::callCount(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

QCoro::Task<bool> ScriptedNoticeSupportPort::loadNotices() {
    if (loading)
        co_return false;
    loading = true;
    emit changed();
    co_await enter("loadNotices");
    loading = false;
    if (loadAnswer) {
        if (noticesOnLoad)
            noticeList = *noticesOnLoad;
        if (unreadOnLoad)
            unread = *unreadOnLoad;
    }
    emit changed();
    co_return loadAnswer;
}

QCoro::Task<bool> ScriptedNoticeSupportPort::loadUnreadNoticeCount() {
    co_await enter("loadUnreadNoticeCount");
    if (unreadOnLoad && *unreadOnLoad != unread) {
        unread = *unreadOnLoad;
        emit changed();
    }
    co_return true;
}

QCoro::Task<bool> ScriptedNoticeSupportPort::markNoticeRead(std::string id) {
    co_await enter("markNoticeRead(" + id + ")");
    if (!markAnswer)
        co_return false;
    for (Json& notice : noticeList) {
        if (notice.value("id", "") == id && !notice.value("is_read", false)) {
            notice["is_read"] = true;
            unread = std::max<std::int64_t>(0, unread - 1);
        }
    }
    emit changed();
    co_return true;
}

QCoro::Task<bool> ScriptedNoticeSupportPort::markAllNoticesRead() {
    co_await enter("markAllNoticesRead");
    if (!markAnswer)
        co_return false;
    for (Json& notice : noticeList)
        notice["is_read"] = true;
    unread = 0;
    emit changed();
    co_return true;
}

QCoro::Task<bool> ScriptedNoticeSupportPort::publishNotice(std::string title, std::string content) {
    co_await enter("publishNotice(" + title + "|" + content + ")");
    co_return publishAnswer&& admin;
}

QCoro::Task<Json> ScriptedNoticeSupportPort::loadSupportTickets() {
    co_await enter("loadSupportTickets");
    co_return Json(ticketList);
}

QCoro::Task<std::optional<Json>>
ScriptedNoticeSupportPort::submitSupportTicket(std::string subject, std::string content) {
    co_await enter("submitSupportTicket(" + subject + "|" + content + ")");
    if (submitError)
        throw std::runtime_error(*submitError);
    co_return submitAnswer;
}

QCoro::Task<Json> ScriptedNoticeSupportPort::replyToTicket(std::int64_t ticketId,
                                                           std::string text) {
    co_await enter("replyToTicket(" + std::to_string(ticketId) + "|" + text + ")");
    co_return Json(replyAnswer);
}

void ScriptedNoticeSupportPort::saveSupportTickets(const Json& tickets) {
    if (!ticketCache)
        return;
    cached = tickets;
    emit ticketCacheChanged();
}

void ScriptedNoticeSupportPort::markTicketSeen(const std::string& ticketId,
                                               const std::string& timeText) {
    // The cache store's rule: only a readable, later time replaces the held one.
    const auto next = api::tryParseServerTime(timeText);
    if (!ticketCache || ticketId.empty() || !next)
        return;
    const auto held = seen.find(ticketId);
    if (held != seen.end()) {
        const auto old = api::tryParseServerTime(held->second);
        if (old && old->wall >= next->wall)
            return;
    }
    seen[ticketId] = timeText;
    emit ticketCacheChanged();
}

QCoro::Task<std::optional<std::int64_t>> ScriptedNoticeSupportPort::loadRating() {
    co_await enter("loadRating");
    if (ratingThrows)
        throw std::runtime_error("rating unavailable");
    co_return storedStars;
}

QCoro::Task<bool> ScriptedNoticeSupportPort::submitRating(std::int64_t stars) {
    co_await enter("submitRating(" + std::to_string(stars) + ")");
    if (ratingThrows)
        throw std::runtime_error("rating unavailable");
    if (ratingAnswer)
        storedStars = stars;
    co_return ratingAnswer;
}

Json ScriptedNoticeSupportPort::sampleNotices(int count, int unreadCount) {
    using namespace std::chrono;
    Json list = Json::array();
    const auto now = api::utcNow().wall;
    for (int i = 0; i < count; ++i) {
        const std::string id = "n" + std::to_string(i + 1);
        Json notice = Json::object();
        notice["id"] = id;
        notice["title"] = i % 3 == 0 ? "Scheduled maintenance in Frankfurt"
                                     : "New servers are available (" + id + ")";
        notice["content"] = i % 2 == 0
                                ? "We will update the Frankfurt servers on Sunday between 02:00 "
                                  "and 03:00 UTC. Connections may drop briefly."
                                : "Three new zones joined the network. Pick one in the server "
                                  "list to try it.";
        notice["created_at"] = api::writeTime(api::utcFromMicros(now - hours(24 * i + 5)));
        notice["is_read"] = i >= unreadCount;
        list.push_back(std::move(notice));
    }
    return list;
}

Json ScriptedNoticeSupportPort::sampleTickets() {
    using namespace std::chrono;
    const auto now = api::utcNow().wall;
    const auto at = [now](auto ago) { return api::writeTime(api::utcFromMicros(now - ago)); };
    Json answered = Json{{"id", 104},
                         {"subject", "Cannot connect from the hotel network"},
                         {"content", "The app stays on connecting when I use the hotel Wi-Fi."
                                     "\n\n---\nDevice: Linux desktop"},
                         {"status", "admin_responded"},
                         {"created_at", at(hours(3))}};
    answered["responses"] = Json::array(
        {Json{{"from", "support"},
              {"time", at(hours(2))},
              {"txt", "Hotel networks often block the default port. Please try the global "
                      "route mode and tell us whether it connects."}},
         Json{{"from", "user"}, {"time", at(minutes(90))}, {"txt", "That works, thank you!"}},
         Json{{"from", "support"}, {"time", at(minutes(40))}, {"txt", "Glad to hear it."}}});
    return Json::array(
        {answered,
         Json{{"id", 103},
              {"subject", "Invoice for my last order"},
              {"content", "Could you send me an invoice for the annual plan?"},
              {"status", "open"},
              {"created_at", at(hours(26))}},
         Json{{"id", 102},
              {"subject", "Speed drops in the evening"},
              {"content", "Between 20:00 and 23:00 the speed falls to about a tenth."},
              {"status", "user_responded"},
              {"created_at", at(hours(24 * 4))}},
         Json{{"id", 101},
              {"subject", "Refund request"},
              {"content", "I bought the wrong plan by mistake."},
              {"status", "closed"},
              {"created_at", at(hours(24 * 20))}}});
}

} // namespace corvalin::community
