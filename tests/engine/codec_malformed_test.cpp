// Bytes from another deliverable: every malformed message is a clear DecodeError, never a
// crash or an out-of-bounds read (the suite runs under the sanitizers).
#include <engine/codec.h>

#include "message_bytes.h"

#include <gtest/gtest.h>

#include <random>

using namespace engine;

namespace {

// Writes two bytes per level and then a null, so depth 2 gives 12 1 12 1 0. It uses a loop, not
// recursion, so a depth of a million costs no stack here.
Message nestedLists(int depth) {
    Message out(static_cast<std::size_t>(depth) * 2, 0);
    for (int i = 0; i < depth; ++i) {
        out[static_cast<std::size_t>(i) * 2] = 12;    // list
        out[static_cast<std::size_t>(i) * 2 + 1] = 1; // of one item
    }
    out.push_back(0); // the innermost item: null
    return out;
}

struct MalformedCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Message input;
    const char* messagePart; // what the error must say
};
// Without this, gtest would print the struct's raw bytes. It finds the function through the
// argument's type, so it stays in the same namespace as the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedValue : public ::testing::TestWithParam<MalformedCase> {};

// Checks the text as well as the type, so a message refused for the wrong reason fails too. Any
// other exception leaves the test body and is reported by gtest as a failure.
TEST_P(MalformedValue, IsADecodeError) {
    const auto& c = GetParam();
    try {
        decodeValue(c.input);
        FAIL() << "decoded without error";
    } catch (const DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
}

// The first byte is the value's tag. In a size, 254 announces two more bytes and 255 four, so {7,
// 254, 1} ends one byte early. The "beyond" rows have a complete size that promises more than is
// left: the map claims 65535 entries with two bytes remaining. The million-level row must stop at
// the depth limit, before the stack runs out.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedValue,
    ::testing::Values(
        MalformedCase{"empty", Message{}, "truncated"},
        MalformedCase{"truncated_int32", bytes({3, 1, 2}), "truncated"},
        MalformedCase{"truncated_int64", bytes({4, 1, 2, 3, 4, 5, 6, 7}), "truncated"},
        MalformedCase{"truncated_float_padding", bytes({6, 0, 0}), "truncated"},
        MalformedCase{"truncated_size_uint16", bytes({7, 254, 1}), "truncated"},
        MalformedCase{"truncated_size_uint32", bytes({7, 255, 1, 0}), "truncated"},
        MalformedCase{"truncated_list_item", bytes({12, 1, 3, 1}), "truncated"},
        MalformedCase{"truncated_map_value", bytes({13, 1, 0, 3, 1}), "truncated"},
        MalformedCase{"unknown_tag", bytes({42}), "unknown value tag 42"},
        MalformedCase{"typed_list_tag", bytes({9, 0}), "unknown value tag 9"},
        MalformedCase{"unknown_tag_inside_list", bytes({12, 1, 200}), "unknown value tag 200"},
        MalformedCase{"text_size_beyond_buffer", bytes({7, 10, 'a'}), "beyond"},
        MalformedCase{"bytes_size_beyond_buffer", bytes({8, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1}),
                      "beyond"},
        MalformedCase{"list_count_beyond_buffer", bytes({12, 255, 0xFF, 0xFF, 0xFF, 0x7F, 0}),
                      "beyond"},
        MalformedCase{"map_count_beyond_buffer", bytes({13, 254, 0xFF, 0xFF, 0, 0}), "beyond"},
        MalformedCase{"list_as_map_key", bytes({13, 1, 12, 0, 0}), "not hashable"},
        MalformedCase{"map_as_map_key", bytes({13, 1, 13, 0, 0}), "not hashable"},
        MalformedCase{"trailing_bytes", bytes({0, 0}), "after the message"},
        MalformedCase{"nesting_too_deep", nestedLists(kMaxDecodeDepth + 1), "nesting deeper"},
        MalformedCase{"nesting_deep_enough_for_any_stack", nestedLists(1'000'000),
                      "nesting deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

// The other side of the limit: the table's kMaxDecodeDepth + 1 must fail, and exactly
// kMaxDecodeDepth must pass.
TEST(MalformedValue, NestingUpToTheLimitDecodes) {
    EXPECT_NO_THROW(decodeValue(nestedLists(kMaxDecodeDepth)));
}

// Carries no expected text, since these cases check only the type of the error.
struct MalformedMethodCase {
    const char* name;
    Message input;
};
void PrintTo(const MalformedMethodCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedEnvelope : public ::testing::TestWithParam<MalformedMethodCase> {};

TEST_P(MalformedEnvelope, IsADecodeError) {
    EXPECT_THROW(decodeEnvelope(GetParam().input), DecodeError);
}

// Byte 0 opens a success and is followed by one value; byte 1 opens an error and is followed by
// code, message and details. So {1, 7, 1, 'e', 0} has the code "e" and a null message, then ends
// where the details should start.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedEnvelope,
    ::testing::Values(MalformedMethodCase{"unknown_envelope", bytes({2, 0})},
                      MalformedMethodCase{"success_without_value", bytes({0})},
                      MalformedMethodCase{"error_code_not_text", bytes({1, 0, 0, 0})},
                      MalformedMethodCase{"error_message_not_text", bytes({1, 7, 1, 'e', 1, 0})},
                      MalformedMethodCase{"error_without_details", bytes({1, 7, 1, 'e', 0})},
                      MalformedMethodCase{"trailing_after_success", bytes({0, 0, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalformedCall, MethodNameMustBeText) {
    // A well-formed int32 of 1 and then a null: both values decode, but the first cannot be a
    // method name.
    EXPECT_THROW(decodeMethodCall(bytes({3, 1, 0, 0, 0, 0})), DecodeError);
    EXPECT_THROW(decodeMethodCall(bytes({7, 1, 'm'})), DecodeError); // no argument
    EXPECT_THROW(decodeMethodCall(Message{}), DecodeError);
}

// Random buffers and single-byte mutations of valid messages: each either decodes or is a
// DecodeError. The seed is fixed so that a failure can be reproduced.
TEST(RandomizedDecode, NeverCrashesOrThrowsAnythingElse) {
    // The engine's numbers are fixed by the standard, but the distributions' results are not, so a
    // failure repeats with the same standard library.
    std::mt19937 random(20261217);
    // Each decoder has its own try block, so an error in one does not keep the message from the
    // next.
    auto decodeAll = [](const Message& m) {
        try {
            decodeValue(m);
        } catch (const DecodeError&) {
        }
        try {
            decodeMethodCall(m);
        } catch (const DecodeError&) {
        }
        try {
            decodeEnvelope(m);
        } catch (const DecodeError&) {
        }
    };

    // The distribution is over int because the standard does not allow byte-sized types there;
    // results are narrowed on use.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int i = 0; i < 20000; ++i) {
        Message m(static_cast<std::size_t>(length(random)));
        for (auto& b : m)
            b = static_cast<std::uint8_t>(byte(random));
        // Bias the first byte towards real tags so that the decoder goes deep.
        if (!m.empty() && i % 2 == 0)
            m[0] = static_cast<std::uint8_t>(byte(random) % 14);
        decodeAll(m);
    }

    // Mixes nested containers, several number types and a non-text key. The 300-character string
    // is too long for a one-byte size, so mutations reach the longer size form too.
    const Value sample(Map{
        {Value("type"), Value("status")},
        {Value("list"), Value(List{Value(1.5), Value(std::int64_t{9}), Value(Bytes{{1, 2, 3}})})},
        {Value(std::int32_t{3}), Value(Map{{Value("x"), Value(std::string(300, 'y'))}})}});
    // One seed for a bare value, one for a call and one for each envelope, so every decoder gets
    // messages that begin validly.
    const std::vector<Message> seeds = {encodeValue(sample), encodeMethodCall({"startKwt", sample}),
                                        encodeSuccessEnvelope(sample),
                                        encodeErrorEnvelope({"E", "m", sample})};
    for (const auto& seed : seeds) {
        // Positions run over the whole seed, which must not be empty, or size() - 1 would wrap
        // around.
        std::uniform_int_distribution<std::size_t> position(0, seed.size() - 1);
        for (int i = 0; i < 5000; ++i) {
            Message m = seed;
            // One to three edits per round. They come before the cut below, because a position
            // drawn for the full length could lie past the end of a shortened message.
            const int edits = 1 + i % 3;
            for (int e = 0; e < edits; ++e)
                m[position(random)] = static_cast<std::uint8_t>(byte(random));
            if (i % 7 == 0)
                m.resize(position(random)); // and truncations
            decodeAll(m);
        }
    }
}

} // namespace
