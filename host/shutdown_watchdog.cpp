#include "shutdown_watchdog.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace corvalin::host {

void terminateProcessNow(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

void startShutdownWatchdog(std::chrono::milliseconds delay, std::function<void(int)> terminate) {
    const auto deadline = std::chrono::steady_clock::now() + delay;
    std::thread([deadline, terminate = std::move(terminate)] {
        std::this_thread::sleep_until(deadline);
        terminate(0);
    }).detach();
}

} // namespace corvalin::host
