/*
 * Turns a spec into the bytes of a weights file and, by decoding those bytes, into a model. The
 * spec gives both the JSON header and, through layout(), the length of the weight array, so one
 * spec must serve for both. Merges can be learned from a text; their number sets the vocabulary
 * that layout() uses, so they belong in the spec before weights are sized.
 */
#include "tests/support/tamso_weights_writer.h"

#include <bit>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>

namespace corvel::test {

tamso::TamsoLayout TamsoModelSpec::layout() const
{
    return {width, hidden, layers, context, vocab()};
}

nlohmann::ordered_json tamsoHeader(const TamsoModelSpec &spec)
{
    nlohmann::ordered_json h;
    h["format"] = 1;
    h["id"] = "text-base-001";
    h["width"] = spec.width;
    h["heads"] = spec.heads;
    h["hidden"] = spec.hidden;
    h["layers"] = spec.layers;
    h["context"] = spec.context;
    // An unset limit leaves the key out altogether instead of writing null.
    if (spec.outputLimit)
        h["outputLimit"] = *spec.outputLimit;
    h["vocab"] = spec.vocab();
    h["trainedSteps"] = spec.trainedSteps;
    auto merges = nlohmann::ordered_json::array();
    for (const auto &[a, b] : spec.merges)
        merges.push_back({a, b});
    h["merges"] = std::move(merges);
    if (spec.dialogue) {
        h["directPrompt"] = true;
        h["dialoguePrompt"] = true;
    }
    return h;
}

std::vector<float> zeroWeights(const TamsoModelSpec &spec)
{
    return std::vector<float>(std::size_t(spec.layout().weightCount()), 0.0f);
}

std::vector<float> randomWeights(const TamsoModelSpec &spec, std::uint64_t seed, float scale)
{
    // The standard fixes this engine's sequence but not the results of the library's
    // distributions, so the mapping to a range is done by hand.
    std::mt19937_64 rng(seed);
    std::vector<float> w(std::size_t(spec.layout().weightCount()));
    for (float &v : w) {
        // 24 random bits mapped onto [-1, 1): the same values on every platform.
        const double unit = double(rng() >> 40) / double(1 << 23) - 1.0;
        v = float(unit * scale);
    }
    return w;
}

std::vector<std::uint8_t> tamsoFile(std::string_view headerText, std::span<const float> weights)
{
    std::vector<std::uint8_t> out;
    out.reserve(12 + headerText.size() + 4 * weights.size());
    // Low byte first, whatever the machine's own order: 300 becomes 2C 01 00 00.
    const auto putU32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(v >> (8 * i)));
    };
    for (char c : std::string_view("COTAMSO1"))
        out.push_back(std::uint8_t(c));
    putU32(std::uint32_t(headerText.size()));
    for (char c : headerText)
        out.push_back(std::uint8_t(c));
    for (float w : weights)
        putU32(std::bit_cast<std::uint32_t>(w));
    return out;
}

std::vector<std::uint8_t> tamsoFile(const TamsoModelSpec &spec, std::span<const float> weights)
{
    return tamsoFile(tamsoHeader(spec).dump(), weights);
}

TamsoWeights tamsoModel(const TamsoModelSpec &spec, std::span<const float> weights)
{
    return TamsoWeights::decode(tamsoFile(spec, weights));
}

// Counts pairs, picks one and replaces it in list, over and over. "abab" gives the pair (a, b) as
// id 263 and leaves 263 263, whose only pair does not repeat, so the seeded fill supplies the
// rest.
std::vector<std::pair<int, int>> learnMerges(std::string_view utf8Corpus, int count,
                                             std::uint64_t seed)
{
    std::vector<std::pair<int, int>> merges;
    // The length of each id in starting tokens: 1 for the 263 ids that exist before any merge, the
    // sum of both halves for a merged one.
    std::vector<std::size_t> lengths(263, 1);
    std::set<std::pair<int, int>> used;
    std::vector<int> list;
    for (char c : utf8Corpus)
        list.push_back(tamso::byteToken(static_cast<unsigned char>(c)));

    while (int(merges.size()) < count) {
        std::unordered_map<std::uint64_t, int> counts;
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            ++counts[tamso::mergeKey(list[i], list[i + 1])];
        std::uint64_t best = 0;
        // Starting at 1 means that a pair must occur at least twice to be chosen.
        int bestCount = 1;
        for (const auto &[key, n] : counts) {
            const int a = int(key >> 32), b = int(key & 0xFFFFFFFF);
            // The smaller key wins a tie, because the map's iteration order is unspecified and
            // must not affect the result. Pairs that would join to more than 512 are left out.
            if ((n > bestCount || (n == bestCount && bestCount > 1 && key < best)) &&
                lengths[a] + lengths[b] <= 512) {
                best = key;
                bestCount = n;
            }
        }
        if (bestCount < 2)
            break;
        const int a = int(best >> 32), b = int(best & 0xFFFFFFFF);
        const int id = 263 + int(merges.size());
        merges.emplace_back(a, b);
        used.emplace(a, b);
        lengths.push_back(lengths[a] + lengths[b]);
        std::vector<int> next;
        next.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Matches go left to right without overlap: for the pair (a, a), a run of three
            // becomes the new id followed by a.
            if (i + 1 < list.size() && list[i] == a && list[i + 1] == b) {
                next.push_back(id);
                ++i;
            } else {
                next.push_back(list[i]);
            }
        }
        list.swap(next);
    }

    std::mt19937_64 rng(seed);
    while (int(merges.size()) < count) {
        const int defined = 263 + int(merges.size());
        const int a = 7 + int(rng() % std::uint64_t(defined - 7));
        const int b = 7 + int(rng() % std::uint64_t(defined - 7));
        // used also holds the learned pairs, so the fill cannot repeat one; a refused draw has
        // moved rng on, and the next try gets new numbers.
        if (lengths[a] + lengths[b] > 512 || !used.emplace(a, b).second)
            continue;
        merges.emplace_back(a, b);
        lengths.push_back(lengths[a] + lengths[b]);
    }
    return merges;
}

} // namespace corvel::test
