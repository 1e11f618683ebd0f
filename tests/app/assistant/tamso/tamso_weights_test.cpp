/*
 * Checks the decoder of model files: which bytes it refuses, with which message and in which
 * order, and what it reads from files it accepts. Most tests start from one small valid model and
 * damage a single thing in its header, merges, length or weights, then compare the exact error
 * text. Cases with two faults at once pin down which check comes first. A second group covers the
 * edges of each range that must still load, and a fixture with a temporary directory covers
 * reading from disk, where size and file type are checked as well.
 */
#include "app/assistant/tamso/tamso_weights.h"
#include "base/errors.h"
#include "tests/support/tamso_weights_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {
namespace {

using test::TamsoModelSpec;
using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;

// Width 8 and context 24 are the smallest values accepted, so the files stay small and one step
// down is already an error. Byte 'a' is id 104, so the merges define 263 as "aa" and 264 as "aaa",
// and the vocabulary is 263 + 2 = 265.
TamsoModelSpec baseSpec()
{
    TamsoModelSpec spec;
    spec.width = 8;
    spec.heads = 2;
    spec.hidden = 16;
    spec.layers = 1;
    spec.context = 24;
    spec.merges = {{104, 104}, {263, 104}};
    return spec;
}

// A file from a spec whose header is edited as JSON first.
Bytes withHeader(const std::function<void(Json &)> &edit, TamsoModelSpec spec = baseSpec())
{
    // The weights still come from the unedited spec, so their number may not fit the edited
    // header. That is harmless for a refusal as long as the expected check runs before the length
    // check.
    Json header = test::tamsoHeader(spec);
    edit(header);
    return test::tamsoFile(header.dump(), test::randomWeights(spec, 7, 1.0f));
}

// A file whose header text has one piece replaced verbatim (for spellings JSON would not
// produce, like 8e0).
Bytes withHeaderText(std::string_view from, std::string_view to)
{
    // Width cases use this for 8.0, 8e0 and 18446744073709551624. The last is 2^64 + 8, which
    // would pass as a valid 8 if it wrapped around in 64 bits.
    const TamsoModelSpec spec = baseSpec();
    std::string text = test::tamsoHeader(spec).dump();
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // If the piece isn't found, replace throws std::out_of_range, so a changed header spelling
    // can't silently leave the file undamaged.
    text.replace(at, from.size(), to);
    return test::tamsoFile(text, test::randomWeights(spec, 7, 1.0f));
}

// Vocabulary and weight count follow from the given merges, so the file is consistent in
// everything except the merges themselves.
Bytes withMerges(std::vector<std::pair<int, int>> merges)
{
    TamsoModelSpec spec = baseSpec();
    spec.merges = std::move(merges);
    return test::tamsoFile(spec, test::zeroWeights(spec));
}

// Zeros everywhere else make the chosen weight the only one that can be refused. The at() call
// throws if the index lies outside the model.
Bytes withWeight(std::size_t index, float value)
{
    const TamsoModelSpec spec = baseSpec();
    auto w = test::zeroWeights(spec);
    w.at(index) = value;
    return test::tamsoFile(spec, w);
}

// Merges that build a token of 2^levels copies of the byte 'a'; the last one has id
// 263 + levels - 1.
std::vector<std::pair<int, int>> doublingMerges(int levels)
{
    // Each further merge joins the previous result with itself: 263 is "aa", 264 is {263, 263}
    // with 4 bytes, and eight levels end at 270 with 256 bytes.
    std::vector<std::pair<int, int>> m{{104, 104}};
    for (int i = 1; i < levels; ++i)
        m.emplace_back(263 + i - 1, 263 + i - 1);
    return m;
}

// The file is a function rather than ready bytes, so it is built only when its test runs.
// Otherwise registering the suite would hold every file in memory at once, one of them over 32
// MiB.
struct RejectCase
{
    const char *name;
    std::function<Bytes()> file;
    const char *message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the object's bytes.
void PrintTo(const RejectCase &c, std::ostream *os)
{
    *os << c.name;
}

class DecodeRejects : public testing::TestWithParam<RejectCase>
{};

// The whole message is compared, so a file refused by a different check than intended fails the
// test even though it was refused.
TEST_P(DecodeRejects, WithTheMessageOfTheFirstFailedCheck)
{
    const Bytes bytes = GetParam().file();
    try {
        TamsoWeights::decode(bytes);
        FAIL() << "accepted";
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Cases cut or patch copies of this file at fixed offsets: the magic fills bytes 0 to 7, the
// header length bytes 8 to 11, and the JSON header starts at 12.
const Bytes valid = test::tamsoFile(baseSpec(), test::randomWeights(baseSpec(), 7, 1.0f));

Bytes edited(const std::function<void(Bytes &)> &edit)
{
    Bytes b = valid;
    edit(b);
    return b;
}

// Writes the lowest byte first, as the header length at offset 8 is stored. HeaderPastTheEnd
// stores size - 11 there: counted from offset 12, such a header would end one byte past the file.
void setU32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

// Several checks share one message, so a case can show which group of checks refused its file but
// not which check within the group. Out-of-range fields have messages of their own that name the
// field.
const char *const unknown = "Unknown checkpoint format";
const char *const badHeader = "Invalid checkpoint header";
const char *const unsupported = "Unsupported model";
const char *const dims = "Invalid checkpoint dimensions";
const char *const badMerge = "Invalid tokenizer merge";
const char *const incomplete = "Incomplete checkpoint";
const char *const badWeight = "Invalid weight";

// Cases follow the order of the checks, and the numbers in the comments count those checks. Names
// with "Before" carry two faults and expect the message of the earlier one. GoogleTest builds test
// names from the case names, so these must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryCheckInOrder, DecodeRejects,
    testing::Values(
        // 1-2: length and magic
        RejectCase{"Empty", [] { return Bytes{}; }, unknown},
        RejectCase{"ElevenBytes", [] { return Bytes(valid.begin(), valid.begin() + 11); }, unknown},
        RejectCase{"OverThirtyTwoMiB",
                   [] {
                       Bytes b = valid;
                       // One byte more than 32 MiB (33,554,432). The start of the file remains
                       // valid, so nothing but the size can cause the refusal.
                       b.resize(33'554'433);
                       return b;
                   },
                   unknown},
        RejectCase{"WrongMagic", [] { return edited([](Bytes &b) { b[7] = '2'; }); }, unknown},
        // 3-4: header length
        RejectCase{"TwelveBytesWithMagic", [] { return Bytes(valid.begin(), valid.begin() + 12); },
                   badHeader},
        RejectCase{"TwelveBytesWithMagicAndLength",
                   [] {
                       Bytes b(valid.begin(), valid.begin() + 12);
                       // Announces five header bytes in a file that ends right after the length
                       // field.
                       setU32(b, 8, 5);
                       return b;
                   },
                   badHeader},
        RejectCase{"HeaderLengthZero", [] { return edited([](Bytes &b) { setU32(b, 8, 0); }); },
                   badHeader},
        RejectCase{"HeaderLengthAboveLimit",
                   [] {
                       Bytes b = valid;
                       // The padding leaves room for a header of 131,073 bytes, so the limit of
                       // 131,072 is what refuses it and not the end of the file.
                       b.resize(200'000, ' ');
                       setU32(b, 8, 131'073);
                       return b;
                   },
                   badHeader},
        RejectCase{
            "HeaderPastTheEnd",
            [] { return edited([](Bytes &b) { setU32(b, 8, std::uint32_t(b.size() - 11)); }); },
            badHeader},
        // 6: the model family
        RejectCase{"BareScalar", [] { return test::tamsoFile("1", {}); }, unsupported},
        RejectCase{"BareString", [] { return test::tamsoFile("\"text-base-001\"", {}); },
                   unsupported},
        RejectCase{"Array", [] { return test::tamsoFile("[]", {}); }, unsupported},
        RejectCase{"FormatTwo", [] { return withHeader([](Json &h) { h["format"] = 2; }); },
                   unsupported},
        RejectCase{"FormatAsText", [] { return withHeader([](Json &h) { h["format"] = "1"; }); },
                   unsupported},
        RejectCase{"FormatMissing", [] { return withHeader([](Json &h) { h.erase("format"); }); },
                   unsupported},
        RejectCase{"OtherId", [] { return withHeader([](Json &h) { h["id"] = "text-base-002"; }); },
                   unsupported},
        RejectCase{"IdMissing", [] { return withHeader([](Json &h) { h.erase("id"); }); },
                   unsupported},
        RejectCase{"FormatBeforeWidth",
                   [] {
                       return withHeader([](Json &h) {
                           // Both values are wrong. The model family must be settled before any
                           // dimension is looked at, so the width is not mentioned.
                           h["format"] = 3;
                           h["width"] = 1;
                       });
                   },
                   unsupported},
        // 7-14: dimension fields, each in its own range
        RejectCase{"WidthMissing", [] { return withHeader([](Json &h) { h.erase("width"); }); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthWithFraction",
                   [] { return withHeaderText("\"width\":8", "\"width\":8.0"); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthWithExponent",
                   [] { return withHeaderText("\"width\":8", "\"width\":8e0"); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthAsText", [] { return withHeader([](Json &h) { h["width"] = "8"; }); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthSeven", [] { return withHeader([](Json &h) { h["width"] = 7; }); },
                   "Invalid checkpoint field: width"},
        RejectCase{"Width257", [] { return withHeader([](Json &h) { h["width"] = 257; }); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthHuge",
                   [] { return withHeaderText("\"width\":8", "\"width\":18446744073709551624"); },
                   "Invalid checkpoint field: width"},
        RejectCase{"WidthBeforeHeads",
                   [] {
                       return withHeader([](Json &h) {
                           // Fields are checked in a fixed order, so the negative width is
                           // reported although heads is out of range too.
                           h["width"] = -8;
                           h["heads"] = 0;
                       });
                   },
                   "Invalid checkpoint field: width"},
        RejectCase{"HeadsZero", [] { return withHeader([](Json &h) { h["heads"] = 0; }); },
                   "Invalid checkpoint field: heads"},
        RejectCase{"Heads17", [] { return withHeader([](Json &h) { h["heads"] = 17; }); },
                   "Invalid checkpoint field: heads"},
        RejectCase{"HiddenBelowWidth", [] { return withHeader([](Json &h) { h["hidden"] = 7; }); },
                   "Invalid checkpoint field: hidden"},
        RejectCase{"HiddenAboveSixWidths",
                   [] { return withHeader([](Json &h) { h["hidden"] = 49; }); },
                   "Invalid checkpoint field: hidden"},
        RejectCase{"LayersZero", [] { return withHeader([](Json &h) { h["layers"] = 0; }); },
                   "Invalid checkpoint field: layers"},
        RejectCase{"Layers7", [] { return withHeader([](Json &h) { h["layers"] = 7; }); },
                   "Invalid checkpoint field: layers"},
        RejectCase{"Context23", [] { return withHeader([](Json &h) { h["context"] = 23; }); },
                   "Invalid checkpoint field: context"},
        RejectCase{"Context1025", [] { return withHeader([](Json &h) { h["context"] = 1025; }); },
                   "Invalid checkpoint field: context"},
        RejectCase{"OutputLimitNull",
                   [] { return withHeader([](Json &h) { h["outputLimit"] = nullptr; }); },
                   "Invalid checkpoint field: outputLimit"},
        RejectCase{"OutputLimitZero",
                   [] { return withHeader([](Json &h) { h["outputLimit"] = 0; }); },
                   "Invalid checkpoint field: outputLimit"},
        RejectCase{"OutputLimitAboveHalfContext",
                   [] { return withHeader([](Json &h) { h["outputLimit"] = 13; }); },
                   "Invalid checkpoint field: outputLimit"},
        RejectCase{"OutputLimitWithFraction",
                   [] { return withHeader([](Json &h) { h["outputLimit"] = 5.0; }); },
                   "Invalid checkpoint field: outputLimit"},
        RejectCase{"Vocab262", [] { return withHeader([](Json &h) { h["vocab"] = 262; }); },
                   "Invalid checkpoint field: vocab"},
        RejectCase{"Vocab4097", [] { return withHeader([](Json &h) { h["vocab"] = 4097; }); },
                   "Invalid checkpoint field: vocab"},
        RejectCase{"TrainedStepsMissing",
                   [] { return withHeader([](Json &h) { h.erase("trainedSteps"); }); },
                   "Invalid checkpoint field: trainedSteps"},
        RejectCase{"TrainedStepsZero",
                   [] { return withHeader([](Json &h) { h["trainedSteps"] = 0; }); },
                   "Invalid checkpoint field: trainedSteps"},
        RejectCase{"TrainedStepsAboveLimit",
                   [] { return withHeader([](Json &h) { h["trainedSteps"] = 100'000'001; }); },
                   "Invalid checkpoint field: trainedSteps"},
        // 15-16: consistency of the dimensions
        RejectCase{"WidthNotDivisibleByHeads",
                   [] { return withHeader([](Json &h) { h["heads"] = 3; }); }, dims},
        RejectCase{"MergesMissing", [] { return withHeader([](Json &h) { h.erase("merges"); }); },
                   dims},
        RejectCase{"MergesNotAnArray",
                   [] { return withHeader([](Json &h) { h["merges"] = Json::object(); }); }, dims},
        RejectCase{"VocabDiffersFromMerges",
                   [] { return withHeader([](Json &h) { h["vocab"] = 266; }); }, dims},
        RejectCase{"DimensionsBeforeMerges",
                   [] {
                       return withHeader([](Json &h) {
                           // Three heads don't divide a width of 8. The two broken merges still
                           // match the vocabulary of 265 in number, so only the order of the
                           // checks decides between the two messages.
                           h["heads"] = 3;
                           h["merges"] = Json::array({Json::array({1, 2}), 5});
                       });
                   },
                   dims},
        // 17: merges in order
        RejectCase{"MergeOfOneId",
                   [] { return withHeader([](Json &h) { h["merges"][0] = {104}; }); }, badMerge},
        RejectCase{"MergeOfThreeIds",
                   [] { return withHeader([](Json &h) {
                            h["merges"][0] = {104, 104, 104};
                        }); },
                   badMerge},
        RejectCase{"MergeNotAnArray",
                   [] { return withHeader([](Json &h) { h["merges"][0] = "hh"; }); }, badMerge},
        RejectCase{"MergeOfSpecialId",
                   [] {
                       // Ids 0 to 6 are special and have no bytes, so 7 is the lowest id a merge
                       // may use.
                       return withMerges({{6, 104}, {7, 7}});
                   },
                   badMerge},
        RejectCase{"MergeOfUndefinedId",
                   [] {
                       // The first merge is the one that defines 263, so it can't use that id yet.
                       // A merge may refer only to bytes and to earlier merges.
                       return withMerges({{7, 263}, {7, 7}});
                   },
                   badMerge},
        RejectCase{"MergeOfItself",
                   [] {
                       // The second merge gets id 264 and names 264 as its own left part.
                       return withMerges({{7, 7}, {264, 7}});
                   },
                   badMerge},
        RejectCase{"MergeGivenTwice",
                   [] {
                       // Merges are looked up by their pair, so a repeated pair would have to
                       // stand for both 263 and 264.
                       return withMerges({{7, 8}, {7, 8}});
                   },
                   badMerge},
        RejectCase{"MergeWithFraction", [] { return withHeaderText("[[104,104]", "[[104.0,104]"); },
                   badMerge},
        RejectCase{"MergeOf513Bytes",
                   [] {
                       // Tokens may hold up to 512 bytes. Doubling alone would jump from 512 to
                       // 1,024, so one merge adds a single byte first: 256 + 1 = 257, then 257 +
                       // 256 = 513, just one too many.
                       TamsoModelSpec spec = baseSpec();
                       spec.merges = doublingMerges(8);    // ... 270 holds 256 bytes
                       spec.merges.emplace_back(270, 104); // 271: 257 bytes
                       spec.merges.emplace_back(271, 270); // 513 bytes
                       return test::tamsoFile(spec, test::zeroWeights(spec));
                   },
                   badMerge},
        RejectCase{"MergeBeforeLength",
                   [] {
                       // The repeated merge is reported rather than the missing last byte, as the
                       // header is checked in full before the length.
                       Bytes b = withMerges({{7, 7}, {7, 7}});
                       b.pop_back();
                       return b;
                   },
                   badMerge},
        // 18: exact length
        RejectCase{"OneByteShort", [] { return edited([](Bytes &b) { b.pop_back(); }); },
                   incomplete},
        RejectCase{"OneByteOver", [] { return edited([](Bytes &b) { b.push_back(0); }); },
                   incomplete},
        RejectCase{"NoWeights",
                   [] { return test::tamsoFile(test::tamsoHeader(baseSpec()).dump(), {}); },
                   incomplete},
        RejectCase{"LengthBeforeWeights",
                   [] {
                       // The NaN alone would give the weight message. With a byte too many the
                       // length is reported first, before any weight is examined.
                       Bytes b = withWeight(3, NAN);
                       b.push_back(0);
                       return b;
                   },
                   incomplete},
        // 19: every weight finite and within 1000
        RejectCase{"NaNWeight", [] { return withWeight(0, NAN); }, badWeight},
        RejectCase{"InfiniteWeight", [] { return withWeight(5, -INFINITY); }, badWeight},
        RejectCase{"WeightAboveThousand",
                   [] { return withWeight(9, std::nextafter(1000.0f, 2000.0f)); }, badWeight},
        RejectCase{"WeightBelowMinusThousand",
                   [] {
                       // Uses the very last weight, so a scan that stopped early would let it
                       // through. The value is the nearest float below -1000, which shows that the
                       // limit itself is still inside the range.
                       const auto n = std::size_t(baseSpec().layout().weightCount());
                       return withWeight(n - 1, std::nextafter(-1000.0f, -2000.0f));
                   },
                   badWeight}),
    [](const auto &info) { return std::string(info.param.name); });

// Text that can't be parsed must be told apart from text that parses but describes an unsuitable
// model. The parser's wording isn't fixed here; the test only requires a FormatError whose message
// is none of the decoder's own.
TEST(TamsoWeightsDecode, MalformedHeaderFailsWithTheParsersOwnError)
{
    const std::vector<std::string> headers{
        "{",                                                   // truncated JSON
        "{\"id\": \"text\xFF\"}",                              // invalid byte in a string
        "{\"id\": \"\xED\xA0\x80\"}",                          // an encoded surrogate
        "{\"id\": \"\xC0\xAF\"}",                              // an overlong form
        "\xEF\xBB\xBF" + test::tamsoHeader(baseSpec()).dump(), // leading byte-order mark
    };
    // The messages that name a field are not in this set.
    const std::set<std::string> fixed{unknown,  badHeader,  unsupported, dims,
                                      badMerge, incomplete, badWeight};
    for (const std::string &h : headers) {
        try {
            TamsoWeights::decode(test::tamsoFile(h, test::zeroWeights(baseSpec())));
            ADD_FAILURE() << "accepted: " << h;
        } catch (const FormatError &e) {
            EXPECT_FALSE(fixed.contains(e.what())) << e.what();
        }
    }
}

// The valid header with an unknown key holding levels nested arrays.
std::string headerWithNesting(int levels)
{
    // Removing the closing brace reopens the object, so the extra key can be appended and the
    // brace put back. Since the header object counts as one level, the total depth is levels + 1.
    std::string header = test::tamsoHeader(baseSpec()).dump();
    header.pop_back();
    return header +
           ",\"x\":" + (levels == 0 ? "0" : std::string(levels, '[') + std::string(levels, ']')) +
           "}";
}

TEST(TamsoWeightsDecode, HeaderNestedPastTheLimitIsRefusedWhileParsing)
{
    const struct
    {
        int depth;           // the header object and the arrays under one of its keys
        // Every message is checked exactly, so the cases also show which limit applied: nesting or
        // header length.
        const char *message; // nullptr: decoded
    } cases[] = {
        {1, nullptr},
        {512, nullptr},
        {513, "JSON nested deeper than 512 levels"},
        {65'000, "JSON nested deeper than 512 levels"}, // about as deep as the length allows
        {100'000, badHeader},                           // too long to be parsed at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.depth);
        // A depth of 65,000 needs 2 * 64,999 = 129,998 brackets, which with the short header stays
        // under 131,072 bytes. At 100,000 the brackets alone take 199,998, so the length check
        // refuses the header before parsing.
        const Bytes file =
            test::tamsoFile(headerWithNesting(c.depth - 1), test::zeroWeights(baseSpec()));
        try {
            const TamsoWeights model = TamsoWeights::decode(file);
            EXPECT_EQ(c.message, nullptr) << "accepted";
            // The unknown key must not disturb the fields around it.
            EXPECT_EQ(model.info().vocab, baseSpec().vocab());
        } catch (const FormatError &e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// JSON parsers may take a NUL for the end of the input and ignore what follows. The three texts
// place it before the header, right at its end, and between the header and more text.
TEST(TamsoWeightsDecode, NulByteInTheHeaderIsRefused)
{
    const std::string header = test::tamsoHeader(baseSpec()).dump();
    // The NUL is added as a char or as a string of length 1, because a string literal would end at
    // it and add nothing.
    for (const std::string &text : {header + '\0' + "garbage", header + std::string(1, '\0'),
                                    std::string(1, '\0') + header}) {
        try {
            TamsoWeights::decode(test::tamsoFile(text, test::zeroWeights(baseSpec())));
            ADD_FAILURE() << "accepted";
        } catch (const FormatError &e) {
            // The message goes on with the offset, which differs between the three texts, so only
            // its beginning is compared.
            EXPECT_TRUE(std::string_view(e.what()).starts_with("Unexpected NUL byte at offset "))
                << e.what();
        }
    }
}

TEST(TamsoWeightsDecode, ReadsEveryFieldOfAValidFile)
{
    TamsoModelSpec spec = baseSpec();
    spec.outputLimit = 12; // C div 2 is accepted
    spec.dialogue = true;
    auto w = test::randomWeights(spec, 3, 1000.0f);
    // The bounds themselves are legal weights. Negative zero is included because it compares equal
    // to zero, so a lost sign would go unnoticed without the bitwise comparison below.
    w[0] = -1000.0f;
    w[1] = 1000.0f;
    w[2] = -0.0f;
    const TamsoWeights m = TamsoWeights::decode(test::tamsoFile(spec, w));

    // The three numbers are context, vocabulary and output limit.
    EXPECT_EQ(m.info(), (TamsoInfo{24, 265, 12}));
    EXPECT_EQ(m.width(), 8);
    EXPECT_EQ(m.heads(), 2);
    EXPECT_EQ(m.hidden(), 16);
    EXPECT_EQ(m.layers(), 1);
    EXPECT_TRUE(m.dialogue());
    ASSERT_EQ(m.weights().size(), w.size());
    for (std::size_t i = 0; i < w.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(m.weights()[i]), std::bit_cast<std::uint32_t>(w[i]))
            << i;
    // The table has one entry per id. Special ids 0 to 6 are empty, 7 to 262 hold the single bytes
    // 0x00 to 0xFF, and merged tokens follow from 263.
    ASSERT_EQ(m.tokenBytes().size(), 265u);
    EXPECT_EQ(m.tokenBytes()[0], "");
    EXPECT_EQ(m.tokenBytes()[6], "");
    // Built with an explicit length, since a plain literal holding a NUL would compare as the
    // empty string.
    EXPECT_EQ(m.tokenBytes()[7], std::string(1, '\0'));
    EXPECT_EQ(m.tokenBytes()[262], "\xFF");
    EXPECT_EQ(m.tokenBytes()[263], "aa");
    EXPECT_EQ(m.tokenBytes()[264], "aaa");
    EXPECT_EQ(m.merges().size(), 2u);
    // The pair "aa" and "a" leads to the id of "aaa", the second merge.
    EXPECT_EQ(m.merges().at(tamso::mergeKey(263, 104)), 264);
}

// Counterpart of the rejections: each file sits exactly on a limit or uses a freedom the format
// allows, so a check that is too strict by one fails here.
TEST(TamsoWeightsDecode, AcceptsTheEdgesOfEveryRange)
{
    struct Case
    {
        const char *name;
        std::function<Bytes()> file;
        std::function<void(const TamsoWeights &)> check;
    };
    // The format number is compared by value, so 1.0 and 1e0 pass. The dimension fields are
    // stricter and refuse 8.0 and 8e0 even though the value would fit.
    const std::vector<Case> cases{
        {"FormatWithFraction", [] { return withHeader([](Json &h) { h["format"] = 1.0; }); },
         [](const TamsoWeights &m) { EXPECT_EQ(m.width(), 8); }},
        {"FormatWithExponent", [] { return withHeaderText("\"format\":1", "\"format\":1e0"); },
         [](const TamsoWeights &m) { EXPECT_EQ(m.width(), 8); }},
        {"OutputLimitDefaultAtSmallContext", [] { return valid; },
         [](const TamsoWeights &m) { EXPECT_EQ(m.info().outputLimit, 12); }},
        {"OutputLimitDefaultAtLargeContext",
         [] {
             // Without an outputLimit field a context of 24 gives 12, half of it, but 1,024 gives
             // 80 and not 512. The default therefore stops growing with the context.
             TamsoModelSpec s = baseSpec();
             s.context = 1024;
             return test::tamsoFile(s, test::zeroWeights(s));
         },
         [](const TamsoWeights &m) { EXPECT_EQ(m.info().outputLimit, 80); }},
        {"ContextOddDividesDown",
         [] {
             // Half of 25 is rounded down, so 12 is the largest limit allowed here.
             TamsoModelSpec s = baseSpec();
             s.context = 25;
             s.outputLimit = 12;
             return test::tamsoFile(s, test::zeroWeights(s));
         },
         [](const TamsoWeights &m) { EXPECT_EQ(m.info().outputLimit, 12); }},
        {"ByteLevelModel", [] { return withMerges({}); },
         [](const TamsoWeights &m) {
             EXPECT_EQ(m.info().vocab, 263);
             EXPECT_TRUE(m.merges().empty());
         }},
        {"MergeOf512Bytes",
         [] {
             // Joining the 256-byte token 270 with itself gives exactly 512 bytes, the longest
             // token allowed.
             auto merges = doublingMerges(8);
             merges.emplace_back(270, 270);
             return withMerges(merges);
         },
         [](const TamsoWeights &m) { EXPECT_EQ(m.tokenBytes().back(), std::string(512, 'a')); }},
        {"HeaderOfMaximalLength",
         [] {
             std::string text = test::tamsoHeader(baseSpec()).dump();
             // Trailing spaces are legal JSON whitespace, so the header can be stretched to
             // exactly 131,072 bytes without changing its meaning.
             text.resize(131'072, ' ');
             return test::tamsoFile(text, test::zeroWeights(baseSpec()));
         },
         [](const TamsoWeights &m) { EXPECT_EQ(m.heads(), 2); }},
        {"UnknownKeysAndLargestDimensions",
         [] {
             // All dimensions are at their maximum, with hidden at 6 * 256 = 1,536. The 7,605,504
             // weights of 4 bytes take 30,422,016 bytes, so even the largest legal model stays
             // below the 32 MiB file limit.
             TamsoModelSpec s = baseSpec();
             s.width = 256;
             s.heads = 16;
             s.hidden = 1536;
             s.layers = 6;
             s.context = 1024;
             s.trainedSteps = 100'000'000;
             s.merges = test::learnMerges("", 4096 - 263);
             Json h = test::tamsoHeader(s);
             // The decoder must skip keys it doesn't know, including ones that hold nested values.
             h["comment"] = {{"nested", true}};
             return test::tamsoFile(h.dump(), test::zeroWeights(s));
         },
         [](const TamsoWeights &m) {
             EXPECT_EQ(m.weights().size(), 7'605'504u);
             EXPECT_EQ(m.info(), (TamsoInfo{1024, 4096, 80}));
         }},
        {"DirectPromptAloneLeavesDialogueOff",
         [] { return withHeader([](Json &h) { h["directPrompt"] = true; }); },
         [](const TamsoWeights &m) { EXPECT_FALSE(m.dialogue()); }},
        {"DialogueFlagNeedsTheValueTrue",
         [] {
             return withHeader([](Json &h) {
                 h["directPrompt"] = true;
                 // The number 1 is not the JSON value true, so the dialogue form stays off. The
                 // file still loads, because a wrong type in this field is not an error.
                 h["dialoguePrompt"] = 1;
             });
         },
         [](const TamsoWeights &m) { EXPECT_FALSE(m.dialogue()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Catching the exception here turns a refusal into a failure of this one case, and the
        // remaining cases still run.
        try {
            c.check(TamsoWeights::decode(c.file()));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "rejected: " << e.what();
        }
    }
}

// Gives each test an empty directory of its own, named after the process and the test, so that
// test processes running side by side don't touch each other's files.
class TamsoWeightsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tamso-file-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed may have left a directory under the same process id, so old
        // contents are cleared first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    // GoogleTest calls this after a failed assertion too, so the large files don't pile up.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path write(const char *name, const Bytes &bytes)
    {
        const auto path = m_dir / name;
        // The stream is a temporary that closes at the end of this statement, so the data has been
        // handed to the system before a test opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(TamsoWeightsFile, ReadsARegularFileAndFollowsSymbolicLinks)
{
    const auto path = write("Tamso.corvel", valid);
    EXPECT_EQ(TamsoWeights::fromFile(path).info(), (TamsoInfo{24, 265, 12}));
    std::filesystem::create_symlink(path, m_dir / "link.corvel");
    EXPECT_EQ(TamsoWeights::fromFile(m_dir / "link.corvel").width(), 8);
}

TEST_F(TamsoWeightsFile, SparseFileOverTheLimitIsRefusedBeforeReading)
{
    const auto path = m_dir / "big.corvel";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets the size to one byte over the limit without writing any data, so the test needs hardly
    // any disk space.
    ASSERT_EQ(::ftruncate(fd, 33'554'433), 0);
    ::close(fd);
    try {
        TamsoWeights::fromFile(path);
        FAIL() << "accepted";
    } catch (const FormatError &e) {
        // The decoder refuses the same size with "Unknown checkpoint format". This different
        // message shows that the file reader turned it down itself.
        EXPECT_STREQ(e.what(), "Checkpoint too large");
    }
}

TEST_F(TamsoWeightsFile, FileAtTheLimitIsReadAndDecoded)
{
    Bytes b = valid;
    // Exactly 32 MiB, with zeros after the valid content. The size check lets it pass and the
    // header decodes, so the refusal comes only from the exact length check.
    b.resize(33'554'432);
    const auto path = write("limit.corvel", b);
    try {
        TamsoWeights::fromFile(path);
        FAIL() << "accepted";
    } catch (const FormatError &e) {
        EXPECT_STREQ(e.what(), "Incomplete checkpoint");
    }
}

// A path can name something that has no end or never delivers data. All of these must fail with
// IoError, while a regular file with bad contents gives FormatError.
TEST_F(TamsoWeightsFile, NonRegularFilesFailWithoutBlocking)
{
    const auto fifo = m_dir / "fifo.corvel";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the FIFO: a blocking open or read would hang here.
    EXPECT_THROW(TamsoWeights::fromFile(fifo), IoError);
    EXPECT_THROW(TamsoWeights::fromFile(m_dir), IoError);
    // This device has no end, so reading until the end of the file would never finish.
    EXPECT_THROW(TamsoWeights::fromFile("/dev/zero"), IoError);
    try {
        TamsoWeights::fromFile(m_dir / "missing.corvel");
        FAIL() << "accepted";
    } catch (const IoError &e) {
        // The error carries the path, so a caller can tell which file could not be read.
        EXPECT_EQ(e.path(), (m_dir / "missing.corvel").string());
    }
}

} // namespace
} // namespace corvel
