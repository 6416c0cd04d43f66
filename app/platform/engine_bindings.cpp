#include "platform/engine_bindings.h"

#include <QtGlobal>

namespace corvalin::platform {

namespace {
struct Bound {
    engine::AppContext* context = nullptr;
    engine::BinaryMessenger* messenger = nullptr;
    std::filesystem::path assets;
};
Bound& bound() {
    static Bound parts;
    return parts;
}
} // namespace

void bindEngineParts(engine::AppContext& context, engine::BinaryMessenger& messenger,
                     std::filesystem::path assetsPath) {
    bound() = Bound{&context, &messenger, std::move(assetsPath)};
}

std::optional<std::filesystem::path> engineAssetsPath() {
    if (!engineBound())
        return std::nullopt;
    return bound().assets;
}

bool engineBound() {
    return bound().context != nullptr;
}

engine::AppContext& engineContext() {
    engine::AppContext* context = bound().context;
    if (!context)
        qFatal("[AppEntry] the engine was used before the entry bound it");
    return *context;
}

engine::BinaryMessenger& appMessenger() {
    engine::BinaryMessenger* messenger = bound().messenger;
    if (!messenger)
        qFatal("[AppEntry] the engine was used before the entry bound it");
    return *messenger;
}

} // namespace corvalin::platform
