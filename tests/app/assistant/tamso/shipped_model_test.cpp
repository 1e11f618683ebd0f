#include "app/assistant/tamso/reply_plan.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/utf8_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The model shipped with the application, checked against the replies that the training
// tool's own forward pass computed on the same file (tools/train_tamso/check.py writes them).
// A mismatch means the engine and the tool disagree on the numerics, the tokenizer or the
// input layout, or the file was retrained without refreshing the replies.

namespace corvel {
namespace {

namespace fs = std::filesystem;

fs::path sourceRoot()
{
    return fs::path(CORVEL_SOURCE_DIR);
}

fs::path shippedModelPath()
{
    return sourceRoot() / "assets" / "models" / "Tamso.corvel";
}

nlohmann::ordered_json referenceReplies()
{
    const fs::path path = sourceRoot() / "tests" / "app" / "assistant" / "tamso" / "data" /
                          "shipped_model_replies.json";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return nlohmann::ordered_json::parse(in);
}

const TamsoWeights &shippedModel()
{
    static const TamsoWeights model = TamsoWeights::fromFile(shippedModelPath());
    return model;
}

std::u16string u16(const std::string &utf8)
{
    return tamso::utf16FromUtf8Lossy(utf8);
}

ReplyStyle styleNamed(const std::string &name)
{
    if (name == "friendly")
        return ReplyStyle::friendly;
    if (name == "concise")
        return ReplyStyle::concise;
    if (name == "informal")
        return ReplyStyle::informal;
    return ReplyStyle::neutral;
}

std::optional<TamsoExchange> previousOf(const nlohmann::ordered_json &c)
{
    if (!c.contains("previous"))
        return std::nullopt;
    return TamsoExchange{u16(c["previous"][0].get<std::string>()),
                         u16(c["previous"][1].get<std::string>())};
}

std::vector<std::u16string> run(const TamsoWeights &model, std::u16string_view prompt,
                                ReplyStyle style, const std::optional<TamsoExchange> &previous,
                                TamsoKernel kernel)
{
    std::vector<std::u16string> emitted;
    TamsoRunOptions options;
    options.kernel = kernel;
    model.generate(
        prompt, style, [&](const std::u16string &text) { emitted.push_back(text); }, previous,
        options);
    return emitted;
}

TEST(ShippedModel, LoadsAsADialogueModelWithinTheFormatLimits)
{
    const TamsoWeights &model = shippedModel();
    const TamsoInfo &info = model.info();
    EXPECT_TRUE(model.dialogue());
    EXPECT_GT(info.vocab, 263) << "the shipped model should have learned merges";
    EXPECT_EQ(model.tokenBytes().size(), std::size_t(info.vocab));
    EXPECT_GE(info.outputLimit, 1);
    EXPECT_LE(info.outputLimit, info.context / 2);
    EXPECT_LE(fs::file_size(shippedModelPath()), std::uintmax_t(TamsoWeights::maxFileSize));
    // The whole file decodes the same from memory as from disk.
    std::ifstream in(shippedModelPath(), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    const TamsoWeights again = TamsoWeights::decode(bytes);
    EXPECT_EQ(again.weights(), model.weights());
}

TEST(ShippedModel, GreetingsGetANonEmptyReplyInEveryStyle)
{
    const TamsoWeights &model = shippedModel();
    const std::u16string prompts[] = {u"Привет", u"Hello"};
    const ReplyStyle styles[] = {ReplyStyle::neutral, ReplyStyle::friendly, ReplyStyle::concise,
                                 ReplyStyle::informal};
    for (const auto &prompt : prompts) {
        for (ReplyStyle style : styles) {
            SCOPED_TRACE(tamso::utf8FromUtf16(prompt) + " / style " + std::to_string(int(style)));
            const auto emitted = run(model, prompt, style, std::nullopt, TamsoKernel::automatic);
            ASSERT_FALSE(emitted.empty());
            const tamso::ReplyPlan plan = tamso::planReply(model, prompt, style, std::nullopt);
            // Each emission follows at least one chosen token, and no more than the limit
            // are chosen.
            EXPECT_LE(emitted.size(), std::size_t(plan.limit));
            EXPECT_LE(plan.input.size() + std::size_t(plan.limit),
                      std::size_t(model.info().context));
            for (std::size_t i = 1; i < emitted.size(); ++i)
                EXPECT_NE(emitted[i], emitted[i - 1]) << "an emission repeated the last text";
            const std::u16string &reply = emitted.back();
            EXPECT_EQ(reply.find(u'\uFFFD'), std::u16string::npos) << "malformed bytes in reply";
            // The reply is text of the model's own vocabulary: it encodes into ids the file
            // defines, which decode back to exactly the reply.
            const auto ids = model.encode(reply);
            ASSERT_FALSE(ids.empty());
            for (int id : ids) {
                EXPECT_GE(id, 7);
                EXPECT_LT(id, model.info().vocab);
            }
            EXPECT_EQ(model.replyText(ids), reply);
        }
    }
}

TEST(ShippedModel, EngineMatchesTheTrainingToolsForwardPass)
{
    const TamsoWeights &model = shippedModel();
    const auto reference = referenceReplies();
    ASSERT_FALSE(reference["cases"].empty());
    for (const auto &c : reference["cases"]) {
        const std::u16string prompt = u16(c["prompt"].get<std::string>());
        const ReplyStyle style = styleNamed(c["style"].get<std::string>());
        const auto previous = previousOf(c);
        SCOPED_TRACE(c["prompt"].get<std::string>() + " / " + c["style"].get<std::string>() +
                     (previous ? " (dialogue)" : ""));

        // The same input ids and reply budget as the tool trained on.
        const tamso::ReplyPlan plan = tamso::planReply(model, prompt, style, previous);
        EXPECT_EQ(plan.input, c["input"].get<std::vector<int>>());
        EXPECT_EQ(plan.limit, c["limit"].get<int>());

        // The same greedy ids, seen as their bytes: the concatenated bytes of the tool's ids
        // decode to exactly the engine's last emission, after as many emissions.
        const auto ids = c["ids"].get<std::vector<int>>();
        const std::u16string expected = model.replyText(ids);
        EXPECT_EQ(expected, u16(c["text"].get<std::string>()));
        for (TamsoKernel kernel : {TamsoKernel::reference, TamsoKernel::automatic}) {
            const auto emitted = run(model, prompt, style, previous, kernel);
            EXPECT_EQ(emitted.empty() ? std::u16string() : emitted.back(), expected)
                << "kernel " << int(kernel);
            EXPECT_EQ(emitted.size(), c["emissions"].get<std::size_t>())
                << "kernel " << int(kernel);
        }
    }
}

} // namespace
} // namespace corvel
