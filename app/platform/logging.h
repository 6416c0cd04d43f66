#pragma once

// The app's one logging path: a Qt logging category per component, written through Qt's
// message handler as "[<component>] <message>" on standard error. Write with
// `log::warn(log::secrets(), "text ", value)` (parts are streamed, so paths and numbers go
// in as they are) or Qt's own `qCWarning(log::secrets, ...)`; never a secret in a message.
// A line is one line: `warn` escapes control characters (`outside::escapeControlCharacters`),
// and outside text written another way goes through that helper first.
// Lines whose exact text and stream other programs or people rely on (the start-up trace,
// the API failure record, the entry's start-up failure) keep their own writers.

#include <QLoggingCategory>
#include <corvalin/outside_text.h>

#include <sstream>

namespace corvalin::platform::log {

Q_DECLARE_LOGGING_CATEGORY(coroutine)
Q_DECLARE_LOGGING_CATEGORY(secrets)
Q_DECLARE_LOGGING_CATEGORY(settings)
Q_DECLARE_LOGGING_CATEGORY(preferences)
Q_DECLARE_LOGGING_CATEGORY(http)
Q_DECLARE_LOGGING_CATEGORY(cacheStore)
Q_DECLARE_LOGGING_CATEGORY(connection)
Q_DECLARE_LOGGING_CATEGORY(networkManager)
Q_DECLARE_LOGGING_CATEGORY(appEntry)
Q_DECLARE_LOGGING_CATEGORY(apiService)
Q_DECLARE_LOGGING_CATEGORY(bootstrap)
Q_DECLARE_LOGGING_CATEGORY(windowBranding)
// Off below warnings unless QT_LOGGING_RULES asks ("AppRoot.debug=true"): the pages and
// themes the app root shows, for end-to-end runs.
Q_DECLARE_LOGGING_CATEGORY(appRoot)
Q_DECLARE_LOGGING_CATEGORY(apiProvider)
Q_DECLARE_LOGGING_CATEGORY(ruleSets)
// Warnings only unless QT_LOGGING_RULES asks ("Landing.debug=true"): the landing's stages.
Q_DECLARE_LOGGING_CATEGORY(landing)
Q_DECLARE_LOGGING_CATEGORY(kwtProvider)
Q_DECLARE_LOGGING_CATEGORY(dashboard)
Q_DECLARE_LOGGING_CATEGORY(tunnelEventMonitor)
Q_DECLARE_LOGGING_CATEGORY(shop)
Q_DECLARE_LOGGING_CATEGORY(payment) // the checkout's steps; never card data
Q_DECLARE_LOGGING_CATEGORY(profileScreen)
Q_DECLARE_LOGGING_CATEGORY(supportDebug) // debug lines of the support screen, off by default

// The message pattern that puts the component in brackets before the message. Installed
// when this library is loaded; a QT_MESSAGE_PATTERN in the environment still wins.
inline constexpr const char* kMessagePattern = "%{if-category}[%{category}] %{endif}%{message}";
void installMessagePattern();

// One warning line in `category`, its parts streamed one after the other.
template <typename... Parts> void warn(const QLoggingCategory& category, const Parts&... parts) {
    if (!category.isWarningEnabled())
        return;
    std::ostringstream line;
    (line << ... << parts);
    // Parts may be outside text (a seed file, a server message): no line breaks or terminal
    // escapes of theirs reach the log.
    const std::string text = outside::escapeControlCharacters(line.str());
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning("%s", text.c_str());
}

} // namespace corvalin::platform::log
