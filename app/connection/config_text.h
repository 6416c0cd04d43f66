#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalin::connection {

// The tunnel configuration as the app keeps it is base64 of the UTF-8 bytes of its JSON.
// Gives the JSON text, unparsed, or none when the text is not strict base64 (either alphabet,
// padding required) or its bytes are not valid UTF-8.
std::optional<std::string> decodeConfigText(std::string_view encodedConfig);

} // namespace corvalin::connection
