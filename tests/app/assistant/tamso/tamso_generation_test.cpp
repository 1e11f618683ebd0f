/*
 * Checks how a prompt becomes model input and how greedy generation turns scores into emitted
 * texts, using tiny models whose replies can be worked out by hand. The plan tests build a model
 * with zero weights and compare the planned ids and reply limit with lists put together from
 * single byte ids. The generation tests write chosen embedding values into a model with empty
 * layers, then run it through a helper that tries every supported kernel as well as the reference.
 * Both groups depend on the same id layout: ids below 7 are special and byte b has id 7 + b.
 */
#include "app/assistant/tamso/reply_plan.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/utf8_text.h"
#include "tests/support/tamso_weights_writer.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using test::TamsoModelSpec;

std::vector<int> concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<int> byteIds(std::u16string_view text)
{
    std::vector<int> ids;
    for (char c : tamso::utf8FromUtf16(text))
        ids.push_back(tamso::byteToken(static_cast<unsigned char>(c)));
    return ids;
}

// Clamping n to the size keeps the iterator inside the vector when fewer than n ids exist; the
// whole vector is returned then.
std::vector<int> tail(const std::vector<int> &v, std::size_t n)
{
    return std::vector<int>(v.end() - std::ptrdiff_t(std::min(n, v.size())), v.end());
}

// The weights don't matter to planning, so zeros are enough. Without merges each UTF-8 byte is one
// id, which lets the tests count tokens by counting bytes. An outputLimit of nullopt leaves the
// choice to the loader's default.
TamsoWeights byteModel(int context, std::optional<int> outputLimit, bool dialogue = false)
{
    TamsoModelSpec s;
    s.context = context;
    s.outputLimit = outputLimit;
    s.dialogue = dialogue;
    return test::tamsoModel(s, test::zeroWeights(s));
}

// Runs every kernel (the reference included) and checks they all emit the same texts.
std::vector<std::u16string> replies(const TamsoWeights &m, std::u16string_view prompt,
                                    ReplyStyle style = ReplyStyle::neutral)
{
    std::vector<std::u16string> first;
    bool have = false;
    std::vector<TamsoKernel> kernels = tamso::supportedKernels();
    // The reference goes last, so the texts returned at the end are the ones it produced.
    kernels.push_back(TamsoKernel::reference);
    for (TamsoKernel k : kernels) {
        std::vector<std::u16string> got;
        TamsoRunOptions o;
        o.kernel = k;
        o.threads = 2;
        m.generate(
            prompt, style, [&](const std::u16string &t) { got.push_back(t); }, std::nullopt, o);
        if (have) {
            EXPECT_EQ(got, first) << "kernel " << int(k);
        }
        // Each kernel is compared with the one run before it, so a single kernel that differs can
        // report two failures: its own and that of its successor.
        first = got;
        have = true;
    }
    return first;
}

TEST(TamsoReplyPlan, BudgetKeepsTheEndOfThePrompt)
{
    const TamsoWeights m = byteModel(24, 12);
    const std::vector<int> neutral = byteIds(u"neutral");
    ASSERT_EQ(neutral.size(), 7u);

    // The input takes 2 + 7 + 1 + 2 + 1 = 13 ids, which leaves 11 of the 24 positions, one less
    // than the model's limit of 12.
    const auto shortPlan = tamso::planReply(m, u"hi", ReplyStyle::neutral, std::nullopt);
    EXPECT_EQ(shortPlan.limit, 11);
    EXPECT_EQ(shortPlan.input, concat({{1, 6}, neutral, {4}, byteIds(u"hi"), {5}}));

    // The letters cycle through the alphabet so that a wrongly placed cut shows up. The last 12
    // units are 'k' (88 % 26 = 10) to 'v' (99 % 26 = 21).
    std::u16string longPrompt;
    for (int i = 0; i < 100; ++i)
        longPrompt += char16_t(u'a' + i % 26);
    const auto longPlan = tamso::planReply(m, longPrompt, ReplyStyle::neutral, std::nullopt);
    // With 12 prompt bytes kept the input is 23 ids long, so just one position is left for the
    // reply.
    EXPECT_EQ(longPlan.limit, 1);
    EXPECT_EQ(longPlan.input, concat({{1, 6}, neutral, {4}, tail(byteIds(longPrompt), 12), {5}}));
}

