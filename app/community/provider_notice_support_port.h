#pragma once

// The notice and support port over the app-wide ApiProvider and the cache store: forwards
// every call and relays their change signals.

#include "community/notice_support_port.h"

#include <QPointer>

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::community {

class ProviderNoticeSupportPort final : public NoticeSupportPort {
    Q_OBJECT

public:
    ProviderNoticeSupportPort(api::ApiProvider& provider, backend::CacheStore* store,
                              QObject* parent = nullptr);

    bool isAuthenticated() const override;
    bool isAdmin() const override;
    std::string accountKey() const override;
    Json user() const override;

    Json notices() const override;
    std::int64_t unreadNoticeCount() const override;
    bool noticesLoading() const override;
    QCoro::Task<bool> loadNotices() override;
    QCoro::Task<bool> loadUnreadNoticeCount() override;
    QCoro::Task<bool> markNoticeRead(std::string id) override;
    QCoro::Task<bool> markAllNoticesRead() override;
    QCoro::Task<bool> publishNotice(std::string title, std::string content) override;

    QCoro::Task<Json> loadSupportTickets() override;
    QCoro::Task<std::optional<Json>> submitSupportTicket(std::string subject,
                                                         std::string content) override;
    QCoro::Task<Json> replyToTicket(std::int64_t ticketId, std::string text) override;

    bool hasTicketCache() const override { return !store_.isNull(); }
    std::optional<Json> cachedTickets() const override;
    void saveSupportTickets(const Json& tickets) override;
    SeenTimes ticketSeenTimes() const override;
    void markTicketSeen(const std::string& ticketId, const std::string& timeText) override;

    QCoro::Task<std::optional<std::int64_t>> loadRating() override;
    QCoro::Task<bool> submitRating(std::int64_t stars) override;

private:
    QPointer<api::ApiProvider> provider_;
    QPointer<backend::CacheStore> store_;
};

} // namespace corvalin::community
