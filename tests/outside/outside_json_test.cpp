#include "hostile_json.h"

#include <corvalin/outside_json.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using corvalin::outside::JsonFault;
using corvalin::outside::jsonNestsDeeperThan;
using corvalin::outside::kMaxJsonNesting;
using corvalin::outside::readJsonText;
using Ordered = nlohmann::ordered_json;

std::string arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

struct ReadingCase {
    const char* name;
    std::string text;
    JsonFault fault;
};

class JsonReadingTable : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(JsonReadingTable, GivesTheValueOrTheFault) {
    const ReadingCase& c = GetParam();
    const auto ordered = readJsonText<Ordered>(c.text);
    EXPECT_EQ(ordered.fault, c.fault);
    EXPECT_EQ(ordered.value.is_discarded(), c.fault != JsonFault::none);
    // The same reading for the plain JSON type of the tunnel library stand-in.
    EXPECT_EQ(readJsonText<nlohmann::json>(c.text).fault, c.fault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReadingTable,
    ::testing::Values(
        ReadingCase{"Object", R"({"a":[1,{"b":"c"}]})", JsonFault::none},
        ReadingCase{"AsDeepAsAllowed", arrays(kMaxJsonNesting), JsonFault::none},
        ReadingCase{"OneLevelTooDeep", arrays(kMaxJsonNesting + 1), JsonFault::tooDeep},
        ReadingCase{"HostileObjects", testing_support::deeplyNestedJson(), JsonFault::tooDeep},
        ReadingCase{"BracketsInTexts",
                    "[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]",
                    JsonFault::none},
        ReadingCase{"Malformed", "{\"a\":", JsonFault::malformed},
        ReadingCase{"Empty", "", JsonFault::malformed},
        ReadingCase{"UnbalancedClosers", "]]]]" + arrays(3), JsonFault::malformed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonNesting, CountsOnlyOpenContainersOutsideTexts) {
    EXPECT_FALSE(jsonNestsDeeperThan(R"({"a":[[{"b":"]]]]{{{{"}]]})", 4));
    EXPECT_TRUE(jsonNestsDeeperThan(R"({"a":[[{"b":[]}]]})", 4));
    EXPECT_FALSE(jsonNestsDeeperThan(R"([[]],[[]],[[]])", 2)) << "siblings do not add up";
    EXPECT_FALSE(jsonNestsDeeperThan(R"(["\\",[]])", 2)) << "an escaped backslash ends";
}

TEST(JsonNesting, AStricterLimitIsHonoured) {
    EXPECT_EQ(readJsonText<Ordered>(arrays(33), 32).fault, JsonFault::tooDeep);
    EXPECT_EQ(readJsonText<Ordered>(arrays(32), 32).fault, JsonFault::none);
}

} // namespace
