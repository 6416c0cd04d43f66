/*
 * Turns a raw device map into the texts and icon of a device row. DeviceEntry::from reads the
 * fields and tolerates missing ones; maskSerial, platformLabel and deviceIcon then work on single
 * texts, without shared state or a required order.
 */
#include "account/device_rules.h"

#include "api/json_reading.h"
#include "platform/ascii_text.h"
#include "texts/app_localizations.h"

#include <QString>

namespace corvalin::account {
namespace {

// A member that presentMember does not find gives "", so an incomplete map still yields a usable
// entry.
std::string textOf(const Json& map, std::string_view key) {
    const Json* value = api::presentMember(map, key);
    return value != nullptr ? api::textForm(*value) : std::string();
}

} // namespace

std::string maskSerial(std::string_view serial) {
    // Counted in characters, so that a serial outside ASCII is never cut inside one.
    const std::u32string chars =
        QString::fromUtf8(serial.data(), static_cast<qsizetype>(serial.size())).toStdU32String();
    // With 8 characters or fewer, the first and last four would already show the whole serial, so
    // masking would hide nothing.
    if (chars.size() <= 8)
        return std::string(serial);
    // "ABCD12345678" becomes "ABCD••••5678". The bullets are always four, so a 9-character and a
    // 30-character serial both come out 12 characters long.
    const std::u32string masked =
        chars.substr(0, 4) + U"\u2022\u2022\u2022\u2022" + chars.substr(chars.size() - 4);
    return QString::fromStdU32String(masked).toStdString();
}

std::string platformLabel(std::string_view system, const texts::AppLocalizations& t) {
    const std::string lower = platform::asciiLower(system);
    // Whole-text comparison: "IOS" gives "iOS", but "iOS 17" matches nothing here and is returned
    // unchanged at the end.
    if (lower == "mobile")
        return std::string(t.mobile());
    if (lower == "desktop")
        return std::string(t.desktop());
    if (lower == "ios")
        return "iOS";
    if (lower == "android")
        return "Android";
    if (lower == "windows")
        return "Windows";
    if (lower == "macos" || lower == "mac")
        return "macOS";
    if (lower == "linux")
        return "Linux";
    return std::string(system);
}

DeviceIcon deviceIcon(std::string_view system) {
    const std::string lower = platform::asciiLower(system);
    const auto has = [&lower](std::string_view part) {
        return lower.find(part) != std::string::npos;
    };
    // Substring search, so versions do not matter: "Windows 11" gives the desktop monitor. The
    // first hit wins when a text holds several names, so reordering the tests can change icons.
    if (has("ios"))
        return DeviceIcon::phone;
    if (has("android"))
        return DeviceIcon::android;
    if (has("macos"))
        return DeviceIcon::laptop;
    if (has("windows") || has("linux"))
        return DeviceIcon::desktopMonitor;
    return DeviceIcon::genericMobile;
}

DeviceEntry DeviceEntry::from(const Json& map) {
    DeviceEntry entry;
    entry.name = textOf(map, "name");
    entry.system = textOf(map, "system");
    entry.serial = textOf(map, "serial");
    const Json* current = api::presentMember(map, "is_current");
    // The type is tested before get<bool>, which throws on other types; a number 1 or the text
    // "true" therefore counts as not current.
    entry.current = current != nullptr && current->is_boolean() && current->get<bool>();
    entry.createdAt = textOf(map, "created_at");
    entry.updatedAt = textOf(map, "updated_at");
    return entry;
}

std::string deviceCountText(std::size_t count, std::int64_t limit) {
    return std::to_string(count) + " / " + std::to_string(limit);
}

} // namespace corvalin::account
