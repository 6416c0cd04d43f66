#pragma once

// Binds the app to the engine's context: the widget side of `platform/engine_bindings.h`,
// which needs the context's full type (and with it the widgets).

namespace engine {
class AppContext;
}

namespace corvalin::platform {

void bindEngine(engine::AppContext& context);

} // namespace corvalin::platform
