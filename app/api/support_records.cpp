#include "api/support_records.h"

namespace corvalin::api {
namespace {

// A list of messages, or a non-empty text holding one as JSON; a broken list gives an empty one.
std::optional<std::vector<TicketMessage>> readResponses(const Json* value) {
    if (!value)
        return std::vector<TicketMessage>{};
    Json list;
    if (value->is_array()) {
        list = *value;
    } else if (value->is_string() && !value->get_ref<const std::string&>().empty()) {
        list = readJson(value->get_ref<const std::string&>());
    } else {
        return std::nullopt;
    }
    std::vector<TicketMessage> messages;
    if (!list.is_array())
        return messages;
    try {
        for (const Json& entry : list)
            messages.push_back(TicketMessage::fromJson(entry));
    } catch (const std::exception&) {
        messages.clear();
    }
    return messages;
}

} // namespace

TicketMessage TicketMessage::fromJson(const Json& json) {
    const MemberReader r(json, "TicketMessage");
    return TicketMessage{r.text("from", "user"), parseTicketTime(r.optionalTextForm("time")),
                         r.text("txt")};
}

Json TicketMessage::toJson() const {
    return Json{{"from", from}, {"time", writeTime(time)}, {"txt", txt}};
}

SupportTicket SupportTicket::fromJson(const Json& json) {
    const MemberReader r(json, "SupportTicket");
    SupportTicket ticket;
    ticket.id = r.integer("id");
    ticket.userId = r.textForm("user_id");
    ticket.subject = r.text("subject");
    ticket.content = r.text("content");
    ticket.status = r.text("status", "open");
    ticket.responses = readResponses(r.find("responses"));
    ticket.createdAt = parseServerTime(r.optionalTextForm("created_at"));
    ticket.updatedAt = parseServerTime(r.optionalTextForm("updated_at"));
    return ticket;
}

Json SupportTicket::toJson() const {
    Json responsesJson = Json::array();
    for (const auto& message : responses.value_or(std::vector<TicketMessage>{})) {
        responsesJson.push_back(message.toJson());
    }
    return Json{{"id", id},
                {"user_id", userId},
                {"subject", subject},
                {"content", content},
                {"status", status},
                {"responses", std::move(responsesJson)},
                {"created_at", writeTime(createdAt)},
                {"updated_at", writeTime(updatedAt)}};
}

Notice Notice::fromJson(const Json& json) {
    const MemberReader r(json, "Notice");
    Notice notice;
    notice.id = r.textForm("id");
    notice.title = r.textForm("title");
    notice.content = r.textForm("content");
    notice.status = r.textForm("status", "published");
    notice.createdAt = tryParseTime(r.optionalTextForm("created_at")).value_or(utcFromMicros({}));
    notice.updatedAt = tryParseTime(r.optionalTextForm("updated_at"));
    const Json* isRead = r.find("is_read");
    notice.isRead = isRead && isRead->is_boolean() && isRead->get<bool>();
    return notice;
}

Json Notice::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["title"] = title;
    json["content"] = content;
    json["status"] = status;
    json["created_at"] = writeTime(createdAt);
    if (updatedAt)
        json["updated_at"] = writeTime(*updatedAt);
    json["is_read"] = isRead;
    return json;
}

Notice Notice::markedRead() const {
    Notice copy = *this;
    copy.isRead = true;
    return copy;
}

Review Review::fromJson(const Json& json) {
    const MemberReader r(json, "Review");
    return Review{r.optionalIntegerPart("stars"), tryParseTime(r.optionalText("created_at")),
                  tryParseTime(r.optionalText("updated_at"))};
}

Json Review::toJson() const {
    Json json = Json::object();
    if (stars)
        json["stars"] = *stars;
    if (createdAt)
        json["created_at"] = writeTime(*createdAt);
    if (updatedAt)
        json["updated_at"] = writeTime(*updatedAt);
    return json;
}

} // namespace corvalin::api
