// Where the secrets' key comes from: a locked keyring never makes a key file, a failure is
// asked again later, values are bound to their names, and the key file's faults are named.
#include "platform/preferences_store.h"
#include "platform/secret_preference.h"
#include "platform/secret_protector.h"

#include "../backend/virtual_time.h"
#include "captured_log.h"
#include "test_helpers.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>

namespace {

using namespace corvalin::platform;
using namespace std::chrono_literals;
using backend_test::settle;
using testing_support::CapturedLog;
using testing_support::runTask;
using testing_support::runVoidTask;
using testing_support::TempDir;

SecretKey filledKey(unsigned char fill) {
    SecretKey key{};
    key.fill(fill);
    return key;
}

// A secret service whose answer the test sets.
struct FakeService {
    ServiceKeyAnswer answer;
    int asked = 0;
    ServiceKeyQuery query() {
        return [this]() -> QCoro::Task<ServiceKeyAnswer> {
            ++asked;
            co_return answer;
        };
    }
};

class KeyChain : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path keyFile = std::filesystem::path(dir.path()) / "secret.key";
    FakeService service;
    ManualTimers timers;
};

TEST_F(KeyChain, ALockedKeyringMakesNoFileAndIsAskedAgainLater) {
    service.answer = {ServiceKeyState::Locked, std::nullopt};
    SecretProtector protector(std::make_shared<KeyChainSource>(keyFile, service.query()), timers);
    runVoidTask(protector.prepare());
    EXPECT_FALSE(protector.hasKey());
    EXPECT_FALSE(protector.protect("token", "auth_token")) << "kept in memory meanwhile";
    EXPECT_FALSE(std::filesystem::exists(keyFile)) << "a file would win over the keyring";

    service.answer = {ServiceKeyState::Key, filledKey(7)};
    EXPECT_FALSE(protector.protect("token", "auth_token")) << "asked again only after a pause";
    timers.advance(SecretProtector::kKeyRetryPause);
    protector.protect("token", "auth_token"); // starts the new question
    settle();
    EXPECT_TRUE(protector.protect("token", "auth_token"));
    EXPECT_FALSE(std::filesystem::exists(keyFile));
}

TEST_F(KeyChain, OnlyAMissingServiceLetsAKeyFileBeMade) {
    service.answer = {ServiceKeyState::Absent, std::nullopt};
    SecretProtector first(std::make_shared<KeyChainSource>(keyFile, service.query()), timers);
    runVoidTask(first.prepare());
    ASSERT_TRUE(first.hasKey());
    EXPECT_TRUE(std::filesystem::exists(keyFile));
    const auto sealed = first.protect("token", "auth_token");

    // The file that exists wins from then on, whatever the keyring says.
    FakeService keyring{{ServiceKeyState::Key, filledKey(9)}};
    SecretProtector second(std::make_shared<KeyChainSource>(keyFile, keyring.query()), timers);
    runVoidTask(second.prepare());
    EXPECT_EQ(second.open(*sealed, "auth_token"), "token");
    EXPECT_EQ(keyring.asked, 0);
}

TEST_F(KeyChain, NothingIsAskedOfTheServiceSynchronously) {
    service.answer = {ServiceKeyState::Key, filledKey(3)};
    KeyChainSource chain(keyFile, service.query());
    EXPECT_FALSE(chain.obtainKey());
    EXPECT_EQ(service.asked, 0);
    EXPECT_EQ(runTask(chain.obtainKeyAsync()),
              std::optional<std::optional<SecretKey>>(filledKey(3)));
    EXPECT_EQ(chain.obtainKey(), filledKey(3));
}

class FixedKey final : public SecretKeySource {
public:
    std::optional<SecretKey> obtainKey() override { return filledKey(1); }
};

// The earlier form: AES-256-GCM bound to its prefix only, as older versions stored it.
std::string sealTheEarlierWay(const std::string& plain) {
    const SecretKey key = filledKey(1);
    const std::string prefix = "cvsec1:";
    unsigned char nonce[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::string out(12 + plain.size() + 16, '\0');
    std::copy(std::begin(nonce), std::end(nonce), out.begin());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce);
    EVP_EncryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(prefix.data()),
                      static_cast<int>(prefix.size()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()) + 12, &length,
                      reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + 12 + length, &length);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16,
                        reinterpret_cast<unsigned char*>(out.data()) + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return prefix +
           QByteArray(out.data(), static_cast<qsizetype>(out.size())).toBase64().toStdString();
}

TEST(SecretNames, AValueOpensOnlyUnderItsOwnNameAndEarlierValuesAreSealedAnew) {
    SecretProtector protector(std::make_shared<FixedKey>());
    const auto config = protector.protect("{\"outbounds\":[]}", "encoded_config");
    ASSERT_TRUE(config);
    EXPECT_EQ(protector.open(*config, "encoded_config"), "{\"outbounds\":[]}");
    EXPECT_FALSE(protector.open(*config, "auth_token")) << "moved under the token's name";

    TempDir dir;
    PreferencesStore preferences(std::filesystem::path(dir.path()) / "p.json");
    preferences.setString("auth_token", *config);
    EXPECT_FALSE(readSecretPreference(preferences, protector, "auth_token"));

    preferences.setString("auth_token", sealTheEarlierWay("old-token"));
    EXPECT_EQ(readSecretPreference(preferences, protector, "auth_token"), "old-token");
    const auto resealed = preferences.getString("auth_token");
    ASSERT_TRUE(resealed);
    EXPECT_FALSE(SecretProtector::isEarlierForm(*resealed)) << "sealed anew under its name";
    EXPECT_EQ(protector.open(*resealed, "auth_token"), "old-token");
}

TEST(KeyFileFaults, EachHasItsOwnMessage) {
    TempDir dir;
    const auto folder = std::filesystem::path(dir.path()) / "folder.key";
    std::filesystem::create_directories(folder);
    const auto shortFile = std::filesystem::path(dir.path()) / "short.key";
    std::ofstream(shortFile) << "short";
    std::filesystem::permissions(shortFile, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::owner_write);
    const auto link = std::filesystem::path(dir.path()) / "link.key";
    std::filesystem::create_symlink(shortFile, link);
    const struct {
        std::filesystem::path path;
        std::string says;
    } cases[] = {
        {folder, "is a folder, not a file"},
        {shortFile, "holds 5 bytes instead of 32"},
        {link, "cannot be opened (or is a link)"},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        EXPECT_FALSE(KeyFileSource(c.path).obtainKey()) << c.path;
        ASSERT_EQ(log.lines().size(), 1u) << c.path;
        EXPECT_EQ(log.lines()[0], "[secrets] The key file " + c.path.string() + " " + c.says +
                                      "; stored secrets are not used");
    }
}

} // namespace
