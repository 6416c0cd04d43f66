#pragma once

// Outside text on a screen: a service message, a ticket subject or message, a notice, a file
// name. Shown isolated (`outside::isolatedText`), so that a direction character in it (an
// override such as U+202E) cannot reorder the text or ellipsis around it, and so that it runs
// in the direction of its own first letter whatever the page's direction.

#include <corvalin/outside_text.h>

#include <QString>

#include <string>
#include <string_view>

namespace corvalin::platform {

inline QString shownOutsideText(std::string_view utf8) {
    const std::string isolated = outside::isolatedText(utf8);
    return QString::fromUtf8(isolated.data(), static_cast<qsizetype>(isolated.size()));
}

inline QString shownOutsideText(const char* utf8) {
    return shownOutsideText(std::string_view(utf8));
}

inline QString shownOutsideText(const QString& text) {
    return shownOutsideText(text.toStdString());
}

} // namespace corvalin::platform
