#pragma once

#include "platform/connectivity.h"

namespace corvalin::platform {

// The process's connectivity client over the host's channel, made at its first use once the
// entry has bound the engine; none before that (tests, tools without a host).
Connectivity* appConnectivity();

} // namespace corvalin::platform
