#pragma once

// The few cryptographic primitives the app itself needs: sealing stored secrets
// (AES-256-GCM) and keying a hash (HMAC-SHA-256). They come from the small nettle library,
// which needs no initialisation or configuration: the stored session is opened before the
// first frame of every start, and opening the system's TLS library for that (its providers,
// configuration file and algorithm fetches) cost several milliseconds of each start. TLS
// itself stays with the system's TLS library, opened when a connection needs it.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::platform {

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

using Aes256Key = std::array<unsigned char, kAes256KeySize>;
using GcmNonce = std::array<unsigned char, kGcmNonceSize>;

// Standard AES-256-GCM with a 96-bit nonce: the ciphertext followed by its 16-byte tag.
std::string sealAes256Gcm(const Aes256Key& key, const GcmNonce& nonce, std::string_view associated,
                          std::string_view plain);

// The plain text, or none when the tag does not match (wrong key, wrong associated data or
// altered bytes). `sealed` is the ciphertext followed by its tag.
std::optional<std::string> openAes256Gcm(const Aes256Key& key, const GcmNonce& nonce,
                                         std::string_view associated, std::string_view sealed);

std::array<unsigned char, 32> hmacSha256(std::string_view key, std::string_view message);

// Fills the buffer with bytes from the kernel's random source; false if it cannot.
bool fillRandom(unsigned char* buffer, std::size_t size);

} // namespace corvalin::platform
