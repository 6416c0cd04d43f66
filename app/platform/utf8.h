#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvalin::platform {

// Strict UTF-8: no overlong forms, no surrogate code points, nothing above U+10FFFF,
// no truncated sequences. Nothing is ever replaced.
bool isValidUtf8(std::string_view text);

// The bytes as a UTF-8 text, or none when they are not valid UTF-8.
std::optional<std::string> decodeUtf8Strict(std::span<const std::uint8_t> bytes);

} // namespace corvalin::platform
