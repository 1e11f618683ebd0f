#pragma once

// What the model is fed for one reply and how many tokens it may answer with: the style
// prefix and tokens, the prompt cut to its character limit, the token budget and, on models
// trained on dialogues, the previous exchange in front of the prompt when it fits.

#include "app/assistant/tamso/tamso_generation.h"
#include "base/reply_style.h"

#include <optional>
#include <string_view>
#include <vector>

namespace corvel {
class TamsoWeights;
}

namespace corvel::tamso {

struct ReplyPlan
{
    std::vector<int> input; // [1, 6], style tokens, [4], the kept prompt tokens, [5]
    int limit = 0;          // most tokens the reply may choose
};

ReplyPlan planReply(const TamsoWeights &model, std::u16string_view prompt, ReplyStyle style,
                    const std::optional<TamsoExchange> &previous);

} // namespace corvel::tamso
