#pragma once

#include <string>
#include <string_view>

namespace standin {

// Random bytes from OpenSSL's generator, raw or as lower-case hex.
std::string randomBytes(std::size_t bytes);
std::string randomHex(std::size_t bytes);
// A random number of `digits` decimal digits (leading zeros kept).
std::string randomDigits(std::size_t digits);
std::string base64(std::string_view bytes);
std::string sha256Hex(std::string_view text);
// A slow salted hash for stored passwords.
std::string passwordHash(std::string_view password, std::string_view salt);
// Constant-time comparison of two texts of any length.
bool sameSecret(std::string_view a, std::string_view b);

} // namespace standin
