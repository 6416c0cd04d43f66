#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvalin::platform {

// Strict base64 as the tunnel configuration travels: the standard ("+", "/") and the URL-safe
// ("-", "_") alphabets are both accepted, "=" padding is required so the length is a multiple
// of four, and any other character (whitespace and line breaks included) makes the text
// invalid. None for an invalid text.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

// Standard alphabet with padding, no line breaks.
std::string encodeBase64(std::span<const std::uint8_t> bytes);
std::string encodeBase64(std::string_view bytes);

} // namespace corvalin::platform
