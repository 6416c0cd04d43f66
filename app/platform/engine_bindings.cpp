#include "platform/engine_bindings.h"

#include <engine/app_context.h>

#include <QtGlobal>

namespace corvalin::platform {

namespace {
engine::AppContext*& boundContext() {
    static engine::AppContext* context = nullptr;
    return context;
}
} // namespace

void bindEngine(engine::AppContext& context) {
    boundContext() = &context;
}

bool engineBound() {
    return boundContext() != nullptr;
}

engine::AppContext& engineContext() {
    engine::AppContext* context = boundContext();
    if (!context)
        qFatal("[AppEntry] the engine was used before the entry bound it");
    return *context;
}

engine::BinaryMessenger& appMessenger() {
    return engineContext().messenger();
}

} // namespace corvalin::platform
