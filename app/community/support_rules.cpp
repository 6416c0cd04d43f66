#include "community/support_rules.h"

#include "platform/ascii_text.h"
#include "platform/logging.h"
#include "texts/app_localizations.h"

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <stdexcept>

namespace corvalin::community {
namespace {

using namespace std::chrono;

const char kFooterStart[] = "\n\n---\nDevice: ";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A member as text: texts as they are, other values in their JSON form, none when absent.
std::optional<std::string> memberText(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// The age texts shared by tickets and messages; `dateAfterAWeek` switches to the local date
// from 8 whole days on.
std::string ageText(const api::ServiceTime& time, const texts::AppLocalizations& texts,
                    bool dateAfterAWeek) {
    const auto age = api::utcNow().wall - time.wall;
    const auto days = duration_cast<duration<std::int64_t, std::ratio<86400>>>(age).count();
    if (dateAfterAWeek && days > 7) {
        const QDateTime local =
            QDateTime::fromSecsSinceEpoch(
                duration_cast<seconds>(time.wall.time_since_epoch()).count(), Qt::UTC)
                .toLocalTime();
        const QDate date = local.date();
        return std::to_string(date.day()) + "/" + std::to_string(date.month()) + "/" +
               std::to_string(date.year());
    }
    if (days > 0)
        return texts.daysAgo(days);
    const auto hours = duration_cast<std::chrono::hours>(age).count();
    if (hours > 0)
        return texts.hoursAgo(hours);
    const auto minutes = duration_cast<std::chrono::minutes>(age).count();
    if (minutes < 1)
        return std::string(texts.justNow());
    return texts.minutesAgo(minutes);
}

Json decodeResponses(const Json& responses, bool debugLines, bool& decoded) {
    decoded = false;
    if (!responses.is_string())
        return responses;
    const std::string text = responses.get<std::string>();
    if (platform::trimmed(text).empty())
        return Json::array();
    try {
        Json list = readJson(text);
        if (list.is_discarded())
            throw std::runtime_error("the responses are not JSON or nest too deeply");
        if (!list.is_array())
            throw std::runtime_error("the responses are not a list");
        decoded = true;
        if (debugLines)
            qCDebug(platform::log::supportDebug).noquote()
                << "parsed from string, count:" << list.size();
        return list;
    } catch (const std::exception& error) {
        if (debugLines)
            qCDebug(platform::log::supportDebug).noquote() << "parse error:" << error.what();
        return Json::array();
    }
}

} // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string ticketStatusText(const Json& ticket) {
    return memberText(ticket, "status").value_or("unknown");
}

TicketStatusLook ticketStatusColor(std::string_view status) {
    const std::string key = platform::asciiLower(status);
    if (key == "open")
        return {0xFF4CAF50, "radio_button_checked"};
    if (key == "admin_responded")
        return {0xFF2196F3, "support_agent"};
    if (key == "user_responded")
        return {0xFFFF9800, "hourglass_bottom"};
    if (key == "closed")
        return {0xFFE53935, "close"};
    return {0xFF9E9E9E, "help_outline"};
}

std::string ticketStatusLabel(std::string_view status, const texts::AppLocalizations& texts) {
    const std::string key = platform::asciiLower(status);
    if (key == "open")
        return std::string(texts.open());
    if (key == "admin_responded")
        return std::string(texts.responded());
    if (key == "user_responded")
        return std::string(texts.pendingStatus());
    if (key == "closed")
        return std::string(texts.closed());
    return platform::asciiUpper(status);
}

std::string formatTicketDate(const std::optional<std::string>& text,
                             const texts::AppLocalizations& texts) {
    if (!text)
        return {};
    const auto time = api::tryParseServerTime(*text);
    if (!time)
        return *text;
    return ageText(*time, texts, true);
}

std::string keepMicroseconds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        out += text[i];
        if (text[i] != '.') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        const std::size_t digits = end - i - 1;
        // Six digits and more are kept as six; shorter fractions stay as they are.
        out.append(text.substr(i + 1, digits > 6 ? 6 : digits));
        i = end;
    }
    return out;
}

std::string formatMessageTime(const std::optional<std::string>& text,
                              const texts::AppLocalizations& texts) {
    if (!text)
        return {};
    const auto time = api::tryParseServerTime(keepMicroseconds(*text));
    if (!time)
        return *text;
    return ageText(*time, texts, false);
}

bool isTicketRateLimited(std::string_view error) {
    const std::string text = platform::asciiLower(error);
    return contains(text, "toomanyrequests") ||
           (contains(text, "wait") && contains(text, "minute")) ||
           contains(text, "one ticket per day") || contains(text, "try again tomorrow");
}

bool isDailyTicketLimit(std::string_view error) {
    const std::string text = platform::asciiLower(error);
    return contains(text, "one ticket per day") || contains(text, "try again tomorrow");
}

