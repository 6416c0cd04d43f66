#include "platform/ui/engine_context.h"

#include "platform/engine_bindings.h"

#include <engine/app_context.h>

namespace corvalin::platform {

void bindEngine(engine::AppContext& context) {
    bindEngineParts(context, context.messenger(), context.assetsPath());
}

} // namespace corvalin::platform
