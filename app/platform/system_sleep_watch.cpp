#include "platform/system_sleep_watch.h"

#include <QDBusConnection>

namespace corvalin::platform {

SystemSleepWatch::SystemSleepWatch(AppLifecycleSource& target, QObject* parent)
    : QObject(parent), target_(target) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        watching_ = bus.connect(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
            this, SLOT(onPrepareForSleep(bool)));
}

void SystemSleepWatch::onPrepareForSleep(bool sleeping) {
    if (sleeping) {
        if (asleep_)
            return;
        asleep_ = true;
        beforeSleep_ = target_.state();
        target_.setState(AppLifecycleState::paused);
        return;
    }
    if (!asleep_)
        return;
    asleep_ = false;
    // Only a change of state is announced, so waking in front is a resume.
    target_.setState(beforeSleep_);
}

} // namespace corvalin::platform
