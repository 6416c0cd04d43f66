#include "api/notices_support.h"

#include "api/json_reading.h"
#include "api/support_records.h"
#include "platform/ascii_text.h"
#include "platform/logging.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvalin::api {

namespace {

bool isRead(const Json& notice) {
    const Json* read = presentMember(notice, "is_read");
    return read && read->is_boolean() && read->get<bool>();
}

std::int64_t cutToInteger(const Json& number) {
    return number.is_number_integer() ? number.get<std::int64_t>()
                                      : static_cast<std::int64_t>(std::trunc(number.get<double>()));
}

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The notices of a list answer worth showing: id, title and content all present.
Json shownNotices(const Json& entries) {
    Json kept = Json::array();
    for (const Json& entry : entries) {
        const Notice notice = Notice::fromJson(requireObject(entry, "notice"));
        if (!notice.id.empty() && !notice.title.empty() && !notice.content.empty())
            kept.push_back(notice.toJson());
    }
    return kept;
}

} // namespace

// --- notices ------------------------------------------------------------------------------------

QCoro::Task<bool> NoticesSupport::loadNotices() {
    if (!core_.isSignedIn()) {
        community_.notices = Json::array();
        community_.unreadNoticeCount = 0;
        core_.notify();
        co_return false;
    }
    if (community_.noticesLoading)
        co_return false;
    community_.noticesLoading = true;
    core_.notify();
    bool stored = false;
    try {
        ResultMap answer = co_await core_.services().getNotices();
        const Json& data = resultData(answer);
        const Json* entries = presentMember(data, "notices");
        if (resultCode(answer) == 0 && entries && entries->is_array()) {
            Json kept = shownNotices(*entries);
            std::int64_t unread = 0;
            if (const Json* count = presentMember(data, "unread_count");
                count && count->is_number()) {
                unread = cutToInteger(*count);
            } else {
                for (const Json& notice : kept)
                    unread += isRead(notice) ? 0 : 1;
            }
            community_.notices = std::move(kept);
            community_.unreadNoticeCount = unread;
            stored = true;
        }
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading notices: ", currentErrorText());
    }
    community_.noticesLoading = false;
    core_.notify();
    co_return stored;
}

