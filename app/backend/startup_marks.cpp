#include "backend/startup_marks.h"

namespace corvalin::backend {

namespace {
StartupMarkHook& installedHook() {
    static StartupMarkHook hook;
    return hook;
}
} // namespace

void setStartupMarkHook(StartupMarkHook hook) {
    installedHook() = std::move(hook);
}

void markStartupStage(const std::string& label, const std::optional<std::string>& detail) {
    if (const auto& hook = installedHook())
        hook(label, detail);
}

} // namespace corvalin::backend
