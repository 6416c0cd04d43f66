#include "service_types.h"

#include <cstdio>

namespace standin {

Reply envelope(int status, int code, const std::string& message, const Json& data) {
    Json body = Json::object();
    body["code"] = code;
    body["message"] = message;
    body["data"] = data;
    // Paths and headers reach messages and the request log as raw bytes: never refuse to
    // answer because one of them is not UTF-8.
    return Reply{status,
                 body.dump(-1, ' ', false, Json::error_handler_t::replace),
                 "application/json",
                 {},
                 code};
}

Json parseRequestJson(std::string_view json) {
    return corvalin::outside::readJson<Json>(json, kMaxRequestNesting);
}

std::string serviceTime(std::chrono::system_clock::time_point when) {
    // Computed here rather than with gmtime_r, which takes the C library's time-zone lock on
    // every call.
    using namespace std::chrono;
    const auto secondsSince = floor<seconds>(when);
    const auto day = floor<days>(secondsSince);
    const year_month_day date{day};
    const hh_mm_ss time{secondsSince - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string serviceTimeNow() {
    return serviceTime(std::chrono::system_clock::now());
}

} // namespace standin
