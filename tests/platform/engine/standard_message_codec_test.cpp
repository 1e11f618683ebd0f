/*
 * Pins down the byte format of the message and method codecs and the input they refuse. The golden
 * tests compare encoded calls and replies with bytes written out by hand through Wire, since a
 * round trip alone would not notice an encoder and decoder that are wrong in the same way. Further
 * tests cover the limits of integers, sizes, alignment and nesting. Malformed input has to end in
 * a FormatError, and the message tables also check its text.
 */
#include "platform/engine/standard_message_codec.h"
#include "platform/engine/standard_method_codec.h"

#include "base/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using namespace corvel;
using namespace corvel::engine;

namespace {

// Builds expected bytes from raw bytes and ASCII text written as they are.
class Wire
{
public:
    // Takes ints so that hex numbers and characters can be listed without casts; each is cut to
    // one byte. Returning the object lets calls be chained in wire order.
    Wire &operator()(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // Copies up to the terminating zero and adds no tag or length, so the caller writes those
    // first, as in ({0x07, 7})("setSize").
    Wire &operator()(const char *text)
    {
        for (const char *c = text; *c != '\0'; ++c)
            m_bytes.push_back(static_cast<std::uint8_t>(*c));
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

std::vector<std::uint8_t> raw(std::initializer_list<int> bytes)
{
    return Wire()(bytes).bytes();
}

// Returns the error text, or "decoded" when the message was accepted, so that a table row that
// wrongly passes fails with a readable difference. Other exception types are not caught and fail
// the test.
std::string formatErrorOf(const std::vector<std::uint8_t> &message)
{
    try {
        StandardMessageCodec::decode(message);
    } catch (const FormatError &error) {
        return error.what();
    }
    return "decoded";
}

// The depth counts the innermost empty list as well: 1 gives an empty list, and 3 gives a list in
// a list in a list.
EncodableValue nestedLists(int depth)
{
    EncodableValue value = EncodableList{};
    for (int i = 1; i < depth; ++i)
        value = EncodableList{value};
    return value;
}

} // namespace

TEST(StandardMessageCodecGolden, SetVisibilityCall)
{
    const auto bytes = StandardMethodCodec::encodeMethodCall(
        {"setVisibility", EncodableMap{{"controllerId", 1}, {"visible", true}}});
    // The method name and the arguments are two values written one after the other. 0x07 starts a
    // string with its length, 0x0D a map with its pair count, 0x03 a little-endian int32, and 0x01
    // is true.
    const auto expected = Wire()({0x07, 13})("setVisibility")({0x0D, 2})({0x07, 12})(
                              "controllerId")({0x03, 1, 0, 0, 0})({0x07, 7})("visible")({0x01})
                              .bytes();
    EXPECT_EQ(bytes, expected);
}

TEST(StandardMessageCodecGolden, SetSizeCallPadsTheFloatFromTheMessageStart)
{
    // Offsets add up from the very first byte: 9 for the name, 2 for the map head, 14 + 5 for
    // controllerId, 7 + 5 for width, 8 + 5 for height and 13 for the scaleFactor key make 68.
    // Counting from the start of the map would give other padding.
    const auto bytes = StandardMethodCodec::encodeMethodCall(
        {"setSize",
         EncodableMap{{"controllerId", 1}, {"width", 800}, {"height", 600}, {"scaleFactor", 1.5}}});
    // The float's tag sits at offset 68, so three zero bytes bring its payload to offset 72.
    const auto expected = Wire()({0x07, 7})("setSize")({0x0D, 4})({0x07, 12})("controllerId")(
                              {0x03, 1, 0, 0, 0})({0x07, 5})("width")({0x03, 0x20, 0x03, 0, 0})(
                              {0x07, 6})("height")({0x03, 0x58, 0x02, 0, 0})({0x07, 11})(
                              "scaleFactor")({0x06, 0, 0, 0})({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})
                              .bytes();
    EXPECT_EQ(bytes, expected);
    // The eight bytes of the float start at 72 and end the message at 80.
    ASSERT_EQ(bytes.size(), 80u);

    // The decoder has to skip the same padding, or it would read the float from the wrong place.
    const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
    const auto &map = *call.arguments.getIf<EncodableMap>();
    EXPECT_EQ(*map.find("scaleFactor"), EncodableValue(1.5));
}

TEST(StandardMessageCodecGolden, NullSuccessReply)
{
    // The two zeros mean different things: the first marks a success envelope, the second is the
    // null value inside it.
    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope({}), raw({0x00, 0x00}));
    const auto response = StandardMethodCodec::decodeEnvelope(raw({0x00, 0x00}));
    EXPECT_EQ(response.kind, MethodResponse::Kind::success);
    EXPECT_TRUE(response.value.isNull());
}

TEST(StandardMessageCodecGolden, ErrorReply)
{
    const auto bytes = StandardMethodCodec::encodeErrorEnvelope(
        {"INVALID_ARGS", std::string("Missing controllerId"), {}});
    // After the leading 1 come code, message and details, each a complete value, so absent details
    // are still written as a null byte.
    const auto expected =
        Wire()({0x01})({0x07, 12})("INVALID_ARGS")({0x07, 20})("Missing controllerId")({0x00})
            .bytes();
    EXPECT_EQ(bytes, expected);

    const auto response = StandardMethodCodec::decodeEnvelope(bytes);
    EXPECT_EQ(response.kind, MethodResponse::Kind::error);
    EXPECT_EQ(response.error.code, "INVALID_ARGS");
    EXPECT_EQ(response.error.message, "Missing controllerId");
    EXPECT_TRUE(response.error.details.isNull());
}

TEST(StandardMessageCodecGolden, IdBeyondThirtyTwoBitsGoesOutAsInt64)
{
    // The number is 2^32 + 1, so both halves hold a 1; cutting it to 32 bits would quietly turn it
    // into 1. Its payload starts at offset 17, which shows that a plain int64 is not padded as a
    // float64 is.
    const auto bytes = StandardMessageCodec::encode(
        EncodableMap{{"controllerId", EncodableValue::integer(4294967297LL)}});
    const auto expected =
        Wire()({0x0D, 1})({0x07, 12})("controllerId")({0x04, 1, 0, 0, 0, 1, 0, 0, 0}).bytes();
    EXPECT_EQ(bytes, expected);
}

TEST(StandardMessageCodecGolden, EmptyReplyIsNotImplemented)
{
    // Zero bytes are a valid reply here, not a truncated one.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope({}).kind, MethodResponse::Kind::notImplemented);
}

TEST(StandardMessageCodec, IntegersTakeThirtyTwoBitsExactlyWhenTheyFit)
{
    struct Case
    {
        std::int64_t value;
        ValueType type;
    };
    // The rows sit on both sides of each limit: 2147483647 is still an int32, and 2147483648 is
    // the first to need an int64.
    const Case cases[] = {
        {0, ValueType::int32},
        {std::numeric_limits<std::int32_t>::max(), ValueType::int32},
        {std::numeric_limits<std::int32_t>::min(), ValueType::int32},
        {std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1, ValueType::int64},
        {std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1, ValueType::int64},
        {std::numeric_limits<std::int64_t>::min(), ValueType::int64},
    };
    for (const auto &c : cases) {
        const EncodableValue value = EncodableValue::integer(c.value);
        EXPECT_EQ(value.type(), c.type) << c.value;
        const EncodableValue back =
            StandardMessageCodec::decode(StandardMessageCodec::encode(value));
        // The type is compared as well as the number, because the wire tag has to bring back the
        // same width.
        EXPECT_EQ(back.type(), c.type) << c.value;
        EXPECT_EQ(back.integerValue(), c.value);
    }
}

TEST(StandardMessageCodec, SizesSwitchToLongerFormsAtTheirLimits)
{
    struct Case
    {
        std::size_t length;
        std::vector<std::uint8_t> prefix; // tag and size bytes
    };
    // Sizes up to 253 take one byte. The values 254 and 255 announce a size in the next two or
    // four bytes, so a length of 254 is itself written as 254, 254, 0, and 65536 as 255, 0, 0, 1,
    // 0.
    const Case cases[] = {
        {0, raw({0x08, 0})},
        {253, raw({0x08, 253})},
        {254, raw({0x08, 254, 254, 0})},
        {65535, raw({0x08, 254, 0xFF, 0xFF})},
        {65536, raw({0x08, 255, 0, 0, 1, 0})},
    };
    for (const auto &c : cases) {
        const std::vector<std::uint8_t> payload(c.length, 0xAB);
        const auto bytes = StandardMessageCodec::encode(payload);
        // Has to be fatal: the comparison below reads as many bytes as the prefix has and would
        // run past a shorter result.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        EXPECT_EQ(StandardMessageCodec::decode(bytes), EncodableValue(payload));
    }
}

TEST(StandardMessageCodec, TypedListsAlignTheirElementsAfterTheSize)
{
    // After the tag at 0 and the size at 1, int32 elements start at 4 and 64-bit ones at 8.
    EXPECT_EQ(StandardMessageCodec::encode(std::vector<std::int32_t>{-1}),
              raw({0x09, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(StandardMessageCodec::encode(std::vector<std::int64_t>{2}),
              raw({0x0A, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(StandardMessageCodec::encode(std::vector<float>{1.0f}),
              raw({0x0E, 1, 0, 0, 0, 0, 0x80, 0x3F}));
    // Padding is written even without elements: the tag, the size 0 and six zeros reach offset 8.
    EXPECT_EQ(StandardMessageCodec::encode(std::vector<double>{}),
              raw({0x0B, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(StandardMessageCodec, EveryTypeSurvivesARoundTripInsideAContainer)
{
    // Keys of three types, one of them null, show that a map is not limited to string keys.
    EncodableMap inner{{"a", 1}, {2, "b"}, {EncodableValue(), false}};
    const EncodableValue value = EncodableList{
        EncodableValue(),
        true,
        false,
        std::int32_t{-7},
        std::int64_t{1} << 40,
        -0.25,
        "Привет, 世界 😀",
        std::vector<std::uint8_t>{0, 1, 255},
        std::vector<std::int32_t>{1, -2, 3},
        std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()},
        std::vector<double>{1.5, -2.5},
        inner,
        std::vector<float>{0.5f, 3.0f},
        EncodableList{},
        EncodableMap{},
    };
    const auto bytes = StandardMessageCodec::encode(value);
    EXPECT_EQ(StandardMessageCodec::decode(bytes), value);

    // The map keeps its pairs in write order, whatever their keys.
    const EncodableValue decoded = StandardMessageCodec::decode(bytes);
    const auto &list = *decoded.getIf<EncodableList>();
    // Index 11 is the place of inner in the list above, counting from 0, so inserting a value
    // before it means changing this number.
    const auto &map = *list[11].getIf<EncodableMap>();
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.entries()[0].first, EncodableValue("a"));
    EXPECT_EQ(map.entries()[1].first, EncodableValue(2));
    EXPECT_TRUE(map.entries()[2].first.isNull());
}

TEST(StandardMessageCodec, MalformedMessagesAreRejected)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        const char *error;
    };
    // The huge counts must be refused by comparing them with the bytes that remain, before memory
    // is reserved for them. The int64 list claims 0x3FFFFFFF elements, which is 8589934584 bytes
    // and no longer fits in 32 bits, so the check must not wrap around. The rows on trailing bytes
    // hold a complete value followed by one byte too many.
    const Case cases[] = {
        {"empty", {}, "Truncated message"},
        {"unknown tag", raw({0x05}), "Unknown type tag"},
        {"tag past the table", raw({0x0F}), "Unknown type tag"},
        {"short int32", raw({0x03, 1, 2, 3}), "Truncated message"},
        {"short int64", raw({0x04, 1, 2, 3, 4, 5, 6, 7}), "Truncated message"},
        {"float64 without padding room", raw({0x06, 0, 0}), "Truncated message"},
        {"string longer than the message", raw({0x07, 5, 'a', 'b'}), "Truncated message"},
        {"missing uint16 size", raw({0x07, 254, 1}), "Truncated message"},
        {"huge uint32 size", raw({0x08, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1}), "Truncated message"},
        {"huge list count", raw({0x0C, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0}), "Truncated message"},
        {"huge map count", raw({0x0D, 255, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}), "Truncated message"},
        {"huge int64 list", raw({0x0A, 255, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0}),
         "Truncated message"},
        {"map missing its last value", raw({0x0D, 1, 0x00}), "Truncated message"},
        {"trailing byte", raw({0x00, 0x00}), "Trailing bytes"},
        {"trailing after a list", raw({0x0C, 1, 0x01, 0x02}), "Trailing bytes"},
        {"lone continuation byte", raw({0x07, 1, 0x80}), "Invalid UTF-8"},
        {"overlong slash", raw({0x07, 2, 0xC0, 0xAF}), "Invalid UTF-8"},
        {"overlong three bytes", raw({0x07, 3, 0xE0, 0x80, 0xAF}), "Invalid UTF-8"},
        {"encoded surrogate", raw({0x07, 3, 0xED, 0xA0, 0x80}), "Invalid UTF-8"},
        {"beyond U+10FFFF", raw({0x07, 4, 0xF4, 0x90, 0x80, 0x80}), "Invalid UTF-8"},
        {"cut sequence", raw({0x07, 2, 0xE2, 0x82}), "Invalid UTF-8"},
        {"bad continuation", raw({0x07, 2, 0xD0, 0x41}), "Invalid UTF-8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatErrorOf(c.bytes), c.error) << c.name;
}

TEST(StandardMessageCodec, NestingStopsAtSixtyFourLevels)
{
    // The limit itself is allowed in both directions; 64 is the last depth that passes.
    const auto deepest = StandardMessageCodec::encode(nestedLists(64));
    EXPECT_EQ(StandardMessageCodec::decode(deepest), nestedLists(64));

    // One more level, written by hand because the encoder refuses it too.
    std::vector<std::uint8_t> tooDeep;
    // Each pair of bytes opens a list with one element, which is the next list. The empty list
    // added after the loop is level 65, so apart from its depth the message is well formed.
    for (int i = 0; i < 64; ++i)
        tooDeep.insert(tooDeep.end(), {0x0C, 1});
    tooDeep.insert(tooDeep.end(), {0x0C, 0});
    EXPECT_EQ(formatErrorOf(tooDeep), "Nesting too deep");
    EXPECT_THROW(StandardMessageCodec::encode(nestedLists(65)), FormatError);

    // Maps count as levels as well.
    std::vector<std::uint8_t> deepMaps;
    // Each map has one pair with a null key, and its value is the next map. The last zero byte is
    // the value of the innermost pair, so depth is again the single fault.
    for (int i = 0; i < 65; ++i)
        deepMaps.insert(deepMaps.end(), {0x0D, 1, 0x00});
    deepMaps.push_back(0x00);
    EXPECT_EQ(formatErrorOf(deepMaps), "Nesting too deep");
}

TEST(StandardMessageCodec, EveryCutOfAValidMessageIsRejected)
{
    // Mixes strings, numbers, a list, a byte array and an aligned int64 list, so the cuts fall
    // inside tags, sizes, padding and payloads.
    const auto bytes = StandardMethodCodec::encodeMethodCall(
        {"create", EncodableMap{{"controllerId", std::int64_t{9}},
                                {"scale", 2.0},
                                {"names", EncodableList{"a", "ж"}},
                                {"body", std::vector<std::uint8_t>{1, 2}},
                                {"ids", std::vector<std::int64_t>{1, 2}}}});
    // Runs from no bytes to one byte short of the whole. The span covers the start of the same
    // buffer, and its length is what must stop the decoder, though more bytes follow in memory.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::span prefix(bytes.data(), length);
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(prefix), FormatError) << length;
    }
    EXPECT_NO_THROW(StandardMethodCodec::decodeMethodCall(bytes));
}

TEST(StandardMessageCodec, EncoderRefusesInvalidUtf8)
{
    // The same two bytes are refused by the decoder as an overlong slash, so the encoder cannot
    // emit a string its own decoder rejects.
    EXPECT_THROW(StandardMessageCodec::encode(EncodableValue(std::string("\xC0\xAF"))),
                 FormatError);
}

TEST(StandardMethodCodec, MalformedCallsAndEnvelopesAreRejected)
{
    struct Case
    {
        const char *name;
        std::vector<std::uint8_t> bytes;
        bool asCall;
    };
    // asCall picks the decoder, since a call has no leading kind byte and an envelope does.
    // Missing parts and surplus bytes are both errors: a call is exactly two values, a success is
    // one value after its 0, and an error is three values after its 1.
    const Case cases[] = {
        {"method name not a string", raw({0x03, 1, 0, 0, 0, 0x00}), true},
        {"call without argument", Wire()({0x07, 1})("m").bytes(), true},
        {"call with trailing byte", Wire()({0x07, 1})("m")({0x00, 0x00}).bytes(), true},
        {"envelope kind 2", raw({0x02, 0x00}), false},
        {"success without value", raw({0x00}), false},
        {"success with trailing byte", raw({0x00, 0x00, 0x00}), false},
        {"error code not a string", raw({0x01, 0x00, 0x00, 0x00}), false},
        {"error message a number", Wire()({0x01, 0x07, 1})("E")({0x03, 0, 0, 0, 0, 0x00}).bytes(),
         false},
        {"error without details", Wire()({0x01, 0x07, 1})("E")({0x00}).bytes(), false},
    };
    for (const auto &c : cases) {
        if (c.asCall)
            EXPECT_THROW(StandardMethodCodec::decodeMethodCall(c.bytes), FormatError) << c.name;
        else
            EXPECT_THROW(StandardMethodCodec::decodeEnvelope(c.bytes), FormatError) << c.name;
    }
}
