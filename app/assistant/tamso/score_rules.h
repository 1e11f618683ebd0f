#pragma once

// The two element rules of the model that a vector instruction would get wrong: the
// maximum of the attention scores is NaN as soon as one score is NaN (a vector max returns
// one of its operands instead), and ReLU keeps NaN and turns -0 into 0 (max(v, 0) does
// neither reliably). Both sessions use these scalar forms.

#include <cmath>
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

inline float relu(float v)
{
    return v <= 0.0f ? 0.0f : v;
}

} // namespace corvel::tamso
