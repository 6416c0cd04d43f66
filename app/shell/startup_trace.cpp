#include "shell/startup_trace.h"

#include "platform/developer_log.h"
#include "platform/timers.h"

namespace corvalin::shell {

StartupTrace& StartupTrace::process() {
    // The process trace reads the app's one clock seam.
    static StartupTrace trace(platform::systemTimers());
    return trace;
}

void StartupTrace::start() {
    stageTimes_.clear();
    stageDetails_.clear();
    startedAt_ = timers_.monotonicNow();
    mark(startup_stage::kMain);
}

void StartupTrace::mark(std::string_view label, std::optional<std::string_view> detail) {
    if (stageTimes_.find(label) != stageTimes_.end())
        return;
    const auto now = timers_.monotonicNow();
    // A mark before start() starts the stopwatch at that moment.
    if (!startedAt_)
        startedAt_ = now;
    const std::int64_t millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *startedAt_).count();
    stageTimes_.emplace(std::string(label), millis);
    if (detail)
        stageDetails_.emplace(std::string(label), std::string(*detail));
    platform::writeDeveloperLog(kLoggerName, formatLine(millis, label, detail));
}

std::optional<std::int64_t> StartupTrace::stageMillis(std::string_view label) const {
    const auto it = stageTimes_.find(label);
    if (it == stageTimes_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> StartupTrace::stageDetail(std::string_view label) const {
    const auto it = stageDetails_.find(label);
    if (it == stageDetails_.end())
        return std::nullopt;
    return it->second;
}

std::string StartupTrace::formatLine(std::int64_t millis, std::string_view label,
                                     std::optional<std::string_view> detail) {
    std::string line = "+" + std::to_string(millis) + " ms  ";
    line.append(label);
    if (detail)
        line.append("  (").append(*detail).append(")");
    return line;
}

void startStartupTrace() {
    StartupTrace::process().start();
}

void markStartup(std::string_view label, std::optional<std::string_view> detail) {
    StartupTrace::process().mark(label, detail);
}

} // namespace corvalin::shell
