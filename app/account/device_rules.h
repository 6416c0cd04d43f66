#pragma once

// What the devices page ("/device") shows of a device entry, without a widget: the masked
// serial, the platform's label and icon, and the entry's fields with their fallbacks.

#include "platform/json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

// A serial of at most 8 characters as it is; a longer one as its first 4 characters, four
// bullets (U+2022) and its last 4 characters.
std::string maskSerial(std::string_view serial);

// The platform's name for a system text compared whole in lower case ("mobile" and "desktop"
// are messages; "ios", "android", "windows", "macos"/"mac", "linux" fixed names); any other
// text as it came.
std::string platformLabel(std::string_view system, const texts::AppLocalizations& t);

enum class DeviceIcon { phone, android, laptop, desktopMonitor, genericMobile };
// Searched in the lower-cased text in this order: "ios", "android", "macos", "windows" or
// "linux"; otherwise the generic mobile phone.
DeviceIcon deviceIcon(std::string_view system);

// One device map with the page's fallbacks: texts "" and not current.
struct DeviceEntry {
    std::string name;
    std::string system;
    std::string serial;
    bool current = false;
    std::string createdAt;
    std::string updatedAt;

    static DeviceEntry from(const Json& map);
};

// "3 / 10": the number of devices against the limit.
std::string deviceCountText(std::size_t count, std::int64_t limit);

} // namespace corvalin::account
