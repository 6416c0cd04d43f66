// The standard codec's byte layout and the method codec's envelopes.
#include <engine/codec.h>

#include "message_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine;

namespace {

// Pins the value codec to hand-written bytes and builds the method codec's checks on top of it.
// Two tables feed the layout and size tests, one test per row; the other tests send values through
// encodeValue and decodeValue or decode messages typed in as bytes. Calls and envelopes carry
// encoded values, so a change to a value's layout shows up in the tables and in the envelope tests
// too. No state is shared between the tests.
Message concat(Message head, const Message& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A row is checked in both directions: the value must give exactly these bytes, and these bytes
// must give the value back.
struct LayoutCase {
    const char* name;
    Value value;
    Message encoded;
};
// GoogleTest finds this overload by argument type and prints the row's name instead of a raw dump
// of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class CodecLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CodecLayout, EncodesToTheExactBytesAndBack) {
    const auto& c = GetParam();
    EXPECT_EQ(encodeValue(c.value), c.encoded);
    // The text after << is evaluated only when the comparison fails, so the second decode costs
    // nothing in a passing run.
    EXPECT_EQ(decodeValue(c.encoded), c.value) << toDebugString(decodeValue(c.encoded));
}

// A one-byte tag comes first. For float64 the tag 6 sits at offset 0, so seven zeros fill up to
// offset 8, then 1.0 (0x3FF0000000000000) follows low byte first. In the one-element list the tag
// sits at offset 2, so five zeros are enough.
INSTANTIATE_TEST_SUITE_P(
    Values, CodecLayout,
    ::testing::Values(
        LayoutCase{"null", Value(), bytes({0})}, LayoutCase{"true", Value(true), bytes({1})},
        LayoutCase{"false", Value(false), bytes({2})},
        LayoutCase{"int32", Value(std::int32_t{-2}), bytes({3, 0xFE, 0xFF, 0xFF, 0xFF})},
        LayoutCase{"int64", Value(std::int64_t{0x0102030405060708}),
                   bytes({4, 8, 7, 6, 5, 4, 3, 2, 1})},
        // A float64 is aligned to 8 bytes from the start of the message.
        LayoutCase{"float64", Value(1.0),
                   bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        LayoutCase{"text as raw utf-8", Value("h\xC3\xA9"), bytes({7, 3, 'h', 0xC3, 0xA9})},
        LayoutCase{"invalid utf-8 kept as it is", Value("\xFF\xFE"), bytes({7, 2, 0xFF, 0xFE})},
        LayoutCase{"bytes", Value(Bytes{{1, 2}}), bytes({8, 2, 1, 2})},
        LayoutCase{"list", Value(List{Value(true), Value()}), bytes({12, 2, 1, 0})},
        LayoutCase{"map", Value(Map{{Value("a"), Value(false)}}), bytes({13, 1, 7, 1, 'a', 2})},
        LayoutCase{"float in a list is aligned too", Value(List{Value(0.0)}),
                   bytes({12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "text as raw
        // utf-8" becomes "text_as_raw_utf_8". Two rows must not end up with the same name.
        std::string name = info.param.name;
        for (auto& ch : name) {
            // std::isalnum is undefined for negative values, which a plain char can hold, hence
            // the cast.
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    });

struct SizeCase {
    std::size_t length;
    Message header;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.length << " bytes";
}

class CodecSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CodecSizes, WritesTheShortestSizeForm) {
    const auto& c = GetParam();
    const std::string text(c.length, 'x');
    const Message encoded = encodeValue(Value(text));
    const Message expectedHead = concat(bytes({7}), c.header);
    // This has to stop the test on a mismatch: the std::equal below would read past the end of a
    // message shorter than the expected head.
    ASSERT_EQ(encoded.size(), expectedHead.size() + c.length);
    EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), encoded.begin()));
    EXPECT_EQ(decodeValue(encoded), Value(text));
}

// Lengths up to 253 take one byte, up to 65535 the marker 254 and two bytes, and above that the
// marker 255 and four bytes, low byte first. For example 300000 is 0x000493E0, written E0 93 04
// 00. The rows sit on both sides of each switch.
INSTANTIATE_TEST_SUITE_P(Boundaries, CodecSizes,
                         ::testing::Values(SizeCase{253, bytes({253})},
                                           SizeCase{254, bytes({254, 254, 0})},
                                           SizeCase{65535, bytes({254, 0xFF, 0xFF})},
                                           SizeCase{65536, bytes({255, 0, 0, 1, 0})},
                                           SizeCase{300000, bytes({255, 0xE0, 0x93, 0x04, 0})}),
                         [](const auto& info) { return std::to_string(info.param.length); });

TEST(Codec, RoundTripsANestedValue) {
    Map inner{{Value("n"), Value(std::int64_t{-1})},
              {Value(std::int32_t{7}), Value(List{Value(2.5), Value(Bytes{{0, 255}})})}};
    // The maps mix text, int32 and null keys, and the float lies deep inside, where its padding
    // depends on all the bytes before it.
    Value value(Map{
        {Value("type"), Value("status")}, {Value("data"), Value(inner)}, {Value(), Value(true)}});
    EXPECT_EQ(decodeValue(encodeValue(value)), value);
}

TEST(Codec, KeepsNanAndSignedZeroApartAsKeys) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Value value(Map{{Value(nan), Value(1)}, {Value(0.0), Value(2)}, {Value(-0.0), Value(3)}});
    const Value decoded = decodeValue(encodeValue(value));
    // Three entries survive only if key comparison tells 0.0 from -0.0, and the comparison below
    // holds only if a NaN key matches itself. The plain == on doubles does neither.
    ASSERT_EQ(decoded.map()->size(), 3u);
    EXPECT_EQ(decoded, value);
}

TEST(Codec, MapKeysInAnyOrderAndRepeatedKeysDecode) {
    // Keys out of order, and a repeated key whose last value counts.
    const Message encoded = bytes({13, 3, 7, 1, 'b', 0, 7, 1, 'a', 1, 7, 1, 'b', 2});
    // The three entries are b to null, a to true and b to false. The second b overwrites the
    // first, which leaves two entries.
    EXPECT_EQ(decodeValue(encoded),
              Value(Map{{Value("a"), Value(true)}, {Value("b"), Value(false)}}));
}

TEST(Codec, RefusesToEncodeWhatThePeerWouldRefuse) {
    // A list is a valid value but is refused as a map key.
    EXPECT_THROW(encodeValue(Value(Map{{Value(List{}), Value()}})), std::invalid_argument);
    Value deep;
    // The loop runs kMaxDecodeDepth + 1 times, so the null ends up inside one list more than that
    // constant.
    for (int i = 0; i <= kMaxDecodeDepth; ++i)
        deep = Value(List{deep});
    EXPECT_THROW(encodeValue(deep), std::invalid_argument);
}

// ---- method codec ----

TEST(MethodCodec, CallIsTheNameThenTheArgument) {
    const Message encoded = encodeMethodCall({"getKwtStatus", Value()});
    // The argument follows the name directly, with no count or wrapper; a null argument is the
    // single byte 0.
    EXPECT_EQ(encoded, concat(encodeValue(Value("getKwtStatus")), bytes({0})));
    const MethodCall call = decodeMethodCall(encoded);
    EXPECT_EQ(call.method, "getKwtStatus");
    EXPECT_TRUE(call.argument.isNull());
}

TEST(MethodCodec, CallArgumentRoundTrips) {
    // 70000 bytes is above 65535, so this argument also takes the five-byte size form inside a
    // call.
    const Value argument(Map{{Value("config"), Value(std::string(70000, 'c'))}});
    const MethodCall call = decodeMethodCall(encodeMethodCall({"startKwt", argument}));
    EXPECT_EQ(call.method, "startKwt");
    EXPECT_EQ(call.argument, argument);
}

TEST(MethodCodec, SuccessEnvelope) {
    EXPECT_EQ(encodeSuccessEnvelope(Value(true)), bytes({0, 1}));
    // The leading 0 marks success and the rest is one encoded value, here a text of two bytes.
    const MethodResult result = decodeEnvelope(bytes({0, 7, 2, 'o', 'k'}));
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), Value("ok"));
}

