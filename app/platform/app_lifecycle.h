#pragma once

// The app's lifecycle as the logic sees it: in front (resumed), in front without focus
// (inactive), out of sight (hidden: minimised or hidden window), suspended (paused: the system
// goes to sleep) and ending (detached). On the desktop the UI layer feeds it from the engine's
// window events, the window's minimised state and the system's sleep signal
// (`platform/ui/desktop_lifecycle.h`); every part that reacts to the app going to the
// background and coming back listens here.

#include <QObject>

namespace corvalin::platform {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

class AppLifecycleSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    AppLifecycleState state() const { return state_; }
    // Emits `stateChanged` when the state differs from the current one.
    void setState(AppLifecycleState state);

signals:
    void stateChanged(corvalin::platform::AppLifecycleState state);

private:
    AppLifecycleState state_ = AppLifecycleState::resumed;
};

// The process's one source (made at its first use, on the UI thread).
AppLifecycleSource& appLifecycle();

} // namespace corvalin::platform
