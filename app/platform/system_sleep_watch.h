#pragma once

#include "platform/app_lifecycle.h"

#include <QObject>

namespace corvalin::platform {

// Follows the system going to sleep and waking up (logind's "PrepareForSleep" on the system
// bus): sleep pauses the app, waking gives back the state it had before. Without a system bus
// or logind nothing is observed and the app goes on without it.
class SystemSleepWatch : public QObject {
    Q_OBJECT

public:
    explicit SystemSleepWatch(AppLifecycleSource& target, QObject* parent = nullptr);

    bool watching() const { return watching_; }

public slots:
    // True when the system is about to sleep, false when it woke up.
    void onPrepareForSleep(bool sleeping);

private:
    AppLifecycleSource& target_;
    AppLifecycleState beforeSleep_ = AppLifecycleState::resumed;
    bool asleep_ = false;
    bool watching_ = false;
};

} // namespace corvalin::platform