TEST(MethodCodec, ErrorEnvelope) {
    const MethodError error{"INVALID_ARGS", "Arguments must be a map", Value()};
    const Message encoded = encodeErrorEnvelope(error);
    EXPECT_EQ(encoded[0], 1);
    const MethodResult result = decodeEnvelope(encoded);
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.errorInfo().code, "INVALID_ARGS");
    EXPECT_EQ(result.errorInfo().message, "Arguments must be a map");
    EXPECT_TRUE(result.errorInfo().details.isNull());
}

TEST(MethodCodec, ErrorEnvelopeWithNullMessageAndDetails) {
    // Read in order: 1 marks an error, 7 1 'e' is the code, 0 is a null message, and 3 5 0 0 0 is
    // the int32 5 as details. The null message comes out as an empty string.
    const MethodResult result = decodeEnvelope(bytes({1, 7, 1, 'e', 0, 3, 5, 0, 0, 0}));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.errorInfo().code, "e");
    EXPECT_EQ(result.errorInfo().message, "");
    EXPECT_EQ(result.errorInfo().details, Value(std::int32_t{5}));
}

TEST(MethodCodec, EmptyOrAbsentReplyIsNotImplemented) {
    EXPECT_TRUE(decodeEnvelope(Message{}).isNotImplemented());
    EXPECT_TRUE(decodeReply(std::nullopt).isNotImplemented());
    EXPECT_TRUE(decodeReply(Message{}).isNotImplemented());
}

} // namespace
