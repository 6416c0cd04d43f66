#include "platform/app_lifecycle.h"

namespace corvalin::platform {

void AppLifecycleSource::setState(AppLifecycleState state) {
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged(state);
}

AppLifecycleSource& appLifecycle() {
    // Never destroyed: listeners may still disconnect while static objects go.
    static auto* source = new AppLifecycleSource();
    return *source;
}

} // namespace corvalin::platform
