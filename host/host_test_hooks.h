#pragma once

// Hooks for tests only: the process-wide state of the debug log and of the tunnel library
// set-up lives once per process; tests start it afresh as a new process would.

#include <optional>

namespace corvalin::host::test_hooks {

// The debug log becomes unready and forgets its path and verbose flag, as in a new process.
void restartDebugLog();

// Forgets that the tunnel library was set up, as in a new process.
void forgetTunnelLibrarySetup();

} // namespace corvalin::host::test_hooks
