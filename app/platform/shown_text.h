#pragma once

// Outside text on a screen: a service message, a ticket subject or message, a notice, a file
// name. Shown isolated (`outside::isolatedText`), so that a direction character in it (an
// override such as U+202E) cannot reorder the text or ellipsis around it. The isolate is led
// by a mark of the text's own direction (that of its first letter), because a paragraph made
// of one isolate alone would take no direction from it: an Arabic message keeps its right
// alignment in a label, an English one its left.

#include <corvalin/outside_text.h>

#include <QString>

#include <string>
#include <string_view>

namespace corvalin::platform {

inline QString shownOutsideText(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QString isolated = QString::fromStdString(outside::isolatedText(utf8));
    static constexpr char16_t kLeftToRightMark = u'\u200E';
    static constexpr char16_t kRightToLeftMark = u'\u200F';
    return QChar(text.isRightToLeft() ? kRightToLeftMark : kLeftToRightMark) + isolated;
}

inline QString shownOutsideText(const char* utf8) {
    return shownOutsideText(std::string_view(utf8));
}

inline QString shownOutsideText(const QString& text) {
    return shownOutsideText(text.toStdString());
}

} // namespace corvalin::platform
