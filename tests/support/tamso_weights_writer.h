#pragma once

// Test-only producer of Tamso weights files. The program itself only reads the format; tests
// and benchmarks build their models here, from dimensions, merges and flags, with weights
// that are zero, seeded random, or scripted by writing into the array at layout offsets.

#include "app/assistant/tamso/tamso_layout.h"
#include "app/assistant/tamso/tamso_weights.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace corvel::test {

struct TamsoModelSpec
{
    int width = 8;
    int heads = 1;
    int hidden = 8;
    int layers = 1;
    int context = 24;
    std::optional<int> outputLimit;
    std::int64_t trainedSteps = 1;
    std::vector<std::pair<int, int>> merges; // the vocabulary is 263 + merges.size()
    bool dialogue = false;

    int vocab() const { return 263 + static_cast<int>(merges.size()); }
    tamso::TamsoLayout layout() const;
};

// The header object, keys in the order the format lists them.
nlohmann::ordered_json tamsoHeader(const TamsoModelSpec &spec);

std::vector<float> zeroWeights(const TamsoModelSpec &spec);
// Uniform in [-scale, scale], the same for the same seed.
std::vector<float> randomWeights(const TamsoModelSpec &spec, std::uint64_t seed, float scale);

// A whole file: magic, header length, header text, weights. The header text is taken as it
// is, so tests can write any JSON (or none).
std::vector<std::uint8_t> tamsoFile(std::string_view headerText, std::span<const float> weights);
std::vector<std::uint8_t> tamsoFile(const TamsoModelSpec &spec, std::span<const float> weights);

// The decoded model of a spec and its weights.
TamsoWeights tamsoModel(const TamsoModelSpec &spec, std::span<const float> weights);

// count merges: the most frequent adjacent pairs of the corpus, learned the way a trainer
// would, then arbitrary valid merges once no pair repeats.
std::vector<std::pair<int, int>> learnMerges(std::string_view utf8Corpus, int count,
                                             std::uint64_t seed = 1);

} // namespace corvel::test
