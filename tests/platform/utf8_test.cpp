// Strict UTF-8: every malformed form is refused, nothing is replaced.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

using corvalin::platform::isValidUtf8;

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, AcceptsOnlyWellFormedText) {
    EXPECT_EQ(isValidUtf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    ::testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "{\"tag\":\"Proxy\"}", true},
                      Utf8Case{"EmbeddedNul", std::string("a\0b", 3), true},
                      Utf8Case{"TwoByte", "\xc3\xa9", true},
                      Utf8Case{"ThreeByte", "\xe4\xb8\xad", true},
                      Utf8Case{"FourByteEmoji", "\xf0\x9f\x98\x80", true},
                      Utf8Case{"LastCodePoint", "\xf4\x8f\xbf\xbf", true},
                      Utf8Case{"ByteOrderMark", "\xef\xbb\xbf{}", true},
                      Utf8Case{"LoneContinuation", "\x80", false},
                      Utf8Case{"InvalidLeadC0", "\xc0\xaf", false},
                      Utf8Case{"InvalidLeadFF", "\xff", false},
                      Utf8Case{"OverlongThreeByte", "\xe0\x80\xaf", false},
                      Utf8Case{"OverlongFourByte", "\xf0\x80\x80\xaf", false},
                      Utf8Case{"Surrogate", "\xed\xa0\x80", false},
                      Utf8Case{"AboveLastCodePoint", "\xf4\x90\x80\x80", false},
                      Utf8Case{"LeadF5", "\xf5\x80\x80\x80", false},
                      Utf8Case{"TruncatedAtEnd", "ab\xe4\xb8", false},
                      Utf8Case{"MissingContinuation", "\xe4\x41\xad", false},
                      Utf8Case{"Latin1", "caf\xe9", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
