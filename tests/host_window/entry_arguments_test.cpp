#include "entry_arguments.h"

#include <gtest/gtest.h>

namespace {

using namespace corvalin::host;

TEST(EntryArguments, InvalidUtf8BecomesAnEmptyTextAndTheOrderIsKept) {
    const char* argv[] = {"corvalin", "--flag", "\xed\xa0\x80" /* lone surrogate */,
                          "名前",     "\xff",   "last"};
    EXPECT_EQ(entryArgumentsUtf8(6, argv),
              (std::vector<std::string>{"--flag", "", "名前", "", "last"}));
    EXPECT_TRUE(entryArgumentsUtf8(1, argv).empty());
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
    const std::pair<std::string_view, bool> probes[] = {
        {"", true},
        {"plain", true},
        {"\xc3\xa9", true},          // é
        {"\xf0\x9f\x98\x80", true},  // an emoji
        {"\xc0\xaf", false},         // overlong "/"
        {"\xe0\x80\xaf", false},     // overlong, three bytes
        {"\xed\xa0\x80", false},     // surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xc3", false},             // cut short
        {"\x80", false},             // stray continuation byte
        {"a\xe2\x82", false},
    };
    for (const auto& [text, valid] : probes)
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(std::string(text));
}

} // namespace
