#include "platform/secret_protector.h"

#include "platform/logging.h"

#include "platform/atomic_file.h"
#include "platform/preferences_store.h"
#include "platform/secret_service_key_source.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalin::platform {

namespace {

constexpr std::string_view kPrefix = "cvsec1:";
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The uid that may own our files: ours, or the invoking user's when we run elevated.
bool isTrustedOwner(uid_t owner) {
    if (owner == ::geteuid())
        return true;
    if (::geteuid() != 0)
        return false;
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        if (const char* value = std::getenv(name); value && *value) {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(value, &end, 10);
            if (end && *end == '\0' && static_cast<uid_t>(uid) == owner)
                return true;
        }
    }
    return false;
}

class ChainedKeySource final : public SecretKeySource {
public:
    std::optional<SecretKey> obtainKey() override {
        const auto file = appDataFolder() / "secret.key";
        std::error_code ec;
        if (std::filesystem::exists(file, ec))
            return KeyFileSource(file).obtainKey();
        if (auto key = SecretServiceKeySource().obtainKey())
            return key;
        return KeyFileSource(file).obtainKey();
    }
};

} // namespace

std::optional<SecretKey> KeyFileSource::obtainKey() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat info {};
        SecretKey key{};
        const bool statOk = ::fstat(fd, &info) == 0;
        const ssize_t got = statOk ? ::read(fd, key.data(), key.size()) : -1;
        ::close(fd);
        if (!statOk || !S_ISREG(info.st_mode) || !isTrustedOwner(info.st_uid) ||
            (info.st_mode & 077) != 0) {
            log::warn(log::secrets(), "The key file ", path_.string(),
                      " is not private to this user; stored secrets are not used");
            return std::nullopt;
        }
        if (got != static_cast<ssize_t>(key.size())) {
            log::warn(log::secrets(), "The key file is damaged; stored secrets are not used");
            return std::nullopt;
        }
        return key;
    }
    if (errno != ENOENT || !createIfMissing_) {
        if (errno != ENOENT) {
            log::warn(log::secrets(), "The key file cannot be opened; stored secrets are not used");
        }
        return std::nullopt;
    }
    SecretKey key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    const std::string_view content(reinterpret_cast<const char*>(key.data()), key.size());
    if (auto error = writeFileAtomically(path_, content, 0600)) {
        log::warn(log::secrets(), "Cannot store a new key: ", *error);
        return std::nullopt;
    }
    return key;
}

SecretProtector& SecretProtector::shared() {
    static SecretProtector protector(defaultSecretKeySource());
    return protector;
}

std::shared_ptr<SecretKeySource> defaultSecretKeySource() {
    return std::make_shared<ChainedKeySource>();
}

const SecretKey* SecretProtector::key() {
    if (!keyTried_) {
        keyTried_ = true;
        key_ = keys_ ? keys_->obtainKey() : std::nullopt;
    }
    return key_ ? &*key_ : nullptr;
}

bool SecretProtector::isProtectedForm(std::string_view text) {
    return text.substr(0, kPrefix.size()) == kPrefix;
}

std::optional<std::string> SecretProtector::protect(std::string_view plain) {
    const SecretKey* secretKey = key();
    if (!secretKey)
        return std::nullopt;
    std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    if (RAND_bytes(out, kNonceSize) != 1)
        return std::nullopt;
    CipherContext cipher;
    int length = 0;
    int finalLength = 0;
    if (!cipher.ctx ||
        EVP_EncryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.ctx, nullptr, nullptr, secretKey->data(), out) != 1 ||
        EVP_EncryptUpdate(cipher.ctx, nullptr, &length, bytes(kPrefix),
                          static_cast<int>(kPrefix.size())) != 1 ||
        EVP_EncryptUpdate(cipher.ctx, out + kNonceSize, &length, bytes(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(cipher.ctx, out + kNonceSize + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize,
                            out + kNonceSize + plain.size()) != 1) {
        return std::nullopt;
    }
    const QByteArray encoded =
        QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size())).toBase64();
    return std::string(kPrefix) + encoded.toStdString();
}

std::optional<std::string> SecretProtector::open(std::string_view protectedText) {
    if (!isProtectedForm(protectedText))
        return std::nullopt;
    const std::string_view payload = protectedText.substr(kPrefix.size());
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(payload.data(), static_cast<qsizetype>(payload.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const SecretKey* secretKey = key();
    if (!secretKey)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const int cipherSize = static_cast<int>(decoded.decoded.size()) - kNonceSize - kTagSize;
    std::string plain(static_cast<std::size_t>(cipherSize), '\0');
    CipherContext cipher;
    int length = 0;
    int finalLength = 0;
    std::array<unsigned char, kTagSize> tag{};
    std::copy(in + kNonceSize + cipherSize, in + kNonceSize + cipherSize + kTagSize, tag.begin());
    if (!cipher.ctx ||
        EVP_DecryptInit_ex(cipher.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(cipher.ctx, nullptr, nullptr, secretKey->data(), in) != 1 ||
        EVP_DecryptUpdate(cipher.ctx, nullptr, &length, bytes(kPrefix),
                          static_cast<int>(kPrefix.size())) != 1 ||
        EVP_DecryptUpdate(cipher.ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                          in + kNonceSize, cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(cipher.ctx, reinterpret_cast<unsigned char*>(plain.data()) + length,
                            &finalLength) != 1) {
        return std::nullopt;
    }
    return plain;
}

} // namespace corvalin::platform
