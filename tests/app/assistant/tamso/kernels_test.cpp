#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/score_rules.h"
#include "app/assistant/tamso/tamso_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace corvel::tamso {
namespace {

const Kernels &kernelsOf(TamsoKernel k)
{
    return k == TamsoKernel::avx512 ? avx512Kernels()
           : k == TamsoKernel::avx2 ? avx2Kernels()
                                    : scalarKernels();
}

// Terms of a sum in which large values cancel exactly between small ones, so that the same
// double sum taken in another order gives another float32 result. Factors are powers of two,
// so every product of a factor and term / factor is the term itself.
struct Terms
{
    std::mt19937_64 rng{42};
    float pending = 0.0f;

    float mantissa() { return 1.0f + float(rng() % 1024) / 1024.0f; }
    float sign() { return (rng() & 1) ? 1.0f : -1.0f; }
    float factor(bool positive)
    {
        return std::ldexp(1.0f, int(rng() % 7) - 3) * (positive ? 1.0f : sign());
    }
    void restart() { pending = 0.0f; }
    float next()
    {
        if (rng() % 3 != 0)
            return std::ldexp(mantissa(), -int(rng() % 10)) * sign();
        if (pending != 0.0f) {
            const float t = -pending;
            pending = 0.0f;
            return t;
        }
        pending = std::ldexp(mantissa(), 30 + int(rng() % 10)) * sign();
        return pending;
    }
};

std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

// A float32 sum of products in both orders; counts how often the order is visible.
struct OrderedSum
{
    int visible = 0;
    template <typename Term>
    float operator()(int n, Term term, double scale = 1.0, double divisor = 1.0)
    {
        double s = 0.0, reversed = 0.0;
        for (int i = 0; i < n; ++i)
            s += term(i);
        for (int i = n - 1; i >= 0; --i)
            reversed += term(i);
        visible += bits(float(scale * s / divisor)) != bits(float(scale * reversed / divisor));
        return float(scale * s / divisor);
    }
};

TEST(TamsoKernels, EveryOutputIsOneAscendingDoubleSum)
{
    Terms terms;
    auto &rng = terms.rng;
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(int(kernel));
        OrderedSum linearSum, scoreSum, valueSum;
        for (int trial = 0; trial < 60; ++trial) {
            // Matrix times vectors; the first token's products are the cancelling terms.
            const int rows = 1 + int(rng() % 70), cols = 1 + int(rng() % 40);
            const int tokens = 1 + int(rng() % 5);
            std::vector<double> x(std::size_t(tokens) * cols);
            for (double &v : x)
                v = terms.factor(false);
            std::vector<float> w(std::size_t(rows) * cols);
            for (int r = 0; r < rows; ++r) {
                terms.restart();
                for (int j = 0; j < cols; ++j)
                    w[std::size_t(r) * cols + j] = terms.next() / float(x[std::size_t(j)]);
            }
            PackedMatrix m{0, rows, cols, (rows + packRows - 1) / packRows};
            std::vector<float> packed(std::size_t(m.groups) * packRows * cols, 0.0f);
            packMatrix(packed.data(), m, w.data());
            std::vector<float> out(std::size_t(tokens) * rows, -1.0f);
            k.linear({packed.data(), cols, rows, x.data(), tokens, out.data(), rows}, 0, m.groups);
            for (int t = 0; t < tokens; ++t) {
                for (int r = 0; r < rows; ++r) {
                    const float expected = linearSum(cols, [&](int j) {
                        return x[std::size_t(t) * cols + j] * double(w[std::size_t(r) * cols + j]);
                    });
                    ASSERT_EQ(bits(out[std::size_t(t) * rows + r]), bits(expected))
                        << "trial " << trial << " token " << t << " row " << r;
                }
            }

            // Attention over count positions of a head of d columns.
            const int d = 1 + int(rng() % 20), count = 1 + int(rng() % 50);
            const int context = count + int(rng() % 7), width = d + int(rng() % 5);
            std::vector<float> q(static_cast<std::size_t>(d)), keysT(std::size_t(d) * context);
            for (float &v : q)
                v = terms.factor(false);
            for (int j = 0; j < count; ++j) {
                terms.restart();
                for (int c = 0; c < d; ++c)
                    keysT[std::size_t(c) * context + j] = terms.next() / q[std::size_t(c)];
            }
            const double scale = 1.0 / std::sqrt(double(d));
            std::vector<float> scores(static_cast<std::size_t>(count));
            k.scores(q.data(), keysT.data(), context, d, count, scale, scores.data());
            for (int j = 0; j < count; ++j) {
                const float expected = scoreSum(
                    d,
                    [&](int c) {
                        return double(q[std::size_t(c)]) *
                               double(keysT[std::size_t(c) * context + j]);
                    },
                    scale);
                ASSERT_EQ(bits(scores[std::size_t(j)]), bits(expected)) << "score " << j;
            }

            std::vector<float> e(static_cast<std::size_t>(count)),
                values(std::size_t(count) * width);
            for (float &v : e)
                v = terms.factor(true);
            for (int c = 0; c < d; ++c) {
                terms.restart();
                for (int j = 0; j < count; ++j)
                    values[std::size_t(j) * width + c] = terms.next() / e[std::size_t(j)];
            }
            const double z = 3.25;
            std::vector<float> weighted(static_cast<std::size_t>(d));
            k.values(e.data(), count, values.data(), width, d, z, weighted.data());
            for (int c = 0; c < d; ++c) {
                const float expected = valueSum(
                    count,
                    [&](int j) {
                        return double(e[std::size_t(j)]) *
                               double(values[std::size_t(j) * width + c]);
                    },
                    1.0, z);
                ASSERT_EQ(bits(weighted[std::size_t(c)]), bits(expected)) << "column " << c;
            }
        }
        EXPECT_GT(linearSum.visible, 0) << "the inputs never made the order of terms visible";
        EXPECT_GT(scoreSum.visible, 0) << "the inputs never made the order of terms visible";
        EXPECT_GT(valueSum.visible, 0) << "the inputs never made the order of terms visible";
    }
}

// Valid weights (at most 1000 in magnitude, W at most 256) keep every value far below the
// float32 range, so these rules are checked on the values themselves.
TEST(TamsoScoreRules, NaNAndNegativeZeroSurvive)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> withNaN{{nan, 1.0f}, {1.0f, nan}, {-2.0f, 3.0f, nan}};
    for (const auto &scores : withNaN)
        EXPECT_TRUE(std::isnan(maxScore(scores.data(), int(scores.size()))));
    const std::vector<float> plain{-5.0f, 2.5f, -0.0f, 2.0f};
    EXPECT_EQ(maxScore(plain.data(), 4), 2.5f);
    EXPECT_EQ(maxScore(plain.data(), 1), -5.0f);

    EXPECT_TRUE(std::isnan(relu(nan)));
    EXPECT_EQ(bits(relu(-0.0f)), bits(0.0f));
    EXPECT_EQ(bits(relu(-3.0f)), bits(0.0f));
    EXPECT_EQ(relu(1.5f), 1.5f);
}

} // namespace
} // namespace corvel::tamso
