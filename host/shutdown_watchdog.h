#pragma once

#include <chrono>
#include <functional>

namespace corvalin::host {

// Ends the process at once with `exitCode`: output flushed, no clean-up, whatever other
// threads are doing.
void terminateProcessNow(int exitCode);

// Ends the process (`terminate(0)`) `delay` after now from a detached thread, whatever the
// rest is doing: a shutdown that hangs (a tunnel stop that never returns) cannot keep it alive.
void startShutdownWatchdog(std::chrono::milliseconds delay, std::function<void(int)> terminate);

} // namespace corvalin::host
