#pragma once

#include "api/service_clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvalin::api {

// A point in time as the service's time texts carry it: either a UTC instant or a local
// wall-clock reading (a text without zone designator). Local readings keep their wall-clock
// value so that writing one back gives the same text.
struct ServiceTime {
    Microseconds wall{}; // the UTC instant, or the local wall-clock reading counted as if UTC
    bool utc = true;

    bool operator==(const ServiceTime&) const = default;
};

ServiceTime utcNow();
ServiceTime localNow();
ServiceTime utcFromMicros(Microseconds instant);

// The strict reading: a date, optionally a time, optionally a zone designator. Throws
// backend::FormatException for any other text.
ServiceTime parseTimeStrict(std::string_view text);

// The written form: 2025-03-01T10:00:00.000 with three more fraction digits when the
// microseconds are not zero, and "Z" for a UTC time.
std::string writeTime(const ServiceTime& time);

// Service times are UTC: "Z" is appended unless the text ends in "Z"; absent or empty is now.
ServiceTime parseServerTime(const std::optional<std::string>& text);
std::optional<ServiceTime> tryParseServerTime(const std::optional<std::string>& text);
// The strict reading of the text as it stands; none when it does not parse.
std::optional<ServiceTime> tryParseTime(const std::optional<std::string>& text);
// Ticket message times: fractions longer than six digits are cut, any failure gives now.
ServiceTime parseTicketTime(const std::optional<std::string>& text);
// True for an empty text; otherwise whether now is later than the service time.
bool isExpiredAt(std::string_view serviceTime);

} // namespace corvalin::api
