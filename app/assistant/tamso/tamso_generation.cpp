/*
 * Turns a prompt into reply text by greedy decoding. planReply builds the token input and the
 * budget so that together they fit the context; generate feeds the input to a session, picks the
 * best-scoring token and feeds it back for the next logits. The loop ends when token 2 wins, the
 * budget is spent or a stop leaves the logits empty. The bytes of the chosen tokens gather in one
 * buffer that is decoded whole after each step, since a character may span tokens.
 */
#include "app/assistant/tamso/reply_plan.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"

#include <algorithm>

namespace corvel {

namespace {

constexpr std::size_t promptLimit = 6000;
// A token chosen at least penaltyCount times among the last penaltyWindow choices has penalty
// subtracted from its logit.
constexpr std::size_t penaltyWindow = 12;
constexpr int penaltyCount = 3;
constexpr double penalty = 0.65;

bool isCyrillic(char16_t c)
{
    // Ё and ё lie outside the contiguous range from А to я, so they need tests of their own.
    return (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё';
}

std::u16string_view styleName(ReplyStyle style)
{
    switch (style) {
    case ReplyStyle::friendly:
        return u"friendly";
    case ReplyStyle::concise:
        return u"concise";
    case ReplyStyle::informal:
        return u"informal";
    case ReplyStyle::neutral:
        break;
    }
    return u"neutral";
}

std::u16string_view stylePrefix(ReplyStyle style, bool cyrillic)
{
    switch (style) {
    case ReplyStyle::friendly:
        return cyrillic ? u"Объясни: " : u"Explain: ";
    case ReplyStyle::concise:
        return cyrillic ? u"Коротко: " : u"Briefly: ";
    case ReplyStyle::neutral:
    case ReplyStyle::informal:
        break;
    }
    return u"";
}

} // namespace

tamso::ReplyPlan tamso::planReply(const TamsoWeights &model, std::u16string_view prompt,
                                  ReplyStyle style, const std::optional<TamsoExchange> &previous)
{
    // One Cyrillic letter anywhere in the prompt selects the Russian prefix. The prefix goes in
    // before the cut, so it counts towards promptLimit.
    const bool cyrillic = std::any_of(prompt.begin(), prompt.end(), isCyrillic);
    std::u16string text(stylePrefix(style, cyrillic));
    text += prompt;

    const std::vector<int> styleTokens = model.encode(styleName(style));
    // The cut counts UTF-16 units and may split a surrogate pair; the encoder then writes the
    // lone half as U+FFFD.
    const bool fits = text.size() <= promptLimit;
    if (!fits)
        text.resize(promptLimit);
    std::vector<int> promptTokens = model.encode(text);

    const TamsoInfo &info = model.info();
    // The 4 covers the fixed tokens 1, 6, 4 and 5. With context 256, 2 style tokens and
    // outputLimit 80, rest is 250: a 200-token prompt gets limit 50 and keep 200, while a
    // 300-token prompt gets limit 1 and keep 249. Input plus limit thus never exceeds the context.
    const int rest = info.context - int(styleTokens.size()) - 4;
    const int limit = std::min(info.outputLimit, std::max(rest - int(promptTokens.size()), 1));
    const int keep = rest - limit;

    // The earlier exchange is used whole or not at all; a prompt that was cut goes without it.
    if (model.dialogue() && fits && previous &&
        previous->user.size() + previous->reply.size() <= promptLimit) {
        std::u16string dialogue = u"Пользователь: ";
        dialogue += previous->user;
        dialogue += u"\nПомощник: ";
        dialogue += previous->reply;
        dialogue += u"\nПользователь: ";
        dialogue += text;
        std::vector<int> tokens = model.encode(dialogue);
        // The budget stays the one of the plain prompt.
        if (int(tokens.size()) <= keep)
            promptTokens = std::move(tokens);
    }

    ReplyPlan plan;
    plan.limit = limit;
    plan.input = {1, 6};
    plan.input.insert(plan.input.end(), styleTokens.begin(), styleTokens.end());
    plan.input.push_back(4);
    // When the prompt is too long its last tokens are kept and the beginning is dropped.
    const int kept = std::min(keep, int(promptTokens.size()));
    plan.input.insert(plan.input.end(), promptTokens.end() - kept, promptTokens.end());
    plan.input.push_back(5);
    return plan;
}

void TamsoWeights::generate(std::u16string_view prompt, ReplyStyle style, const TamsoEmit &emit,
                            const std::optional<TamsoExchange> &previous,
                            const TamsoRunOptions &options) const
{
    if (options.stop.stop_requested())
        return;
    const tamso::ReplyPlan plan = tamso::planReply(*this, prompt, style, previous);
    const std::vector<int> &input = plan.input;
    const int limit = plan.limit;
    std::unique_ptr<tamso::TamsoSession> session =
        options.kernel == TamsoKernel::reference
            ? tamso::makeReferenceSession(*this)
            : tamso::makeFastSession(*this, options.kernel, options.threads);

    std::span<const float> logits = session->feed(input, options.stop);
    if (logits.empty())
        return;

    const int vocab = m_info.vocab;
    std::vector<int> chosen;
    // Counts per token id, raised for the window before scoring and lowered again after it, so the
    // table is all zero between steps without being cleared.
    std::vector<int> recent(std::size_t(vocab), 0);
    std::string bytes;
    std::u16string shown;
    while (int(chosen.size()) < limit) {
        const std::size_t from = chosen.size() > penaltyWindow ? chosen.size() - penaltyWindow : 0;
        for (std::size_t i = from; i < chosen.size(); ++i)
            ++recent[std::size_t(chosen[i])];
        // Token 2 is the starting candidate and is never penalised; the other ids below 7 cannot
        // be chosen. The strict comparison settles ties in favour of token 2, then of the lower
        // id. A repeated token with logit 5.0 scores 4.35 and loses to a fresh one at 4.5.
        int candidate = 2;
        double best = double(logits[2]);
        for (int k = 7; k < vocab; ++k) {
            const double score = double(logits[std::size_t(k)]) -
                                 (recent[std::size_t(k)] >= penaltyCount ? penalty : 0.0);
            if (score > best) {
                best = score;
                candidate = k;
            }
        }
        for (std::size_t i = from; i < chosen.size(); ++i)
            --recent[std::size_t(chosen[i])];
        if (candidate == 2)
            return;

        chosen.push_back(candidate);
        bytes += m_tokenBytes[std::size_t(candidate)];
        std::u16string now = tamso::replyTextOfBytes(bytes);
        // A token that only adds the first bytes of a character leaves the text unchanged, and
        // then nothing is emitted.
        if (now != shown) {
            shown = std::move(now);
            emit(shown);
        }
        // The last token the budget allows is not fed back, as no choice would use its logits.
        if (int(chosen.size()) < limit) {
            const int id = candidate;
            logits = session->feed(std::span<const int>(&id, 1), options.stop);
            if (logits.empty())
                return;
        }
    }
}

} // namespace corvel
