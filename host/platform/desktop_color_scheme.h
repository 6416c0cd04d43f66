#pragma once

// Reads the desktop's colour-scheme setting through the desktop portal's settings interface
// (org.freedesktop.appearance / color-scheme), without blocking the start, and follows its
// changes. Without a session bus or a portal the setting stays unread.

#include "platform/color_scheme.h"

#include <QObject>

#include <optional>

#include <QDBusVariant>

class QDBusPendingCallWatcher;

namespace corvalin::host::platform {

class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject* parent = nullptr);

    // Starts the read and the watch; `changed` follows once the portal answers.
    void start();

signals:
    void changed(std::optional<corvalin::host::platform::ColorSchemePreference> preference);

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void onReadFinished(QDBusPendingCallWatcher* watcher);
};

} // namespace corvalin::host::platform
