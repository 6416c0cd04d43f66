#pragma once

// Reads the desktop's colour-scheme setting through the desktop portal's settings interface
// (org.freedesktop.appearance / color-scheme), without blocking the start, and follows its
// changes. Without a session bus or a portal the setting stays unread.

#include "desktop/color_scheme.h"

#include <QObject>

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>

class QDBusPendingCallWatcher;

namespace corvalin::desktop {

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    // Asks on the session bus unless another connection is given.
    explicit DesktopColorScheme(QObject* parent = nullptr);
    DesktopColorScheme(const QDBusConnection& bus, QObject* parent);

    // Starts the read and the watch; `changed` follows once the portal answers.
    void start();

signals:
    void changed(std::optional<corvalin::desktop::ColorSchemePreference> preference);

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    QDBusConnection bus_;
    void onReadFinished(QDBusPendingCallWatcher* watcher);
};

} // namespace corvalin::desktop
