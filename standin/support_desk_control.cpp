// The control switch that lets the stand-in's support desk answer a ticket, as an operator
// would: the answer carries a time with microseconds and no zone designator, as the service
// writes ticket messages.
#include "json_access.h"
#include "service.h"

#include <chrono>
#include <cstdio>

namespace standin {
namespace {

std::string microsecondTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(when);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

} // namespace

bool Service::answerTicket(const std::string& account, std::optional<std::int64_t> ticketId,
                           const std::string& text) {
    std::lock_guard lock(mutex_);
    Json* user = state_.userByEmail(account);
    if (!user)
        user = state_.userByUsername(account);
    if (!user)
        return false;
    Json& tickets = (*user)["tickets"];
    if (!tickets.is_array() || tickets.empty())
        return false;
    Json* ticket = &tickets.back(); // the newest, unless one is named
    if (ticketId) {
        ticket = nullptr;
        for (Json& candidate : tickets)
            if (intMember(candidate, "id") == *ticketId)
                ticket = &candidate;
        if (!ticket)
            return false;
    }
    if (!(*ticket)["responses"].is_array())
        (*ticket)["responses"] = Json::array();
    Json message = Json::object();
    message["from"] = "admin";
    message["time"] = microsecondTime(std::chrono::system_clock::now());
    message["txt"] = text;
    (*ticket)["responses"].push_back(std::move(message));
    (*ticket)["status"] = "admin_responded";
    (*ticket)["updated_at"] = serviceTimeNow();
    state_.save();
    return true;
}

} // namespace standin