std::string ticketRateLimitText(std::string_view error, const texts::AppLocalizations& texts) {
    if (isDailyTicketLimit(error))
        return std::string(texts.onlyCreateOneTicketPer());
    // The first run of digits followed (after optional blanks) by "minute".
    const std::string text = platform::asciiLower(error);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9'))
            continue;
        std::size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        std::size_t word = end;
        while (word < text.size() &&
               (text[word] == ' ' || text[word] == '\t' || text[word] == '\n' ||
                text[word] == '\r' || text[word] == '\f' || text[word] == '\v'))
            ++word;
        if (text.compare(word, 6, "minute") != 0)
            continue;
        try {
            return texts.waitMinutesBeforeSending(std::stoll(text.substr(i, end - i)));
        } catch (const std::exception&) {
            break; // too many digits for a number: the plain text
        }
    }
    return std::string(texts.pleaseWait());
}

bool isTicketLengthError(std::string_view error) {
    const std::string text = platform::asciiLower(error);
    return contains(text, "badrequest") || contains(text, "must be between") ||
           contains(text, "at least") || contains(text, "characters");
}

std::optional<std::string> ticketServerMessage(std::string_view error) {
    const auto first = error.find(": ");
    if (first == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = error.substr(first + 2);
    if (const auto second = rest.find(": "); second != std::string_view::npos)
        rest = rest.substr(second + 2);
    return std::string(rest);
}

std::string stripDeviceFooter(std::string_view text) {
    // The block is anchored at the very end of the text: after "Device: " no line break may
    // follow, not even a final one.
    const auto start = text.rfind(kFooterStart);
    if (start == std::string_view::npos)
        return std::string(text);
    if (text.find('\n', start + sizeof kFooterStart - 1) != std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, start));
}

Json parseTicketResponses(const Json& ticket) {
    Json result = Json::array();
    if (!ticket.is_object() || !ticket.contains("responses"))
        return result;
    bool decoded = false;
    const Json list = decodeResponses(ticket["responses"], false, decoded);
    if (!list.is_array())
        return result;
    for (const Json& entry : list)
        if (entry.is_object())
            result.push_back(entry);
    return result;
}

Json parseTicketMessages(const Json& ticket, bool debugLines) {
    Json messages = Json::array();
    Json first = Json::object();
    first["from"] = "user";
    first["time"] =
        ticket.is_object() && ticket.contains("created_at") ? ticket["created_at"] : Json();
    first["txt"] = stripDeviceFooter(memberText(ticket, "content").value_or(""));
    messages.push_back(std::move(first));
    if (ticket.is_object() && ticket.contains("responses")) {
        bool decoded = false;
        const Json list = decodeResponses(ticket["responses"], debugLines, decoded);
        if (list.is_array()) {
            if (debugLines && !decoded && ticket["responses"].is_array())
                qCDebug(platform::log::supportDebug).noquote() << "is List, count:" << list.size();
            for (const Json& entry : list)
                if (entry.is_object())
                    messages.push_back(entry);
        }
    }
    if (debugLines)
        qCDebug(platform::log::supportDebug).noquote() << "total messages:" << messages.size();
    return messages;
}

bool isUserMessage(const Json& message) {
    const auto from = message.find("from");
    return from == message.end() || from->is_null() ||
           (from->is_string() && from->get<std::string>() == "user");
}

std::string ticketIdText(const Json& ticket) {
    return memberText(ticket, "id").value_or("");
}

std::optional<api::ServiceTime> latestAdminReplyTime(const Json& ticket) {
    std::optional<api::ServiceTime> latest;
    for (const Json& response : parseTicketResponses(ticket)) {
        const std::string from =
            platform::asciiLower(memberText(response, "from").value_or("user"));
        if (from == "user")
            continue;
        const auto time = api::tryParseServerTime(memberText(response, "time"));
        if (time && (!latest || time->wall > latest->wall))
            latest = time;
    }
    return latest;
}

bool hasUnreadAdminReply(const Json& ticket, const SeenTimes& seen) {
    if (platform::asciiLower(ticketStatusText(ticket)) != "admin_responded")
        return false;
    const std::string id = ticketIdText(ticket);
    if (id.empty())
        return false;
    const auto held = seen.find(id);
    const auto seenAt = held == seen.end() ? std::nullopt : api::tryParseServerTime(held->second);
    if (!seenAt)
        return true;
    const auto latest = latestAdminReplyTime(ticket);
    return latest && seenAt->wall < latest->wall;
}

bool anyUnreadAdminReply(const std::optional<Json>& tickets, const SeenTimes& seen) {
    if (!tickets || !tickets->is_array())
        return false;
    for (const Json& ticket : *tickets)
        if (hasUnreadAdminReply(ticket, seen))
            return true;
    return false;
}

CounterTone counterTone(std::size_t length, std::size_t orangeFrom, std::size_t redFrom) {
    if (redFrom != 0 && length >= redFrom)
        return CounterTone::red;
    return length >= orangeFrom ? CounterTone::orange : CounterTone::muted;
}

} // namespace corvalin::community
