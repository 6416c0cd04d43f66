#pragma once

#include "api/provider_core.h"
#include "api/provider_lists.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace corvalin::api {

// The provider's notices (list, unread count, read marks, the administrators' publishing),
// support tickets and the star rating. Notices live in the provider; tickets and the rating
// go straight to the screen that asked. Notice operations never throw and never set the last
// error; ticket listing and replies report time-outs there.
class NoticesSupport {
public:
    static constexpr std::size_t kTitleMin = 5, kTitleMax = 100;
    static constexpr std::size_t kContentMin = 10, kContentMax = 5000;

    NoticesSupport(ProviderCore& core, CommunityState& community)
        : core_(core), community_(community) {}

    // True when a notice list was stored; a second load while one runs answers false at once.
    QCoro::Task<bool> loadNotices();
    QCoro::Task<bool> loadUnreadNoticeCount();
    // True when the notice is (now) read; false when it is not listed or the service refused.
    QCoro::Task<bool> markNoticeRead(std::string id);
    QCoro::Task<bool> markAllNoticesRead();
    // Refused without a request unless `isAdmin` and the trimmed texts are within bounds; the
    // service checks the role again.
    QCoro::Task<bool> publishNotice(std::string title, std::string content, bool isAdmin);

    // The user's tickets; an empty list on failure.
    QCoro::Task<Json> loadSupportTickets();
    // The new ticket (or none); throws with the service's message when it is refused.
    QCoro::Task<std::optional<Json>> submitSupportTicket(std::string subject, std::string content);
    // {"success": true} or {"success": false, "error": text}.
    QCoro::Task<Json> replyToTicket(std::int64_t ticketId, std::string response);

    QCoro::Task<std::optional<std::int64_t>> loadRating();
    QCoro::Task<bool> submitRating(std::int64_t stars);

private:
    QCoro::Task<Json> fetchTickets();
    QCoro::Task<Json> sendReply(std::int64_t ticketId, std::string response);

    ProviderCore& core_;
    CommunityState& community_;
};

} // namespace corvalin::api
