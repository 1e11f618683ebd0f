/*
 * Checks turning text into token ids and back, mostly against ids worked out by hand. Small merge
 * tables are built into a model whose encoder must agree both with the expected ids and with the
 * literal byte encoder. Decoding is checked with hand-made ids and a full round trip. A last test
 * skips the model and compares the fast encoder with the literal one over seeded random tables, so
 * the hand-checked literal encoder serves as its reference.
 */
#include "app/assistant/tamso/byte_pair_encoder.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/utf8_text.h"
#include "tests/support/tamso_weights_writer.h"

#include <gtest/gtest.h>

#include <random>

namespace corvel {
namespace {

// A byte's token id is its value plus 7, so 'a' is 104, and the first merge gets 7 + 256 = 263.
constexpr int a = 7 + 'a', b = 7 + 'b', c = 7 + 'c';

// The order of merges matters: the pair at index i gets id 263 + i, and a later pair may use an
// earlier id as a part.
TamsoWeights modelWith(std::vector<std::pair<int, int>> merges)
{
    test::TamsoModelSpec spec;
    spec.merges = std::move(merges);
    return test::tamsoModel(spec, test::zeroWeights(spec));
}

TEST(TamsoEncode, FollowsTheMergeRules)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, int>> merges;
        std::u16string text;
        std::vector<int> ids;
    };
    const std::vector<Case> cases{
        {"EmptyText", {}, u"", {}},
        {"SingleByte", {}, u"A", {72}},
        {"EveryOccurrenceReplaced", {{a, a}}, u"aaaa", {263, 263}},
        {"OverlapLeftmostFirst", {{a, a}}, u"aaa", {263, a}},
        {"SmallerIdWins", {{a, b}, {b, c}}, u"abc", {263, c}},
        {"SmallerIdWinsOtherOrder", {{b, c}, {a, b}}, u"abc", {a, 263}},
        {"MergeAfterItsPartExists", {{a, b}, {263, c}}, u"abc", {264}},
        {"NoMergeAcrossUnrelatedBytes", {{a, b}}, u"acb", {a, c, b}},
        {"CyrillicBytes", {}, u"п", {7 + 0xD0, 7 + 0xBF}},
        {"LoneHighSurrogateAtTheEnd", {}, u"a\xD83D", {a, 7 + 0xEF, 7 + 0xBF, 7 + 0xBD}},
        {"LoneLowSurrogateAtTheStart",
         {},
         u"\xDE00"
         u"b",
         {7 + 0xEF, 7 + 0xBF, 7 + 0xBD, b}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        const TamsoWeights m = modelWith(cs.merges);
        EXPECT_EQ(m.encode(cs.text), cs.ids);
        // Checking the literal encoder here too is what lets the random test below rely on it.
        EXPECT_EQ(tamso::encodeBytesLiteral(tamso::utf8FromUtf16(cs.text), m.merges()), cs.ids);
    }
}

TEST(TamsoReplyText, DecodesLenientlyAndHidesAnIncompleteTail)
{
    const TamsoWeights m = modelWith({});
    const auto bytes = [](std::initializer_list<int> list) {
        std::vector<int> ids;
        for (int v : list)
            ids.push_back(v + 7);
        return ids;
    };
    EXPECT_EQ(m.replyText(bytes({0xD0})), u"");
    EXPECT_EQ(m.replyText(bytes({0xD0, 0xBF})), u"п");
    // Ids below 7 stand for no byte and add no text.
    EXPECT_EQ(m.replyText(std::vector<int>{1, 6, 4, 5}), u"");
    EXPECT_EQ(m.replyText(bytes({0xFF, 'a'})), u"\uFFFDa");
    // Invalid bytes at the very end are held back, while the same 0xFF before 'a' above becomes
    // U+FFFD.
    EXPECT_EQ(m.replyText(bytes({'a', 0xFF, 0xFE})), u"a");
    EXPECT_EQ(m.replyText(bytes({0xF0, 0x9F, 0x98})), u"");
    EXPECT_EQ(m.replyText(bytes({0xF0, 0x9F, 0x98, 0x80})), u"\U0001F600");
}

TEST(TamsoEncode, CyrillicAndEmojiRoundTrip)
{
    const std::u16string text =
        u"Привет, мир! Ёжик 🦔 и ёлка 🎄 — hello, world 👋🏽";
    const std::string corpus = "Привет, мир! Привет мир, ёжик ёлка hello world hello";
    const TamsoWeights m = modelWith(test::learnMerges(corpus, 60));
    const std::vector<int> ids = m.encode(text);
    // Fewer ids than bytes proves that merges were applied; without it the round trip could pass
    // on single bytes alone.
    EXPECT_LT(ids.size(), tamso::utf8FromUtf16(text).size());
    EXPECT_EQ(m.replyText(ids), text);
}

// Random merge tables over a few bytes, so merges chain and overlap often.
TEST(TamsoEncode, FastEncoderMatchesTheLiteralAlgorithm)
{
    std::mt19937_64 rng(20261221);
    for (int table = 0; table < 200; ++table) {
        const int alphabet = 2 + int(rng() % 4);
        const int count = int(rng() % 60);
        tamso::MergeMap merges;
        int next = 263;
        // A repeated pair adds nothing, so the tries are capped to end the loop even when new
        // pairs are rare.
        for (int tries = 0; int(merges.size()) < count && tries < 10 * count; ++tries) {
            // Parts from the alphabet's byte tokens and merges defined so far.
            const auto pick = [&] {
                // With alphabet 3 and next 265 the pool is 5: k 0 to 2 gives a to c, 3 and 4 give
                // 263 and 264.
                const int pool = alphabet + (next - 263);
                const int k = int(rng() % std::uint64_t(pool));
                return k < alphabet ? 7 + 'a' + k : 263 + (k - alphabet);
            };
            const int x = pick(), y = pick();
            if (merges.emplace(tamso::mergeKey(x, y), next).second)
                ++next;
        }
        for (int text = 0; text < 20; ++text) {
            // Lengths run from 0 to 79, so empty input is compared as well.
            std::string bytes(rng() % 80, 'a');
            for (char &ch : bytes)
                ch = char('a' + rng() % std::uint64_t(alphabet));
            ASSERT_EQ(tamso::encodeBytesFast(bytes, merges),
                      tamso::encodeBytesLiteral(bytes, merges))
                << "table " << table << " text " << bytes;
        }
    }
}

} // namespace
} // namespace corvel
