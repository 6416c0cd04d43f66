#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace corvalin::platform;

std::string fromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

template <std::size_t N> std::array<unsigned char, N> arrayFromHex(std::string_view hex) {
    const std::string bytes = fromHex(hex);
    std::array<unsigned char, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// The published AES-256-GCM vector with a 96-bit nonce and associated data: values sealed by
// any standard implementation (those stored by earlier versions included) keep opening.
TEST(Crypto, Aes256GcmMatchesThePublishedVector) {
    const auto key =
        arrayFromHex<32>("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const auto nonce = arrayFromHex<12>("cafebabefacedbaddecaf888");
    const std::string associated = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const std::string plain =
        fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    const std::string expected =
        fromHex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
                "76fc6ece0f4e1768cddf8853bb2d551b");
    EXPECT_EQ(sealAes256Gcm(key, nonce, associated, plain), expected);
    EXPECT_EQ(openAes256Gcm(key, nonce, associated, expected), plain);

    std::string flippedCipher = expected;
    flippedCipher[3] = static_cast<char>(flippedCipher[3] ^ 1);
    std::string flippedTag = expected;
    flippedTag.back() = static_cast<char>(flippedTag.back() ^ 0x80);
    EXPECT_FALSE(openAes256Gcm(key, nonce, associated, flippedCipher));
    EXPECT_FALSE(openAes256Gcm(key, nonce, associated, flippedTag));
    EXPECT_FALSE(openAes256Gcm(key, nonce, associated + "x", expected));
    EXPECT_FALSE(openAes256Gcm(key, nonce, associated, expected.substr(0, 15)));
    EXPECT_EQ(openAes256Gcm(key, nonce, "", sealAes256Gcm(key, nonce, "", "")), "");
}

TEST(Crypto, HmacSha256MatchesThePublishedVector) {
    const auto digest = hmacSha256("Jefe", "what do ya want for nothing?");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()),
              fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

} // namespace
