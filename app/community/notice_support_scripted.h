#pragma once

// A notice and support port that answers from data set by its owner and records the calls it
// gets: the tests, the snapshot tool and the benchmark show the screens with it, with no
// service behind. A call can be held until the owner releases it (a busy state).

#include "community/notice_support_port.h"
#include "platform/one_shot.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace corvalin::community {

class ScriptedNoticeSupportPort final : public NoticeSupportPort {
    Q_OBJECT

public:
    using NoticeSupportPort::NoticeSupportPort;

    bool isAuthenticated() const override { return signedIn; }
    bool isAdmin() const override { return admin; }
    std::string accountKey() const override { return account; }
    Json user() const override { return userMap; }

    Json notices() const override { return noticeList; }
    std::int64_t unreadNoticeCount() const override { return unread; }
    bool noticesLoading() const override { return loading; }
    QCoro::Task<bool> loadNotices() override;
    QCoro::Task<bool> loadUnreadNoticeCount() override;
    QCoro::Task<bool> markNoticeRead(std::string id) override;
    QCoro::Task<bool> markAllNoticesRead() override;
    QCoro::Task<bool> publishNotice(std::string title, std::string content) override;

    QCoro::Task<Json> loadSupportTickets() override;
    QCoro::Task<std::optional<Json>> submitSupportTicket(std::string subject,
                                                         std::string content) override;
    QCoro::Task<Json> replyToTicket(std::int64_t ticketId, std::string text) override;

    bool hasTicketCache() const override { return ticketCache; }
    std::optional<Json> cachedTickets() const override { return cached; }
    void saveSupportTickets(const Json& tickets) override;
    SeenTimes ticketSeenTimes() const override { return seen; }
    void markTicketSeen(const std::string& ticketId, const std::string& timeText) override;

    QCoro::Task<std::optional<std::int64_t>> loadRating() override;
    QCoro::Task<bool> submitRating(std::int64_t stars) override;

    // Notices "n1".."nN" (the first `unreadCount` unread), newest first, one a day apart.
    static Json sampleNotices(int count, int unreadCount);
    // Tickets of every status, one of them with support answers.
    static Json sampleTickets();

    bool signedIn = true;
    bool admin = false;
    std::string account = "account-a";
    Json userMap = Json{{"id", 7}, {"uuid", "account-a"}};
    Json noticeList = Json::array();
    std::int64_t unread = 0;
    bool loading = false;
    // What the next loads answer (the list is taken over by loadNotices when set).
    std::optional<Json> noticesOnLoad;
    std::optional<std::int64_t> unreadOnLoad;
    bool loadAnswer = true;
    bool markAnswer = true;
    bool publishAnswer = true;

    Json ticketList = Json::array();
    std::optional<Json> submitAnswer;       // none: the service answers without a ticket
    std::optional<std::string> submitError; // set: the submit throws with this text
    Json replyAnswer = Json{{"success", true}};
    bool ticketCache = true;
    std::optional<Json> cached;
    SeenTimes seen;

    std::optional<std::int64_t> storedStars;
    bool ratingAnswer = true;
    bool ratingThrows = false;

    // While set and not completed, every call waits for it.
    std::shared_ptr<platform::OneShot<bool>> hold;
    // Runs inside a call before it answers (a test changes the data or fails the call).
    std::function<void(const std::string& call)> onCall;
    // Calls in order: "loadNotices", "markNoticeRead(n1)", "publishNotice(title|content)", ...
    std::vector<std::string> calls;
    int callCount(const std::string& call) const;

private:
    QCoro::Task<> enter(std::string call);
};

} // namespace corvalin::community
