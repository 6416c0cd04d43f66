#include "connection/dashboard/membership_expiry.h"

#include "connection/kwt_bridge.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace corvalin::connection {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

bool present(const std::optional<std::string>& text) {
    return text && !trimmed(*text).empty();
}

} // namespace

std::optional<std::string> firstNonBlank(const std::optional<std::string>& a,
                                         const std::optional<std::string>& b) {
    if (present(a))
        return a;
    if (present(b))
        return b;
    return std::nullopt;
}

std::optional<platform::WallMillis> parseDateTimeOrNull(const std::optional<std::string>& text) {
    if (!present(text))
        return std::nullopt;
    const QString value = QString::fromStdString(trimmed(*text));
    QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(value, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // Without "Z" or an offset the fields are UTC, not local time.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed = QDateTime(parsed.date(), parsed.time(), QTimeZone::utc());
    return platform::WallMillis(std::chrono::milliseconds(parsed.toMSecsSinceEpoch()));
}

bool isExpiryPassed(const std::optional<std::string>& text,
                    std::chrono::system_clock::time_point now) {
    const auto end = parseDateTimeOrNull(text);
    return end && platform::wallMillis(now) > *end;
}

bool isExpiredWhileStarted(const std::optional<std::string>& text, const std::string& status,
                           std::chrono::system_clock::time_point now) {
    return status == tunnel_status::kStarted && isExpiryPassed(text, now);
}

} // namespace corvalin::connection
