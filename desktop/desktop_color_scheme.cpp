/*
 * Reads the setting once without blocking and listens for the portal's change signal; both paths
 * unwrap the value through one helper and end in changed. Nothing happens until start() is called,
 * and a disconnected bus ends it silently. A failed read emits nothing, whereas a reply holding an
 * unusable value emits changed with nullopt.
 */
#include "desktop/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace corvalin::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kGroup = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kReadTimeoutMs = 2000;

// The portal wraps the value in one or two variants depending on its version.
std::optional<ColorSchemePreference> preferenceFrom(QVariant value) {
    // Peels one layer per turn, so a variant inside a variant holding 1 ends as plain 1 and yields
    // PreferDark.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return colorSchemeFromPortalValue(number);
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent)
    : DesktopColorScheme(QDBusConnection::sessionBus(), parent) {}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {}

void DesktopColorScheme::start() {
    QDBusConnection& bus = bus_;
    if (!bus.isConnected())
        return;
    // Subscribing before the read is sent leaves no gap in which a change could go unnoticed.
    bus.connect(kService, kPath, kInterface, "SettingChanged", this,
                SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    read << QString(kGroup) << QString(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopColorScheme::onReadFinished);
}

void DesktopColorScheme::onReadFinished(QDBusPendingCallWatcher* watcher) {
    // Deferred because the watcher is still emitting finished while this runs.
    watcher->deleteLater();
    QDBusPendingReply<QVariant> reply = *watcher;
    if (reply.isError())
        return; // no portal: the setting stays unread
    emit changed(preferenceFrom(reply.value()));
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Changes of other settings arrive here too and are dropped; the size test comes first because
    // it guards the indexing.
    if (arguments.size() != 3 || arguments[0].toString() != kGroup ||
        arguments[1].toString() != kKey)
        return;
    emit changed(preferenceFrom(arguments[2]));
}

} // namespace corvalin::desktop
