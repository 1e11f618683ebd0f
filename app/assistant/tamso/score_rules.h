#pragma once

// The two element rules of the model that a vector instruction would get wrong: the
// maximum of the attention scores is NaN as soon as one score is NaN (a vector max returns
// one of its operands instead), and ReLU keeps NaN and turns -0 into 0 (max(v, 0) does
// neither reliably). Both sessions use these scalar forms (the fast kernels have a vector
// maximum of their own that keeps the NaN rule).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvel::tamso {

inline float maxScore(const float *score, int count)
{
    float m = -std::numeric_limits<float>::infinity();
    bool nan = false;
    for (int j = 0; j < count; ++j) {
        if (std::isnan(score[j]))
            nan = true;
        else if (score[j] > m)
            m = score[j];
    }
    return nan ? std::numeric_limits<float>::quiet_NaN() : m;
}

// Without a branch: the signs of a product's rows are random, so a branch would be
// mispredicted for every other row, and the loop over a block's rows vectorises.
inline float relu(float v)
{
    const std::uint32_t keep = 0u - std::uint32_t(!(v <= 0.0f));
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) & keep);
}

} // namespace corvel::tamso
