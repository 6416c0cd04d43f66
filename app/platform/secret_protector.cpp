#include "platform/secret_protector.h"

#include "platform/atomic_file.h"
#include "platform/crypto.h"
#include "platform/logging.h"
#include "platform/preferences_store.h"
#include "platform/secret_service_key_source.h"

#include <QByteArray>

#include "platform/coroutines.h"
#include "platform/local_file.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalin::platform {

namespace {

constexpr std::string_view kPrefix = "cvsec2:";
constexpr std::string_view kEarlierPrefix = "cvsec1:";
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

} // namespace

std::optional<SecretKey> KeyFileSource::obtainKey() {
    constexpr std::size_t kMaxKeyFileBytes = 4096;
    const LocalFileRead file = readLocalFile(path_, {kMaxKeyFileBytes, false});
    if (file.content) {
        if (!isTrustedOwner(file.owner) || (file.mode & 077) != 0) {
            log::warn(log::secrets(), "The key file ", path_.string(),
                      " is not private to this user; stored secrets are not used");
            return std::nullopt;
        }
        SecretKey key{};
        if (file.content->size() != key.size()) {
            log::warn(log::secrets(), "The key file ", path_.string(), " holds ",
                      file.content->size(), " bytes instead of ", key.size(),
                      "; stored secrets are not used");
            return std::nullopt;
        }
        std::copy(file.content->begin(), file.content->end(), key.begin());
        return key;
    }
    if (file.problem != LocalFileProblem::Missing) {
        // A link, folder, pipe or device where the key belongs: never replaced silently.
        const std::string what = file.problem == LocalFileProblem::Unreadable
                                     ? "cannot be opened (or is a link)"
                                     : describeProblem(file.problem, kMaxKeyFileBytes);
        log::warn(log::secrets(), "The key file ", path_.string(), " ", what,
                  "; stored secrets are not used");
        return std::nullopt;
    }
    if (!createIfMissing_)
        return std::nullopt;
    SecretKey key{};
    if (!fillRandom(key.data(), key.size()))
        return std::nullopt;
    const std::string_view content(reinterpret_cast<const char*>(key.data()), key.size());
    if (auto error = writeFileAtomically(path_, content, 0600)) {
        log::warn(log::secrets(), "Cannot store a new key: ", *error);
        return std::nullopt;
    }
    return key;
}

KeyChainSource::KeyChainSource(std::filesystem::path keyFile, ServiceKeyQuery askService)
    : keyFile_(std::move(keyFile)), askService_(std::move(askService)) {}

std::optional<SecretKey> KeyChainSource::obtainKey() {
    std::error_code ec;
    if (std::filesystem::symlink_status(keyFile_, ec).type() !=
        std::filesystem::file_type::not_found) {
        return KeyFileSource(keyFile_, false).obtainKey();
    }
    if (serviceKey_)
        return serviceKey_;
    // Only once the service was found missing may a new file hold the key.
    return serviceAbsent_ ? KeyFileSource(keyFile_).obtainKey() : std::nullopt;
}

QCoro::Task<std::optional<SecretKey>> KeyChainSource::obtainKeyAsync() {
    std::error_code ec;
    if (std::filesystem::symlink_status(keyFile_, ec).type() !=
            std::filesystem::file_type::not_found ||
        serviceKey_ || serviceAbsent_) {
        co_return obtainKey();
    }
    const ServiceKeyAnswer answer = co_await askService_();
    switch (answer.state) {
    case ServiceKeyState::Key:
        serviceKey_ = answer.key;
        break;
    case ServiceKeyState::Absent:
        serviceAbsent_ = true;
        break;
    case ServiceKeyState::Locked:
        log::warn(log::secrets(), "The keyring is locked; secrets are kept in memory for now");
        co_return std::nullopt;
    }
    co_return obtainKey();
}

SecretProtector::SecretProtector(std::shared_ptr<SecretKeySource> keys, Timers& timers)
    : keys_(std::move(keys)), timers_(timers) {}

SecretProtector& SecretProtector::shared() {
    static SecretProtector protector(defaultSecretKeySource());
    return protector;
}

std::shared_ptr<SecretKeySource> defaultSecretKeySource() {
    return std::make_shared<KeyChainSource>(appDataFolder() / "secret.key",
                                            [] { return querySecretServiceKey(); });
}

bool SecretProtector::mayAskAgain() const {
    return !lastFailure_ || timers_.monotonicNow() - *lastFailure_ >= kKeyRetryPause;
}

QCoro::Task<> SecretProtector::prepare() {
    if (key_ || !keys_ || asking_)
        co_return;
    asking_ = true;
    std::optional<SecretKey> key;
    try {
        key = co_await keys_->obtainKeyAsync();
    } catch (...) {
        key.reset();
    }
    asking_ = false;
    if (key) {
        key_ = key;
        lastFailure_.reset();
    } else {
        lastFailure_ = timers_.monotonicNow();
    }
}

const SecretKey* SecretProtector::key() {
    if (!key_ && keys_ && mayAskAgain()) {
        key_ = keys_->obtainKey();
        if (!key_) {
            lastFailure_ = timers_.monotonicNow();
            // The service may have been locked: ask it again in the background; a later
            // write finds the key once it came.
            launch(nullptr, prepare());
        }
    }
    return key_ ? &*key_ : nullptr;
}

bool SecretProtector::isProtectedForm(std::string_view text) {
    return text.substr(0, kPrefix.size()) == kPrefix || isEarlierForm(text);
}

bool SecretProtector::isEarlierForm(std::string_view text) {
    return text.substr(0, kEarlierPrefix.size()) == kEarlierPrefix;
}

std::optional<std::string> SecretProtector::protect(std::string_view plain, std::string_view name) {
    const SecretKey* secretKey = key();
    if (!secretKey)
        return std::nullopt;
    GcmNonce nonce{};
    if (!fillRandom(nonce.data(), nonce.size()))
        return std::nullopt;
    const std::string associated = std::string(kPrefix) + std::string(name);
    std::string sealed(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    sealed += sealAes256Gcm(*secretKey, nonce, associated, plain);
    const QByteArray encoded =
        QByteArray(sealed.data(), static_cast<qsizetype>(sealed.size())).toBase64();
    return std::string(kPrefix) + encoded.toStdString();
}

std::optional<std::string> SecretProtector::open(std::string_view protectedText,
                                                 std::string_view name) {
    if (!isProtectedForm(protectedText))
        return std::nullopt;
    // The earlier form was bound to its prefix only.
    const bool earlier = isEarlierForm(protectedText);
    const std::string associated =
        earlier ? std::string(kEarlierPrefix) : std::string(kPrefix) + std::string(name);
    const std::string_view payload = protectedText.substr(kPrefix.size());
    auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(payload.data(), static_cast<qsizetype>(payload.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || static_cast<std::size_t>(decoded.decoded.size()) < kGcmNonceSize + kGcmTagSize)
        return std::nullopt;
    const SecretKey* secretKey = key();
    if (!secretKey)
        return std::nullopt;
    const std::string_view content(decoded.decoded.constData(),
                                   static_cast<std::size_t>(decoded.decoded.size()));
    GcmNonce nonce{};
    std::copy_n(content.begin(), nonce.size(), nonce.begin());
    return openAes256Gcm(*secretKey, nonce, associated, content.substr(kGcmNonceSize));
}

} // namespace corvalin::platform
