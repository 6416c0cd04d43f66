#pragma once

// What the support, notice and rating screens use of the app-wide provider and of the cache
// store's ticket keys. `ProviderNoticeSupportPort` serves the app over the ApiProvider;
// tests, the snapshot tool and the benchmark put `ScriptedNoticeSupportPort` in its place as
// the app's provider object. Every change of what it holds ends in `changed()`.

#include "community/support_rules.h"
#include "platform/json.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvalin::community {

class NoticeSupportPort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // --- session ------------------------------------------------------------------------------
    virtual bool isAuthenticated() const = 0;
    virtual bool isAdmin() const = 0;
    // The user's "uuid", else "id", else empty.
    virtual std::string accountKey() const = 0;
    // The current user map, or null.
    virtual Json user() const = 0;

    // --- notices ------------------------------------------------------------------------------
    // The notice maps ("id", "title", "content", "created_at", "is_read") in the service's
    // order.
    virtual Json notices() const = 0;
    virtual std::int64_t unreadNoticeCount() const = 0;
    virtual bool noticesLoading() const = 0;
    virtual QCoro::Task<bool> loadNotices() = 0;
    virtual QCoro::Task<bool> loadUnreadNoticeCount() = 0;
    virtual QCoro::Task<bool> markNoticeRead(std::string id) = 0;
    virtual QCoro::Task<bool> markAllNoticesRead() = 0;
    virtual QCoro::Task<bool> publishNotice(std::string title, std::string content) = 0;

    // --- support tickets ----------------------------------------------------------------------
    virtual QCoro::Task<Json> loadSupportTickets() = 0;
    virtual QCoro::Task<std::optional<Json>> submitSupportTicket(std::string subject,
                                                                 std::string content) = 0;
    virtual QCoro::Task<Json> replyToTicket(std::int64_t ticketId, std::string text) = 0;

    // --- the cache store's tickets and seen times (nothing held without a cache store) -------
    virtual bool hasTicketCache() const = 0;
    virtual std::optional<Json> cachedTickets() const = 0;
    virtual void saveSupportTickets(const Json& tickets) = 0;
    virtual SeenTimes ticketSeenTimes() const = 0;
    virtual void markTicketSeen(const std::string& ticketId, const std::string& timeText) = 0;

    // --- rating -------------------------------------------------------------------------------
    virtual QCoro::Task<std::optional<std::int64_t>> loadRating() = 0;
    virtual QCoro::Task<bool> submitRating(std::int64_t stars) = 0;

signals:
    void changed();
    // The cached tickets or their seen times changed (the profile's support dot follows it).
    void ticketCacheChanged();
};

// The port the screen at `place` uses: a port installed as the app's provider object, else a
// port that is a direct child of `place` or of one of its ancestors, else one made over the
// ApiProvider and the cache store above `place` and kept in `owned`. None when none is found.
NoticeSupportPort* findNoticeSupportPort(const QObject* place,
                                         std::unique_ptr<NoticeSupportPort>& owned);

} // namespace corvalin::community