TEST(TamsoReplyPlan, StylePrefixFollowsTheScriptOfThePrompt)
{
    const TamsoWeights m = byteModel(1024, std::nullopt);
    struct Case
    {
        ReplyStyle style;
        std::u16string prompt;
        std::u16string name;
        std::u16string text;
    };
    // The prefix language depends on the prompt, and one Cyrillic letter is enough to switch it. Ё
    // is U+0401, outside the contiguous А to я block, so a plain range test would miss it. Neutral
    // and informal change the style name but add no prefix.
    const std::vector<Case> cases{
        {ReplyStyle::friendly, u"hello", u"friendly", u"Explain: hello"},
        {ReplyStyle::friendly, u"как дела", u"friendly", u"Объясни: как дела"},
        {ReplyStyle::concise, u"hello", u"concise", u"Briefly: hello"},
        {ReplyStyle::concise, u"hello Ё", u"concise", u"Коротко: hello Ё"},
        {ReplyStyle::neutral, u"привет", u"neutral", u"привет"},
        {ReplyStyle::informal, u"привет", u"informal", u"привет"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tamso::planReply(m, c.prompt, c.style, std::nullopt).input,
                  concat({{1, 6}, byteIds(c.name), {4}, byteIds(c.text), {5}}))
            << tamso::utf8FromUtf16(c.prompt);
    }
}

TEST(TamsoReplyPlan, LongPromptsAreCutAtSixThousandUnits)
{
    TamsoModelSpec s;
    s.context = 1024;
    s.dialogue = true;
    // A merge of 64 'a's keeps the 6,000 units of prompt inside the context.
    s.merges = {{104, 104}, {263, 263}, {264, 264}, {265, 265}, {266, 266}, {267, 267}};
    // The six merges double the run each time: 263 is 2 bytes, 264 is 4, up to 268 with 64. Some
    // 94 ids then cover 6,000 letters, against 6,000 ids without merges.
    const TamsoWeights m = test::tamsoModel(s, test::zeroWeights(s));
    const TamsoExchange previous{u"u", u"r"};

    // 5,999 units and an emoji: the cut keeps only its high surrogate, encoded as U+FFFD.
    const std::u16string cut = std::u16string(5999, u'a') + u"🦔";
    // U+FFFD takes three bytes in UTF-8, so the last four ids are those bytes and the closing id
    // 5.
    const auto plan = tamso::planReply(m, cut, ReplyStyle::neutral, previous);
    EXPECT_EQ(tail(plan.input, 4), concat({byteIds(u"\uFFFD"), {5}}));
    // This prompt is exactly 6,000 units long and has no previous exchange, so it gives the plain
    // form directly. Its lone surrogate need not be the emoji's own, because either one is encoded
    // as U+FFFD.
    EXPECT_EQ(plan.input, tamso::planReply(m, std::u16string(5999, u'a') + u"\xD83D",
                                           ReplyStyle::neutral, std::nullopt)
                              .input)
        << "a cut prompt is never put in the dialogue form";

    // Exactly 6,000 units is not cut, so the dialogue form applies.
    const std::u16string exact(6000, u'a');
    const auto dialogue = tamso::planReply(m, exact, ReplyStyle::neutral, previous);
    const std::vector<int> dialogueTokens =
        m.encode(u"Пользователь: u\nПомощник: r\nПользователь: " + exact);
    EXPECT_EQ(dialogue.input, concat({{1, 6}, m.encode(u"neutral"), {4}, dialogueTokens, {5}}));
}

TEST(TamsoReplyPlan, DialogueFormOnlyWhenItFits)
{
    const TamsoExchange previous{u"Как тебя зовут?", u"Ондрел."};
    const std::u16string dialogue =
        u"Пользователь: Как тебя зовут?\nПомощник: Ондрел.\nПользователь: hi";
    const std::vector<int> plainInput =
        concat({{1, 6}, byteIds(u"neutral"), {4}, byteIds(u"hi"), {5}});
    const std::vector<int> dialogueInput =
        concat({{1, 6}, byteIds(u"neutral"), {4}, byteIds(dialogue), {5}});
    // Counted in bytes rather than characters, since each Cyrillic letter takes two ids here.
    const int dialogueBytes = int(byteIds(dialogue).size());

    // rest = C - 11 and limit = 12 here, so keep = C - 23.
    struct Case
    {
        const char *name;
        int context;
        bool flag;
        bool previous;
        std::vector<int> input;
    };
    // With 11 fixed ids and 12 reserved for the reply, a context of dialogueBytes + 23 is filled
    // exactly. One position less drops the whole previous exchange instead of trimming it. The
    // other two cases have the room but lack the flag or the exchange.
    const std::vector<Case> cases{
        {"Fits", dialogueBytes + 23, true, true, dialogueInput},
        {"OneTokenTooMany", dialogueBytes + 22, true, true, plainInput},
        {"ModelWithoutTheFlag", dialogueBytes + 23, false, true, plainInput},
        {"NoPreviousExchange", dialogueBytes + 23, true, false, plainInput},
    };
    for (const Case &c : cases) {
        const TamsoWeights m = byteModel(c.context, 12, c.flag);
        const auto plan = tamso::planReply(m, u"hi", ReplyStyle::neutral,
                                           c.previous ? std::optional(previous) : std::nullopt);
        EXPECT_EQ(plan.input, c.input) << c.name;
        EXPECT_EQ(plan.limit, 12) << c.name;
    }
}

