#pragma once

#include "platform/json.h"

#include <string>

namespace corvalin::api {

// Where the descriptor reads this computer's identity (tests point them at their own files).
struct DeviceDescriptorSources {
    std::string osRelease = "/etc/os-release";
    std::string machineId = "/etc/machine-id";
};

// {"name", "serial", "system"} of this computer, sent by every sign-in call: the system's
// pretty name, an app-specific serial derived from the machine id, and "linux " with the
// system's version. Never fails: without readable sources it gives "Unknown Device",
// "unknown", "unknown".
Json deviceDescriptor(const DeviceDescriptorSources& sources = {});

} // namespace corvalin::api
