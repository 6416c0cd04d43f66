#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvalin::platform {

using SecretKey = std::array<unsigned char, 32>;

// Where the protector's key lives.
class SecretKeySource {
public:
    virtual ~SecretKeySource() = default;
    // The key, made and stored on first use; none when this source cannot give one.
    virtual std::optional<SecretKey> obtainKey() = 0;
};

// A key file readable by its owner only. A file owned by another user, or one that others
// may read or write, is refused (its key may be known to someone else) and never rewritten.
class KeyFileSource final : public SecretKeySource {
public:
    explicit KeyFileSource(std::filesystem::path path, bool createIfMissing = true)
        : path_(std::move(path)), createIfMissing_(createIfMissing) {}
    std::optional<SecretKey> obtainKey() override;

private:
    std::filesystem::path path_;
    bool createIfMissing_;
};

// Secrets at rest (the bearer token, the cached tunnel configuration): AES-256-GCM with a
// fresh random nonce per value, stored as the text "cvsec1:" + base64(nonce | cipher | tag).
// A value that cannot be opened (another key, altered, cut short) is treated as absent.
class SecretProtector {
public:
    explicit SecretProtector(std::shared_ptr<SecretKeySource> keys) : keys_(std::move(keys)) {}

    // The process-wide protector: the desktop's secret service when it answers, else the
    // key file in the app data folder.
    static SecretProtector& shared();

    // The protected text; none when no key can be had (the secret must then not be stored).
    std::optional<std::string> protect(std::string_view plain);
    // The secret; none when the text is not a protected value this key can open.
    std::optional<std::string> open(std::string_view protectedText);
    static bool isProtectedForm(std::string_view text);

private:
    const SecretKey* key();

    std::shared_ptr<SecretKeySource> keys_;
    std::optional<SecretKey> key_;
    bool keyTried_ = false;
};

// The key source chain of the process: a key file that already exists (secrets stored with
// it stay readable), else the desktop's secret service, else a new key file.
std::shared_ptr<SecretKeySource> defaultSecretKeySource();

} // namespace corvalin::platform
