#pragma once

#include "platform/secret_protector.h"

namespace corvalin::platform {

// The protector's key kept in the desktop's secret service (the freedesktop Secret Service
// on the session bus), as one item of the default collection. Gives none, without waiting
// for a user, when there is no session bus or service, the collection is locked, or the
// service answers anything unexpected; the caller then falls back to the key file.
class SecretServiceKeySource final : public SecretKeySource {
public:
    std::optional<SecretKey> obtainKey() override;
};

} // namespace corvalin::platform
