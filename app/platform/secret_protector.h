#pragma once

#include "platform/crypto.h"
#include "platform/timers.h"

#include <QCoroTask>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::platform {

// The key stored secrets are sealed with.
using SecretKey = Aes256Key;

// Where the protector's key lives.
class SecretKeySource {
public:
    virtual ~SecretKeySource() = default;
    // The key without waiting for another process (made and stored on first use where this
    // source may do so); none when it cannot give one now.
    virtual std::optional<SecretKey> obtainKey() = 0;
    // The key, asking other processes (the desktop's secret service) where needed.
    virtual QCoro::Task<std::optional<SecretKey>> obtainKeyAsync() {
        auto key = obtainKey();
        co_return key;
    }
};

// A key file readable by its owner only. A file owned by another user, or one that others
// may read or write, is refused (its key may be known to someone else) and never rewritten.
// A link, folder, pipe or device in its place, or a file of the wrong size, is refused with a
// message of its own.
class KeyFileSource final : public SecretKeySource {
public:
    explicit KeyFileSource(std::filesystem::path path, bool createIfMissing = true)
        : path_(std::move(path)), createIfMissing_(createIfMissing) {}
    std::optional<SecretKey> obtainKey() override;

private:
    std::filesystem::path path_;
    bool createIfMissing_;
};

// What the desktop's secret service says about our key item.
enum class ServiceKeyState {
    Key,    // the item, unlocked (or newly made)
    Locked, // a service answers but the item or collection is locked, or it did not answer in time
    Absent, // no session bus, or no secret service on it
};
struct ServiceKeyAnswer {
    ServiceKeyState state = ServiceKeyState::Absent;
    std::optional<SecretKey> key;
};
using ServiceKeyQuery = std::function<QCoro::Task<ServiceKeyAnswer>()>;

// The key chain of the process: a key file that already exists (secrets stored with it stay
// readable), else the desktop's secret service, else - only when there is no service at all -
// a new key file. A locked keyring makes no file: a file would win over the keyring's key for
// good and make everything sealed with it unreadable. Until the service answered, the chain
// gives only an existing file's key.
class KeyChainSource final : public SecretKeySource {
public:
    KeyChainSource(std::filesystem::path keyFile, ServiceKeyQuery askService);
    std::optional<SecretKey> obtainKey() override;
    QCoro::Task<std::optional<SecretKey>> obtainKeyAsync() override;

private:
    std::filesystem::path keyFile_;
    ServiceKeyQuery askService_;
    bool serviceAbsent_ = false;
    std::optional<SecretKey> serviceKey_;
};

// Secrets at rest (the bearer token, the cached tunnel configuration): AES-256-GCM with a
// fresh random nonce per value, stored as the text "cvsec2:" + base64(nonce | cipher | tag).
// The name the value is stored under is bound as associated data, so a value moved to
// another name does not open. Values of the earlier form "cvsec1:" (bound to no name) still
// open, so that they can be sealed anew. A value that cannot be opened (another key, another
// name, altered, cut short) is treated as absent.
//
// The key is fetched once, before storage is ready (`prepare`); a failure is not kept for the
// process's life: the source is asked again after `kKeyRetryPause`.
class SecretProtector {
public:
    static constexpr std::chrono::seconds kKeyRetryPause{30};

    explicit SecretProtector(std::shared_ptr<SecretKeySource> keys,
                             Timers& timers = systemTimers());

    // The process-wide protector over `defaultSecretKeySource()`.
    static SecretProtector& shared();

    // Fetches the key, asking the desktop's secret service asynchronously; start-up awaits
    // it before "storage ready".
    QCoro::Task<> prepare();
    bool hasKey() const { return key_.has_value(); }

    // The protected text; none when no key can be had (the secret must then not be stored).
    std::optional<std::string> protect(std::string_view plain, std::string_view name = {});
    // The secret; none when the text is not a protected value this key opens under `name`.
    std::optional<std::string> open(std::string_view protectedText, std::string_view name = {});
    static bool isProtectedForm(std::string_view text);
    // A value of the earlier form, which should be sealed anew.
    static bool isEarlierForm(std::string_view text);

private:
    const SecretKey* key();
    bool mayAskAgain() const;

    std::shared_ptr<SecretKeySource> keys_;
    Timers& timers_;
    std::optional<SecretKey> key_;
    std::optional<std::chrono::steady_clock::time_point> lastFailure_;
    bool asking_ = false;
};

// The chain over the app data folder's "secret.key" and the desktop's secret service.
std::shared_ptr<SecretKeySource> defaultSecretKeySource();

} // namespace corvalin::platform
