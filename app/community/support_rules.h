#pragma once

// The rules of the support screen that need no window: the ticket status table, the date
// texts of tickets and messages, the service's refusal texts, the device footer, the
// conversation built from a ticket map and the unread test over the seen times.
//
// Tickets stay in the service's JSON form ("id", "subject", "content", "status",
// "responses", "created_at"); a message map has "from", "time" and "txt". Times keep their
// microseconds: the unread test compares them, so nothing here rounds them to milliseconds.

#include "api/time_text.h"
#include "platform/json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

using SeenTimes = std::map<std::string, std::string>;

// The look of a ticket status: its colour (ARGB) and a Material icon name.
struct TicketStatusLook {
    std::uint32_t argb = 0;
    const char* icon = "";
};

// The ticket's "status", or "unknown" when it has none.
std::string ticketStatusText(const Json& ticket);
TicketStatusLook ticketStatusColor(std::string_view status);
std::string ticketStatusLabel(std::string_view status, const texts::AppLocalizations& texts);

// "3d ago", "5h ago", "Just now", "12m ago"; from 8 whole days on the local date
// (day/month/year, no leading zeros); an unreadable text as received; no text: empty.
std::string formatTicketDate(const std::optional<std::string>& text,
                             const texts::AppLocalizations& texts);
// The same ages without the switch to a date, for the time under a message.
std::string formatMessageTime(const std::optional<std::string>& text,
                              const texts::AppLocalizations& texts);
// Cuts every fraction of seconds longer than six digits to six.
std::string keepMicroseconds(std::string_view text);

// The service's refusal texts, tested case-insensitively for plain substrings.
bool isTicketRateLimited(std::string_view error);
bool isDailyTicketLimit(std::string_view error);
// The text to show for a rate-limited refusal: the daily limit, the minutes to wait, or a
// plain "Please wait".
std::string ticketRateLimitText(std::string_view error, const texts::AppLocalizations& texts);
bool isTicketLengthError(std::string_view error);
// The part after the first ": " (and after a second one when there is one); none without.
std::optional<std::string> ticketServerMessage(std::string_view error);

// Removes a trailing "\n\n---\nDevice: ..." block; it must end the text, so the same block
// followed by more lines stays.
std::string stripDeviceFooter(std::string_view text);

// The ticket's responses (a list, or the text of one); only map elements, in order.
Json parseTicketResponses(const Json& ticket);
// The conversation: the ticket's own text as the user's first message, then its responses.
// With `debugLines` it writes the "[SUPPORT DEBUG]" lines of opening a ticket.
Json parseTicketMessages(const Json& ticket, bool debugLines = false);
// A message is drawn on the user's side when "from" is missing or exactly "user".
bool isUserMessage(const Json& message);

// The ticket's "id" as text; empty when it has none.
std::string ticketIdText(const Json& ticket);
// The newest support answer's time; the earlier of two equal ones is kept.
std::optional<api::ServiceTime> latestAdminReplyTime(const Json& ticket);
// An "admin_responded" ticket whose newest support answer is later than its seen time (or
// that was never seen).
bool hasUnreadAdminReply(const Json& ticket, const SeenTimes& seen);
bool anyUnreadAdminReply(const std::optional<Json>& tickets, const SeenTimes& seen);

// The colour of a typing counter: muted, then orange, then red (red never, when
// `redFrom` is 0).
enum class CounterTone { muted, orange, red };
CounterTone counterTone(std::size_t length, std::size_t orangeFrom, std::size_t redFrom = 0);
inline constexpr std::uint32_t kCounterOrange = 0xFFFF9800;
inline constexpr std::uint32_t kCounterRed = 0xFFF44336;

// Characters (UTF-8 code points) of a text, as the fields count them.
std::size_t characterCount(std::string_view text);

} // namespace corvalin::community
