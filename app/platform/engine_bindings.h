#pragma once

#include <filesystem>
#include <optional>

namespace engine {
class AppContext;
class BinaryMessenger;
} // namespace engine

namespace corvalin::platform {

// The app's link to the engine, set by the entry before anything else talks to the engine.
// The context lives as long as the engine. The logic keeps only the messenger and an opaque
// context pointer (it links no widgets); `bindEngine` (platform/ui/engine_context.h) fills
// both from the context.
void bindEngineParts(engine::AppContext& context, engine::BinaryMessenger& messenger,
                     std::filesystem::path assetsPath);
bool engineBound();
// The app's assets folder; none before the entry has bound the engine.
std::optional<std::filesystem::path> engineAssetsPath();

// Both end the process with a clear message when the entry has not bound the engine yet:
// that is a fault in the start-up order, not a condition to recover from.
engine::AppContext& engineContext();
engine::BinaryMessenger& appMessenger();

} // namespace corvalin::platform
