#pragma once

#include "platform/json.h"

#include <optional>
#include <string>

namespace corvalin::platform {
class SecretProtector;
}

namespace corvalin::backend {

// The current user as it is kept under the "current_user" preference. The map may carry the
// tunnel configuration ("encoded_config"), which holds node credentials: it is stored only
// in the protector's form, and dropped when it cannot be protected.
std::string storedUserText(const Json& user, platform::SecretProtector& secrets);
// The user map read back; none when the text is not a JSON object. A configuration that
// cannot be opened is left out; a plain one (stored before) is taken as it is.
std::optional<Json> userFromStoredText(const std::string& text, platform::SecretProtector& secrets);

} // namespace corvalin::backend
