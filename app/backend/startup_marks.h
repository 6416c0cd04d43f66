#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvalin::backend {

// Where the backend reports its start-up stages ("first request sent", "first response").
// The app's entry points it at the start-up trace; until then marks go nowhere.
using StartupMarkHook =
    std::function<void(const std::string& label, const std::optional<std::string>& detail)>;

void setStartupMarkHook(StartupMarkHook hook);
void markStartupStage(const std::string& label,
                      const std::optional<std::string>& detail = std::nullopt);

} // namespace corvalin::backend
