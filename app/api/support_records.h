#pragma once

#include "api/json_reading.h"
#include "api/time_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::api {

struct TicketMessage {
    std::string from = "user"; // "user" for the customer, anything else for the operator
    ServiceTime time;
    std::string txt;

    static TicketMessage fromJson(const Json& json);
    Json toJson() const;
};

struct SupportTicket {
    std::int64_t id = 0;
    std::string userId;
    std::string subject;
    std::string content;
    std::string status = "open";
    // None when the service sent something that is neither a list nor the text of one.
    std::optional<std::vector<TicketMessage>> responses;
    ServiceTime createdAt, updatedAt;

    static SupportTicket fromJson(const Json& json);
    Json toJson() const;
};

struct TicketRequest {
    std::string subject, content;
    Json toJson() const { return Json{{"subject", subject}, {"content", content}}; }
};

struct TicketReplyRequest {
    std::string response;
    Json toJson() const { return Json{{"response", response}}; }
};

struct Notice {
    std::string id, title, content;
    std::string status = "published";
    ServiceTime createdAt;
    std::optional<ServiceTime> updatedAt;
    bool isRead = false;

    static Notice fromJson(const Json& json);
    // The written form the provider keeps: "id", "title", "content", "status", "created_at",
    // "updated_at" (only when known), "is_read".
    Json toJson() const;
    Notice markedRead() const;
};

struct Review {
    std::optional<std::int64_t> stars;
    std::optional<ServiceTime> createdAt, updatedAt;

    static Review fromJson(const Json& json);
    Json toJson() const;
};

struct RatingRequest {
    std::int64_t stars = 0;
    Json toJson() const { return Json{{"stars", stars}}; }
};

} // namespace corvalin::api
