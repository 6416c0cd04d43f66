#include "platform/preferences_store.h"
#include "platform/secret_preference.h"
#include "platform/secret_protector.h"
#include "platform/secret_service_key_source.h"
#include "test_helpers.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

using corvalin::platform::KeyFileSource;
using corvalin::platform::SecretKey;
using corvalin::platform::SecretKeySource;
using corvalin::platform::SecretProtector;
using testing_support::TempDir;

class FixedKey final : public SecretKeySource {
public:
    explicit FixedKey(unsigned char fill) { key_.fill(fill); }
    std::optional<SecretKey> obtainKey() override { return key_; }

private:
    SecretKey key_{};
};

class NoKey final : public SecretKeySource {
public:
    std::optional<SecretKey> obtainKey() override { return std::nullopt; }
};

TEST(SecretProtector, RoundTripWithAFreshNonceEachTime) {
    SecretProtector protector(std::make_shared<FixedKey>(1));
    const std::string token = "bearer-token-\xe2\x82\xac";
    const auto first = protector.protect(token);
    const auto second = protector.protect(token);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(SecretProtector::isProtectedForm(*first));
    EXPECT_EQ(first->find("bearer"), std::string::npos);
    EXPECT_EQ(protector.open(*first), token);
    EXPECT_EQ(protector.open(*protector.protect("")), "");
}

TEST(SecretProtector, ValuesThatCannotBeOpenedAreAbsent) {
    SecretProtector protector(std::make_shared<FixedKey>(1));
    SecretProtector otherKey(std::make_shared<FixedKey>(2));
    const std::string sealed = *protector.protect("secret");
    std::string flipped = sealed;
    // A character in the middle: the last one before "=" padding may carry unused bits only.
    flipped[12] = flipped[12] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        flipped,       sealed.substr(0, sealed.size() - 8),
        "cvsec1:",     "cvsec1:!!!not-base64!!!",
        "plain-token", "",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(protector.open(text)) << text;
    EXPECT_FALSE(otherKey.open(sealed));
    SecretProtector keyless(std::make_shared<NoKey>());
    EXPECT_FALSE(keyless.protect("secret"));
    EXPECT_FALSE(keyless.open(sealed));
}

TEST(KeyFileSource, MakesAPrivateKeyOnceAndRefusesAnOpenFile) {
    TempDir dir;
    const auto path = std::filesystem::path(dir.path()) / "data" / "secret.key";
    const auto made = KeyFileSource(path).obtainKey();
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(KeyFileSource(path).obtainKey(), made);

    ::chmod(path.c_str(), 0644);
    EXPECT_FALSE(KeyFileSource(path).obtainKey()) << "a key others can read is not used";
    ::chmod(path.c_str(), 0600);
    std::ofstream(path, std::ios::trunc) << "short";
    EXPECT_FALSE(KeyFileSource(path).obtainKey()) << "a damaged key is not used";
    EXPECT_EQ(KeyFileSource(path).obtainKey(), std::nullopt) << "and is never replaced";

    const auto absent = std::filesystem::path(dir.path()) / "none.key";
    EXPECT_FALSE(KeyFileSource(absent, false).obtainKey());
    EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST(SecretPreference, StoredOnlyProtectedAndReadDefensively) {
    TempDir dir;
    corvalin::platform::PreferencesStore preferences(std::filesystem::path(dir.path()) / "p.json");
    SecretProtector protector(std::make_shared<FixedKey>(1));
    using corvalin::platform::readSecretPreference;
    using corvalin::platform::writeSecretPreference;
    EXPECT_FALSE(writeSecretPreference(preferences, protector, "token", "abc"));
    EXPECT_TRUE(SecretProtector::isProtectedForm(*preferences.getString("token")));
    EXPECT_EQ(readSecretPreference(preferences, protector, "token"), "abc");
    preferences.setString("token", "legacy-plain");
    EXPECT_EQ(readSecretPreference(preferences, protector, "token"), "legacy-plain");
    SecretProtector other(std::make_shared<FixedKey>(2));
    writeSecretPreference(preferences, other, "token", "abc");
    EXPECT_FALSE(readSecretPreference(preferences, protector, "token"));
    SecretProtector keyless(std::make_shared<NoKey>());
    EXPECT_TRUE(writeSecretPreference(preferences, keyless, "token", "abc"));
    EXPECT_FALSE(preferences.contains("token")) << "never stored in the clear";
}

TEST(SecretServiceKeySource, NoSessionBusMeansNoService) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvalin-test-bus", 1);
    const auto answer = testing_support::runTask(corvalin::platform::querySecretServiceKey());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->state, corvalin::platform::ServiceKeyState::Absent);
}

} // namespace
