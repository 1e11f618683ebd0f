#pragma once

// Where each tensor of a Tamso model sits in its flat weight array. Offsets and counts are
// 64-bit: the dimension checks bound them, but arithmetic on unchecked header values must
// not wrap before it is checked.

#include <cstdint>

namespace corvel::tamso {

struct TamsoLayout
{
    std::int64_t width = 0;   // W
    std::int64_t hidden = 0;  // F
    std::int64_t layers = 0;  // L
    std::int64_t context = 0; // C
    std::int64_t vocab = 0;   // V

    std::int64_t layerSize() const { return 2 * width + 4 * width * width + 2 * width * hidden; }
    std::int64_t weightCount() const
    {
        return width * (context + vocab + 1) + layers * layerSize();
    }

    std::int64_t tokenEmbedding() const { return 0; }
    std::int64_t positionEmbedding() const { return vocab * width; }
    std::int64_t layer(std::int64_t l) const { return width * (vocab + context) + l * layerSize(); }
    std::int64_t attentionNorm(std::int64_t l) const { return layer(l); }
    std::int64_t queryKeyValue(std::int64_t l) const { return layer(l) + width; }
    std::int64_t attentionOutput(std::int64_t l) const
    {
        return layer(l) + width + 3 * width * width;
    }
    std::int64_t feedForwardNorm(std::int64_t l) const
    {
        return layer(l) + width + 4 * width * width;
    }
    std::int64_t feedForwardInput(std::int64_t l) const
    {
        return layer(l) + 2 * width + 4 * width * width;
    }
    std::int64_t feedForwardOutput(std::int64_t l) const
    {
        return feedForwardInput(l) + width * hidden;
    }
    std::int64_t finalNorm() const { return layer(layers); }
};

} // namespace corvel::tamso
