#include "platform/crypto.h"

#include "platform/logging.h"

#include <nettle/gcm.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <sys/random.h>

#include <cerrno>

namespace corvalin::platform {

namespace {

const std::uint8_t* bytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

gcm_aes256_ctx startGcm(const Aes256Key& key, const GcmNonce& nonce, std::string_view associated) {
    gcm_aes256_ctx context;
    gcm_aes256_set_key(&context, key.data());
    gcm_aes256_set_iv(&context, nonce.size(), nonce.data());
    gcm_aes256_update(&context, associated.size(), bytes(associated));
    return context;
}

} // namespace

std::string sealAes256Gcm(const Aes256Key& key, const GcmNonce& nonce, std::string_view associated,
                          std::string_view plain) {
    gcm_aes256_ctx context = startGcm(key, nonce, associated);
    std::string sealed(plain.size() + kGcmTagSize, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(sealed.data());
    gcm_aes256_encrypt(&context, plain.size(), out, bytes(plain));
    gcm_aes256_digest(&context, kGcmTagSize, out + plain.size());
    return sealed;
}

std::optional<std::string> openAes256Gcm(const Aes256Key& key, const GcmNonce& nonce,
                                         std::string_view associated, std::string_view sealed) {
    if (sealed.size() < kGcmTagSize)
        return std::nullopt;
    const std::size_t cipherSize = sealed.size() - kGcmTagSize;
    gcm_aes256_ctx context = startGcm(key, nonce, associated);
    std::string plain(cipherSize, '\0');
    gcm_aes256_decrypt(&context, cipherSize, reinterpret_cast<std::uint8_t*>(plain.data()),
                       bytes(sealed));
    std::array<std::uint8_t, kGcmTagSize> tag{};
    gcm_aes256_digest(&context, tag.size(), tag.data());
    // Compared in constant time, and nothing decrypted is handed out before it matches.
    if (!memeql_sec(tag.data(), bytes(sealed) + cipherSize, tag.size()))
        return std::nullopt;
    return plain;
}

std::array<unsigned char, 32> hmacSha256(std::string_view key, std::string_view message) {
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, key.size(), bytes(key));
    hmac_sha256_update(&context, message.size(), bytes(message));
    std::array<unsigned char, 32> digest{};
    hmac_sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

bool fillRandom(unsigned char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(buffer + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            log::warn(log::secrets(), "No random bytes from the kernel (errno ", errno, ")");
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace corvalin::platform
