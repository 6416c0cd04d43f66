#include "crypto_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace standin {
namespace {
std::string hex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

std::vector<unsigned char> randomByteVector(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return bytes;
}
} // namespace

std::string randomBytes(std::size_t bytes) {
    const auto data = randomByteVector(bytes);
    return std::string(data.begin(), data.end());
}

std::string randomHex(std::size_t bytes) {
    const auto data = randomByteVector(bytes);
    return hex(data.data(), data.size());
}

std::string randomDigits(std::size_t digits) {
    std::string out;
    while (out.size() < digits) {
        // Rejection keeps every digit equally likely.
        for (const unsigned char byte : randomByteVector(digits)) {
            if (byte < 250 && out.size() < digits)
                out += static_cast<char>('0' + byte % 10);
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string sha256Hex(std::string_view text) {
    // Fetched once: the one-call digest looks the algorithm up in the library's shared tables
    // on every call, under locks that every connection thread would queue for.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> kSha256(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    if (!kSha256 ||
        EVP_Digest(text.data(), text.size(), digest, &length, kSha256.get(), nullptr) != 1) {
        throw std::runtime_error("hashing failed");
    }
    return hex(digest, length);
}

std::string passwordHash(std::string_view password, std::string_view salt) {
    unsigned char derived[32];
    constexpr int kIterations = 20000;
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kIterations, EVP_sha256(), sizeof derived,
                          derived) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return hex(derived, sizeof derived);
}

bool sameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace standin
