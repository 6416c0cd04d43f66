#pragma once

#include "platform/secret_protector.h"

#include <chrono>

namespace corvalin::platform {

// Every call to the secret service is asynchronous and ends after this long at the latest.
inline constexpr std::chrono::milliseconds kSecretServiceCallTimeout{3000};

// The protector's key kept in the desktop's secret service (the freedesktop Secret Service
// on the session bus), as one item of the default collection, made there when missing. Asks
// without waiting for a user: a locked item or collection answers Locked (the caller makes no
// key file then), no bus or no service answers Absent. Only asynchronous calls with an
// explicit time-out, no interface objects (which introspect with a blocking call).
QCoro::Task<ServiceKeyAnswer> querySecretServiceKey();

} // namespace corvalin::platform
