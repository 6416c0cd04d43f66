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

// Whether a descriptor names a computer: a map with a "serial" text that is not blank. The
// cache store's stand-in for device information it could not read ("Unknown Device") names
// none; a sign-in with it would leave the service a device no sign-out can revoke.
bool namesADevice(const Json& descriptor);

} // namespace corvalin::api
