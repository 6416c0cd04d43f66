/*
 * Declares the endpoint groups for referrals, notices, commissions, reviews and support tickets.
 * The classes inherit the constructors of EndpointGroup and add no fields, so whatever state they
 * work with comes from that base. Their methods return a task holding a Response, whose code tells
 * success (0) apart from failure and whose data may be absent, so a caller checks both before
 * reading a record.
 */
#pragma once

#include "api/endpoint_groups_account.h"
#include "api/referral_records.h"
#include "api/support_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

class AffiliateApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<DownlineTree>>
    getDownline(std::optional<std::int64_t> depth = std::nullopt);
    QCoro::Task<Response<AffiliateInfo>> getInfo();
};

// Answers stay plain Json instead of decoded records, so a caller looks up the keys itself and has
// to allow for a missing one.
class NoticeApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    // {"notices", "unread_count"}
    QCoro::Task<Response<Json>> list();
    QCoro::Task<Response<Json>> unreadCount();
    QCoro::Task<Response<Json>> markRead(const std::string& id);
    QCoro::Task<Response<Json>> markAllRead();
    // Administrators only; the service checks the role.
    QCoro::Task<Response<Json>> publish(const std::string& title, const std::string& content);
};

class CommissionApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<CommissionHistory>> getHistory();
    QCoro::Task<Response<CommissionStats>> getStats();
};

class ReviewApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<Review>> submit(std::int64_t stars);
    QCoro::Task<Response<Review>> get();
};

class TicketApi : public EndpointGroup {
public:
    using EndpointGroup::EndpointGroup;
    QCoro::Task<Response<std::vector<SupportTicket>>> list();
    QCoro::Task<Response<SupportTicket>> create(const std::string& subject,
                                                const std::string& content);
    QCoro::Task<Response<SupportTicket>> reply(std::int64_t id, const std::string& response);
};

} // namespace corvalin::api
