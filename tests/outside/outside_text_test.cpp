#include <corvalin/outside_text.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using corvalin::outside::escapeControlCharacters;
using corvalin::outside::isolatedText;

struct EscapeCase {
    const char* name;
    std::string text;
    std::string logged;
};

class ControlEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ControlEscapes, LeaveOneLineOfVisibleText) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escapeControlCharacters(c.text), c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlEscapes,
    ::testing::Values(
        EscapeCase{"Plain", "seed.example.com", "seed.example.com"},
        EscapeCase{"ForgedLine", "a\n[NetworkManager] fake\r\n", "a\\n[NetworkManager] fake\\r\\n"},
        EscapeCase{"Tab", "a\tb", "a\\tb"},
        EscapeCase{"TerminalEscape", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        EscapeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        EscapeCase{"C1Controls",
                   "\xc2\x9b"
                   "31m\xc2\x85",
                   "\\u009B31m\\u0085"},
        EscapeCase{"NotUtf8", "caf\xe9 \xc3", "caf\\xE9 \\xC3"},
        EscapeCase{"SurrogateBytes", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        EscapeCase{"LettersStay",
                   "Z\xc3\xbcrich \xe5\x8c\x97\xe4\xba\xac \xf0\x9f\x8c\x8d \xd8\xb9",
                   "Z\xc3\xbcrich \xe5\x8c\x97\xe4\xba\xac \xf0\x9f\x8c\x8d \xd8\xb9"},
        EscapeCase{"NoBreakSpaceStays",
                   "a\xc2\xa0"
                   "b",
                   "a\xc2\xa0"
                   "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsolatedText, WrapsOutsideTextInOneIsolate) {
    EXPECT_EQ(isolatedText("abc\u202Edef"), "\u2068abc\u202Edef\u2069");
    EXPECT_EQ(isolatedText(""), "") << "nothing to isolate stays nothing";
}

} // namespace
