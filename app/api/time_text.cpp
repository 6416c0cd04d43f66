#include "api/time_text.h"

#include "backend/api_errors.h"

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>

namespace corvalin::api {
namespace {
using namespace std::chrono;

int toInt(const std::string& digits) {
    return digits.empty() ? 0 : std::stoi(digits);
}

std::string twoDigits(long value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02ld", value);
    return buffer;
}

std::string yearText(int year) {
    char buffer[16];
    if (year < -9999 || year > 9999) {
        std::snprintf(buffer, sizeof buffer, "%c%06d", year < 0 ? '-' : '+',
                      year < 0 ? -year : year);
    } else if (year < 0) {
        std::snprintf(buffer, sizeof buffer, "-%04d", -year);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04d", year);
    }
    return buffer;
}

Microseconds wallFromTm(const std::tm& parts) {
    const auto date = sys_days{year_month_day{year{parts.tm_year + 1900},
                                              month{static_cast<unsigned>(parts.tm_mon + 1)},
                                              day{static_cast<unsigned>(parts.tm_mday)}}};
    return date + hours{parts.tm_hour} + minutes{parts.tm_min} + seconds{parts.tm_sec};
}
} // namespace

ServiceTime utcFromMicros(Microseconds instant) {
    return ServiceTime{instant, true};
}

ServiceTime utcNow() {
    return utcFromMicros(systemNow());
}

ServiceTime localNow() {
    const auto now = systemNow();
    const auto wholeSeconds = floor<seconds>(now);
    const std::time_t since =
        system_clock::to_time_t(time_point_cast<system_clock::duration>(wholeSeconds));
    std::tm parts{};
    localtime_r(&since, &parts);
    return ServiceTime{wallFromTm(parts) + (now - wholeSeconds), false};
}

ServiceTime parseTimeStrict(std::string_view text) {
    // Date with optional "-" separators, then optionally "T" or a blank and a time with optional
    // ":" separators and fraction, then optionally a zone designator (only after a time).
    static const std::regex form(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)");
    // The longest valid text is far shorter; the bound keeps the regex engine's recursion small.
    constexpr std::size_t kLongestTimeText = 64;
    const std::string input(text.substr(0, kLongestTimeText + 1));
    std::smatch match;
    if (text.size() > kLongestTimeText)
        throw backend::FormatException("Invalid date format " + input);
    if (!std::regex_match(input, match, form))
        throw backend::FormatException("Invalid date format " + input);

    const int yearValue = toInt(match[1].str());
    // The calendar reaches years -32767 to 32767; a six-digit year beyond it would wrap into
    // another date, so it is refused like any other text that is no time.
    if (yearValue < static_cast<int>(year::min()) || yearValue > static_cast<int>(year::max()))
        throw backend::FormatException("Invalid date " + input);
    const year_month_day date{year{yearValue}, month{static_cast<unsigned>(toInt(match[2].str()))},
                              day{static_cast<unsigned>(toInt(match[3].str()))}};
    const int hour = toInt(match[4].str());
    const int minute = toInt(match[5].str());
    const int second = toInt(match[6].str());
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        throw backend::FormatException("Invalid date " + input);
    }
    std::string fraction = match[7].str().substr(0, 6);
    fraction.resize(6, '0');

    Microseconds wall = sys_days{date} + hours{hour} + minutes{minute} + seconds{second} +
                        microseconds{toInt(fraction)};
    const bool hasZone = match[8].matched;
    if (match[9].matched) {
        const auto offset = hours{toInt(match[10].str())} + minutes{toInt(match[11].str())};
        wall = match[9].str() == "+" ? wall - offset : wall + offset;
    }
    return ServiceTime{wall, hasZone};
}

std::string writeTime(const ServiceTime& time) {
    const auto day = floor<days>(time.wall);
    const year_month_day date{day};
    const auto sinceMidnight = time.wall - day;
    const hh_mm_ss clock{sinceMidnight};
    const long micros = static_cast<long>(clock.subseconds().count());
    std::string out = yearText(static_cast<int>(date.year())) + "-" +
                      twoDigits(static_cast<unsigned>(date.month())) + "-" +
                      twoDigits(static_cast<unsigned>(date.day())) + "T" +
                      twoDigits(clock.hours().count()) + ":" + twoDigits(clock.minutes().count()) +
                      ":" + twoDigits(clock.seconds().count());
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%03ld", micros / 1000);
    out += fraction;
    if (micros % 1000 != 0) {
        std::snprintf(fraction, sizeof fraction, "%03ld", micros % 1000);
        out += fraction;
    }
    if (time.utc)
        out += "Z";
    return out;
}

ServiceTime parseServerTime(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return utcNow();
    return parseTimeStrict(text->back() == 'Z' ? *text : *text + "Z");
}

std::optional<ServiceTime> tryParseServerTime(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    try {
        return parseServerTime(text);
    } catch (const backend::FormatException&) {
        return std::nullopt;
    }
}

std::optional<ServiceTime> tryParseTime(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    try {
        return parseTimeStrict(*text);
    } catch (const backend::FormatException&) {
        return std::nullopt;
    }
}

ServiceTime parseTicketTime(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return utcNow();
    std::string trimmed;
    trimmed.reserve(text->size());
    std::size_t fractionDigits = 0;
    bool inFraction = false;
    for (const char c : *text) {
        const bool digit = c >= '0' && c <= '9';
        if (inFraction && digit && ++fractionDigits > 6)
            continue;
        if (!digit)
            inFraction = c == '.', fractionDigits = 0;
        trimmed += c;
    }
    try {
        return parseTimeStrict(trimmed);
    } catch (const backend::FormatException&) {
        return utcNow();
    }
}

bool isExpiredAt(std::string_view serviceTime) {
    if (serviceTime.empty())
        return true;
    return systemNow() > parseServerTime(std::string(serviceTime)).wall;
}

} // namespace corvalin::api
