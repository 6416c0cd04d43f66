#pragma once

// The desktop's source of app lifecycle events: the engine's window events (shown, focused,
// unfocused, hidden), the window being minimised and restored, and the system sleeping and
// waking. Everything goes into the one `AppLifecycleSource` the logic listens to.

namespace engine {
class AppContext;
}

namespace corvalin::platform {

class AppLifecycleSource;

void bindDesktopLifecycle(engine::AppContext& context, AppLifecycleSource& target);

} // namespace corvalin::platform
