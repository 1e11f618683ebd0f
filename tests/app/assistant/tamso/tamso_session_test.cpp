#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "tests/support/tamso_weights_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace corvel::tamso {
namespace {

using test::TamsoModelSpec;

// Bit for bit; any NaN equals any NaN, since NaN payloads are not part of the result.
::testing::AssertionResult sameLogits(std::span<const float> expected, std::span<const float> got)
{
    if (expected.size() != got.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " " << got.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const bool bothNaN = std::isnan(expected[i]) && std::isnan(got[i]);
        if (!bothNaN &&
            std::bit_cast<std::uint32_t>(expected[i]) != std::bit_cast<std::uint32_t>(got[i]))
            return ::testing::AssertionFailure()
                   << "logit " << i << ": " << expected[i] << " != " << got[i];
    }
    return ::testing::AssertionSuccess();
}

TamsoRunOptions runWith(TamsoKernel kernel, int threads = 0)
{
    TamsoRunOptions o;
    o.kernel = kernel;
    o.threads = threads;
    return o;
}

struct Shape
{
    const char *name;
    TamsoModelSpec spec;
    float scale;
    int steps; // tokens fed one at a time after the prompt block
    int prompt;
};

TamsoModelSpec spec(int width, int heads, int hidden, int layers, int context, int merges)
{
    TamsoModelSpec s;
    s.width = width;
    s.heads = heads;
    s.hidden = hidden;
    s.layers = layers;
    s.context = context;
    s.merges = test::learnMerges("", merges, 5);
    return s;
}

std::vector<Shape> shapes()
{
    return {
        {"Width9HeadSize3", spec(9, 3, 54, 2, 40, 0), 0.9f, 30, 7},
        {"HeadSize1Heads16", spec(16, 16, 96, 2, 48, 20), 0.7f, 40, 5},
        {"OneHeadOddHidden", spec(24, 1, 37, 1, 64, 5), 1.3f, 20, 40},
        {"LargeVocabFullContext", spec(20, 4, 120, 1, 1024, 4096 - 263), 0.6f, 60, 960},
        {"LargeWeights", spec(12, 2, 30, 3, 32, 0), 1000.0f, 20, 9},
        // Heads of 16 and 8 columns take the vector tiles of the attention kernels; hidden
        // sizes of 200 and 72 end in half a group; prompts of 97 and 61 tokens end in a
        // block of one token and a block of a whole tile and one token.
        {"Heads16OddHidden", spec(128, 8, 200, 2, 256, 100), 0.3f, 12, 97},
        {"Heads8OddPrompt", spec(40, 5, 72, 2, 128, 0), 0.8f, 12, 61},
        {"SingleTokenPrompt", spec(32, 2, 64, 2, 48, 0), 0.9f, 12, 1},
    };
}

// Each fast kernel at several thread counts against the reference, over a prompt block and
// then one token at a time, comparing every step's logits.
TEST(TamsoFastSession, MatchesTheReferenceBitForBit)
{
    std::mt19937 rng(77);
    for (const Shape &shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const TamsoWeights model = test::tamsoModel(
            shape.spec,
            test::randomWeights(shape.spec, std::uint64_t(shape.spec.width), shape.scale));
        const int vocab = model.info().vocab;
        std::vector<int> prompt, steps;
        for (int i = 0; i < shape.prompt; ++i)
            prompt.push_back(int(rng() % std::uint32_t(vocab)));
        for (int i = 0; i < shape.steps; ++i)
            steps.push_back(7 + int(rng() % std::uint32_t(vocab - 7)));

        auto reference = makeReferenceSession(model);
        const std::vector<float> afterPrompt = [&] {
            auto l = reference->feed(prompt, {});
            return std::vector<float>(l.begin(), l.end());
        }();
        std::vector<std::vector<float>> expected;
        for (int id : steps) {
            auto l = reference->step(id);
            expected.emplace_back(l.begin(), l.end());
        }

        for (TamsoKernel kernel : supportedKernels()) {
            for (int threads : {1, 3, 8, 13, -4}) {
                // Negative: that many threads, every waiting one computing again at once
                // whatever another holds, so that results are published by whoever is first.
                SCOPED_TRACE(std::string(kernelName(kernel)) + " threads " +
                             std::to_string(threads));
                auto fast = threads > 0 ? makeFastSession(model, kernel, threads)
                                        : makeFastSession(model, kernel, -threads,
                                                          std::chrono::nanoseconds(0));
                ASSERT_TRUE(sameLogits(afterPrompt, fast->feed(prompt, {})));
                for (std::size_t i = 0; i < steps.size(); ++i)
                    ASSERT_TRUE(sameLogits(expected[i], fast->step(steps[i]))) << "step " << i;
            }
        }
    }
}

TEST(TamsoFastSession, GreedyRepliesMatchTheReference)
{
    TamsoModelSpec s = spec(16, 4, 40, 2, 96, 120);
    s.outputLimit = 40;
    s.dialogue = true;
    const TamsoWeights model = test::tamsoModel(s, test::randomWeights(s, 11, 2.0f));
    const std::vector<std::u16string> prompts{u"hello", u"Привет, как дела?",
                                              std::u16string(300, u'ы'), u""};
    const TamsoExchange previous{u"Кто ты?", u"Я помощник."};
    int nonEmpty = 0;
    for (const std::u16string &prompt : prompts) {
        for (ReplyStyle style : {ReplyStyle::neutral, ReplyStyle::friendly}) {
            std::vector<std::u16string> expected;
            model.generate(
                prompt, style, [&](const std::u16string &t) { expected.push_back(t); }, previous,
                runWith(TamsoKernel::reference));
            nonEmpty += !expected.empty();
            for (TamsoKernel kernel : supportedKernels()) {
                for (int threads : {1, 4}) {
                    std::vector<std::u16string> got;
                    model.generate(
                        prompt, style, [&](const std::u16string &t) { got.push_back(t); }, previous,
                        runWith(kernel, threads));
                    EXPECT_EQ(got, expected) << kernelName(kernel) << " threads " << threads;
                }
            }
        }
    }
    EXPECT_GT(nonEmpty, 0) << "every reply ended at once, so nothing was compared";
}

TEST(TamsoFastSession, StopsInsidePromptProcessing)
{
    const TamsoModelSpec s = spec(16, 2, 32, 2, 256, 0);
    const TamsoWeights model = test::tamsoModel(s, test::randomWeights(s, 3, 1.0f));
    std::stop_source stop;
    stop.request_stop();
    const std::vector<int> prompt(200, 50);
    for (TamsoKernel kernel : supportedKernels())
        EXPECT_TRUE(makeFastSession(model, kernel, 2)->feed(prompt, stop.get_token()).empty());
    EXPECT_TRUE(makeReferenceSession(model)->feed(prompt, stop.get_token()).empty());
}

} // namespace
} // namespace corvel::tamso
