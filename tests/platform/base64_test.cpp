// Strict base64 as the tunnel configuration needs it: both alphabets, padding required,
// nothing else tolerated.
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using corvalin::platform::decodeBase64Strict;
using corvalin::platform::encodeBase64;

namespace {

std::optional<std::string> decodeToText(std::string_view text) {
    const auto bytes = decodeBase64Strict(text);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

struct DecodeCase {
    const char* name;
    std::string input;
    std::optional<std::string> expected; // none: the text is invalid
};

class Base64DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTable, DecodesOrRefuses) {
    EXPECT_EQ(decodeToText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeTable,
    ::testing::Values(DecodeCase{"Empty", "", std::string()},
                      DecodeCase{"OneByteTwoPads", "Zg==", std::string("f")},
                      DecodeCase{"TwoBytesOnePad", "Zm8=", std::string("fo")},
                      DecodeCase{"ThreeBytesNoPad", "Zm9v", std::string("foo")},
                      DecodeCase{"Json", "eyJhIjoxfQ==", std::string("{\"a\":1}")},
                      DecodeCase{"StandardAlphabet", "+/+/", std::string("\xfb\xff\xbf")},
                      DecodeCase{"UrlSafeAlphabet", "-_-_", std::string("\xfb\xff\xbf")},
                      DecodeCase{"MixedAlphabets", "+_-/", std::string("\xfb\xff\xbf")},
                      DecodeCase{"MissingPadding", "Zg", std::nullopt},
                      DecodeCase{"PartialPadding", "Zm8", std::nullopt},
                      DecodeCase{"TooMuchPadding", "Zg===", std::nullopt},
                      DecodeCase{"ThreePadsInQuartet", "Z===", std::nullopt},
                      DecodeCase{"OnlyPadding", "====", std::nullopt},
                      DecodeCase{"DataAfterPadding", "Zg=v", std::nullopt},
                      DecodeCase{"PaddingBeforeLastQuartet", "Zg==Zm9v", std::nullopt},
                      DecodeCase{"LineBreak", "Zm9v\nZm9v", std::nullopt},
                      DecodeCase{"TrailingNewline", "Zm9v\n", std::nullopt},
                      DecodeCase{"Blank", "Zm 9v", std::nullopt},
                      DecodeCase{"CarriageReturnLineFeed", "Zm9v\r\nZm8=", std::nullopt},
                      DecodeCase{"ForeignCharacter", "Zm9*", std::nullopt},
                      DecodeCase{"NulByte", std::string("Zm9\0", 4), std::nullopt},
                      DecodeCase{"NonAscii", "Zm9\xc3", std::nullopt},
                      DecodeCase{"PercentEncodedPadding", "Zg%3D", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64Encode, WritesStandardAlphabetWithPadding) {
    EXPECT_EQ(encodeBase64(std::string_view("")), "");
    EXPECT_EQ(encodeBase64(std::string_view("f")), "Zg==");
    EXPECT_EQ(encodeBase64(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(encodeBase64(std::string_view("foo")), "Zm9v");
    EXPECT_EQ(encodeBase64(std::string_view("\xfb\xff\xbf")), "+/+/");
}

TEST(Base64Encode, RoundTripsEveryByteAndLength) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.push_back(static_cast<char>(i));
        EXPECT_EQ(decodeToText(encodeBase64(bytes)), bytes) << "length " << bytes.size();
    }
}

} // namespace