QCoro::Task<bool> NoticesSupport::loadUnreadNoticeCount() {
    if (!core_.isSignedIn()) {
        if (community_.unreadNoticeCount != 0) {
            community_.unreadNoticeCount = 0;
            core_.notify();
        }
        co_return false;
    }
    try {
        ResultMap answer = co_await core_.services().getUnreadNoticeCount();
        const Json* count = presentMember(resultData(answer), "unread_count");
        if (resultCode(answer) != 0 || !count || !count->is_number())
            co_return false;
        community_.unreadNoticeCount = cutToInteger(*count);
        core_.notify();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> NoticesSupport::markNoticeRead(std::string id) {
    auto found =
        std::find_if(community_.notices.begin(), community_.notices.end(), [&](const Json& notice) {
            const Json* noticeId = presentMember(notice, "id");
            return noticeId && textForm(*noticeId) == id;
        });
    if (found == community_.notices.end())
        co_return false;
    if (isRead(*found))
        co_return true;
    ResultMap answer = co_await core_.services().markNoticeRead(id);
    if (resultCode(answer) != 0) {
        core_.notify();
        co_return false;
    }
    // A load may have replaced the list meanwhile: mark the notice where it is now.
    for (Json& notice : community_.notices) {
        const Json* noticeId = presentMember(notice, "id");
        if (noticeId && textForm(*noticeId) == id) {
            notice["is_read"] = true;
            break;
        }
    }
    if (community_.unreadNoticeCount > 0)
        --community_.unreadNoticeCount;
    core_.notify();
    co_return true;
}

QCoro::Task<bool> NoticesSupport::markAllNoticesRead() {
    if (community_.unreadNoticeCount == 0)
        co_return true;
    ResultMap answer = co_await core_.services().markAllNoticesRead();
    if (resultCode(answer) != 0) {
        core_.notify();
        co_return false;
    }
    Json marked = Json::array();
    for (const Json& notice : community_.notices) {
        Json copy = notice;
        if (!isRead(copy))
            copy["is_read"] = true;
        marked.push_back(std::move(copy));
    }
    community_.notices = std::move(marked);
    community_.unreadNoticeCount = 0;
    core_.notify();
    co_return true;
}

QCoro::Task<bool> NoticesSupport::publishNotice(std::string title, std::string content,
                                                bool isAdmin) {
    const std::string trimmedTitle = platform::trimmed(title);
    const std::string trimmedContent = platform::trimmed(content);
    const std::size_t titleLength = characterCount(trimmedTitle);
    const std::size_t contentLength = characterCount(trimmedContent);
    if (!isAdmin || titleLength < kTitleMin || titleLength > kTitleMax ||
        contentLength < kContentMin || contentLength > kContentMax)
        co_return false;
    ResultMap answer = co_await core_.services().publishNotice(trimmedTitle, trimmedContent);
    if (resultCode(answer) != 0) {
        core_.notify();
        co_return false;
    }
    co_await loadNotices();
    co_return true;
}

// --- support tickets ----------------------------------------------------------------------------

QCoro::Task<Json> NoticesSupport::fetchTickets() {
    ResultMap answer = co_await core_.services().getSupportTickets();
    Json tickets = Json::array();
    if (resultCode(answer) == 0 && resultData(answer).is_array()) {
        for (const Json& entry : resultData(answer))
            tickets.push_back(entry);
    }
    co_return tickets;
}

QCoro::Task<Json> NoticesSupport::loadSupportTickets() {
    backend::ApiResult<Json> result =
        co_await backend::callWithTimeout<Json>(fetchTickets(), {}, false, core_.timers());
    if (!result.ok) {
        core_.setLastError(result.error);
        core_.notify();
        co_return Json::array();
    }
    co_return result.value.value_or(Json::array());
}

QCoro::Task<std::optional<Json>> NoticesSupport::submitSupportTicket(std::string subject,
                                                                     std::string content) {
    ResultMap answer = co_await core_.services().submitSupportTicket(subject, content);
    if (resultCode(answer) != 0) {
        const std::string message = resultMessage(answer);
        throw std::runtime_error(message.empty() ? "Support request failed" : message);
    }
    const Json& data = resultData(answer);
    if (data.is_null())
        co_return std::nullopt;
    co_return std::optional<Json>(data);
}

QCoro::Task<Json> NoticesSupport::sendReply(std::int64_t ticketId, std::string response) {
    ResultMap answer = co_await core_.services().replyToTicket(ticketId, response);
    Json outcome = Json::object();
    if (resultCode(answer) == 0) {
        outcome["success"] = true;
        co_return outcome;
    }
    const std::string message = resultMessage(answer);
    outcome["success"] = false;
    outcome["error"] = message.empty() ? "Unknown error" : message;
    co_return outcome;
}

QCoro::Task<Json> NoticesSupport::replyToTicket(std::int64_t ticketId, std::string response) {
    backend::ApiResult<Json> result = co_await backend::callWithTimeout<Json>(
        sendReply(ticketId, std::move(response)), {}, false, core_.timers());
    if (!result.ok) {
        const std::string text = result.error.value_or("");
        core_.setLastError(text);
        core_.notify();
        Json outcome = Json::object();
        outcome["success"] = false;
        outcome["error"] = text;
        co_return outcome;
    }
    if (!result.value) {
        Json outcome = Json::object();
        outcome["success"] = false;
        co_return outcome;
    }
    co_return Json(*result.value);
}

// --- rating -------------------------------------------------------------------------------------

QCoro::Task<std::optional<std::int64_t>> NoticesSupport::loadRating() {
    if (!core_.isSignedIn())
        co_return std::nullopt;
    try {
        ResultMap answer = co_await core_.services().getRating();
        const Json& data = resultData(answer);
        if (resultCode(answer) != 0 || !data.is_object())
            co_return std::nullopt;
        const Json* stars = presentMember(data, "stars");
        if (!stars || !stars->is_number())
            co_return std::nullopt;
        co_return cutToInteger(*stars);
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error loading rating: ", currentErrorText());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> NoticesSupport::submitRating(std::int64_t stars) {
    if (!core_.isSignedIn())
        co_return false;
    try {
        ResultMap answer = co_await core_.services().submitRating(stars);
        co_return resultCode(answer) == 0;
    } catch (...) {
        platform::log::warn(platform::log::apiProvider(),
                            "Error submitting rating: ", currentErrorText());
        co_return false;
    }
}

} // namespace corvalin::api
