#include "community/provider_notice_support_port.h"

#include "api/api_provider.h"
#include "backend/cache_store.h"
#include "backend/service_data_cache.h"

namespace corvalin::community {

ProviderNoticeSupportPort::ProviderNoticeSupportPort(api::ApiProvider& provider,
                                                     backend::CacheStore* store, QObject* parent)
    : NoticeSupportPort(parent), provider_(&provider), store_(store) {
    connect(&provider, &api::ApiProvider::changed, this, &NoticeSupportPort::changed);
    if (store != nullptr)
        connect(&store->serviceData(), &backend::ServiceDataCache::supportChanged, this,
                &NoticeSupportPort::ticketCacheChanged);
}

bool ProviderNoticeSupportPort::isAuthenticated() const {
    return provider_ && provider_->isAuthenticated();
}

bool ProviderNoticeSupportPort::isAdmin() const {
    return provider_ && provider_->isAdmin();
}

std::string ProviderNoticeSupportPort::accountKey() const {
    return provider_ ? provider_->accountKey() : std::string();
}

Json ProviderNoticeSupportPort::user() const {
    if (!provider_ || !provider_->user())
        return nullptr;
    return *provider_->user();
}

Json ProviderNoticeSupportPort::notices() const {
    return provider_ ? provider_->notices() : Json::array();
}

std::int64_t ProviderNoticeSupportPort::unreadNoticeCount() const {
    return provider_ ? provider_->unreadNoticeCount() : 0;
}

bool ProviderNoticeSupportPort::noticesLoading() const {
    return provider_ && provider_->noticesLoading();
}

QCoro::Task<bool> ProviderNoticeSupportPort::loadNotices() {
    if (!provider_)
        co_return false;
    co_return co_await provider_->loadNotices();
}

QCoro::Task<bool> ProviderNoticeSupportPort::loadUnreadNoticeCount() {
    if (!provider_)
        co_return false;
    co_return co_await provider_->loadUnreadNoticeCount();
}

QCoro::Task<bool> ProviderNoticeSupportPort::markNoticeRead(std::string id) {
    if (!provider_)
        co_return false;
    co_return co_await provider_->markNoticeRead(std::move(id));
}

QCoro::Task<bool> ProviderNoticeSupportPort::markAllNoticesRead() {
    if (!provider_)
        co_return false;
    co_return co_await provider_->markAllNoticesRead();
}

QCoro::Task<bool> ProviderNoticeSupportPort::publishNotice(std::string title, std::string content) {
    if (!provider_)
        co_return false;
    co_return co_await provider_->publishNotice(std::move(title), std::move(content));
}

QCoro::Task<Json> ProviderNoticeSupportPort::loadSupportTickets() {
    if (!provider_)
        co_return Json::array();
    co_return co_await provider_->loadSupportTickets();
}

QCoro::Task<std::optional<Json>>
ProviderNoticeSupportPort::submitSupportTicket(std::string subject, std::string content) {
    if (!provider_)
        throw std::runtime_error("Service unavailable");
    co_return co_await provider_->submitSupportTicket(std::move(subject), std::move(content));
}

QCoro::Task<Json> ProviderNoticeSupportPort::replyToTicket(std::int64_t ticketId,
                                                           std::string text) {
    if (!provider_)
        co_return Json{{"success", false}, {"error", "Service unavailable"}};
    co_return co_await provider_->replyToTicket(ticketId, std::move(text));
}

std::optional<Json> ProviderNoticeSupportPort::cachedTickets() const {
    return store_ ? store_->supportTickets() : std::nullopt;
}

void ProviderNoticeSupportPort::saveSupportTickets(const Json& tickets) {
    if (store_)
        store_->saveSupportTickets(tickets);
}

SeenTimes ProviderNoticeSupportPort::ticketSeenTimes() const {
    return store_ ? store_->ticketSeenTimes() : SeenTimes();
}

void ProviderNoticeSupportPort::markTicketSeen(const std::string& ticketId,
                                               const std::string& timeText) {
    if (store_)
        store_->markTicketSeen(ticketId, timeText);
}

QCoro::Task<std::optional<std::int64_t>> ProviderNoticeSupportPort::loadRating() {
    if (!provider_)
        co_return std::nullopt;
    co_return co_await provider_->loadRating();
}

QCoro::Task<bool> ProviderNoticeSupportPort::submitRating(std::int64_t stars) {
    if (!provider_)
        co_return false;
    co_return co_await provider_->submitRating(stars);
}

} // namespace corvalin::community