// Scripted models with empty layers: the logits are the token embedding times the
// normalised sum of the input token's row and its position's row.
struct Scripted
{
    TamsoModelSpec spec;
    std::vector<float> w;
    tamso::TamsoLayout layout;

    explicit Scripted(int context, int outputLimit)
    {
        spec.context = context;
        spec.outputLimit = outputLimit;
        w = test::zeroWeights(spec);
        layout = spec.layout();
        // The final norm scales each component, so leaving it at zero would wipe out all the
        // scores.
        for (int i = 0; i < spec.width; ++i)
            w[std::size_t(layout.finalNorm() + i)] = 1.0f;
    }
    // Token rows start at index 0 of the weights, one row of width floats per id.
    float &token(int id, int i) { return w[std::size_t(id * spec.width + i)]; }
    float &position(int p, int i)
    {
        return w[std::size_t(layout.positionEmbedding() + p * spec.width + i)];
    }
    TamsoWeights model() const { return test::tamsoModel(spec, w); }
};

// x has the lower id of the two, which decides the ties below.
constexpr int x = 7 + 'x', y = 7 + 'y';

// All scores are zero here, so the end ties with every other id and wins.
TEST(TamsoGenerate, ZeroModelEndsAtOnce)
{
    EXPECT_TRUE(replies(byteModel(64, 20), u"hello").empty());
}

TEST(TamsoGenerate, ScoreEqualToTheEndNeverBeatsIt)
{
    Scripted s(64, 20);
    for (int p = 0; p < 64; ++p)
        s.position(p, 0) = 1.0f;
    // Id 2 ends the reply. It gets the same score as x at every position, so the first choice is
    // already a tie.
    s.token(2, 0) = 1.0f;
    s.token(x, 0) = 1.0f;
    EXPECT_TRUE(replies(s.model(), u"hello").empty());
}

TEST(TamsoGenerate, TiesGoToTheLowerIdAndThePenaltyLastsTwelveChoices)
{
    Scripted s(64, 20);
    for (int p = 0; p < 64; ++p)
        s.position(p, 0) = 1.0f;
    s.token(x, 0) = 1.0f;
    s.token(y, 0) = 1.0f;
    // An id is penalised once it holds three of the last twelve choices. The y choices are numbers
    // 4 to 6, so choice 17 looks back on 5 to 16, finds two and takes y again. After three more,
    // choice 20 is a tie that x wins.
    const auto texts = replies(s.model(), u"q");
    ASSERT_EQ(texts.size(), 20u);
    // x three times, then y while x is penalised, then x again once both are penalised
    // (a tie), until y's choices leave the window of the last twelve.
    EXPECT_EQ(texts.back(), u"xxxyyyxxxxxxxxxxyyyx");
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], texts.back().substr(0, i + 1));
}

TEST(TamsoGenerate, OutputLimitEndsTheReply)
{
    Scripted s(24, 12);
    for (int p = 0; p < 24; ++p)
        s.position(p, 0) = 1.0f;
    s.token(x, 0) = 1.0f;
    s.token(y, 0) = 1.0f;
    // The end scores zero and can't win, so the planned limit alone stops the reply: 24 - 13 = 11
    // choices for the short prompt, 1 for the cut one.
    EXPECT_EQ(replies(s.model(), u"hi").size(), 11u);
    EXPECT_EQ(replies(s.model(), std::u16string(100, u'a')).size(), 1u);
}

TEST(TamsoGenerate, OneEmissionPerCompletedCharacter)
{
    // Position parity decides between the lead byte 0xD0 and the continuation byte 0xBF.
    Scripted s(64, 8);
    const int lead = 7 + 0xD0, trail = 7 + 0xBF;
    s.token(lead, 1) = 1.0f;
    s.token(trail, 2) = 1.0f;
    const TamsoWeights probe = s.model();
    // The last input position yields the scores for the first choice, so parity is counted from
    // there. The plan doesn't depend on the weights, which is why a model without position rows
    // can supply it.
    const int first =
        int(tamso::planReply(probe, u"q", ReplyStyle::neutral, std::nullopt).input.size()) - 1;
    // The 10 outweighs the 1 that the previous token's row adds, so position alone picks the byte.
    // Eight choices make four two-byte letters, and a lone lead byte emits nothing.
    for (int p = 0; p < 64; ++p)
        s.position(p, (p - first) % 2 == 0 ? 1 : 2) = 10.0f;
    EXPECT_EQ(replies(s.model(), u"q"),
              (std::vector<std::u16string>{u"п", u"пп", u"ппп", u"пппп"}));
}

} // namespace
} // namespace corvel
