/*
 * Chains two strict decoders, base64 first and UTF-8 second, so a failure in either gives none,
 * not partial text.
 */
#include "connection/config_text.h"

#include "platform/base64.h"
#include "platform/utf8.h"

namespace corvalin::connection {

std::optional<std::string> decodeConfigText(std::string_view encodedConfig) {
    const auto bytes = platform::decodeBase64Strict(encodedConfig);
    if (!bytes)
        return std::nullopt;
    return platform::decodeUtf8Strict(*bytes);
}

} // namespace corvalin::connection
