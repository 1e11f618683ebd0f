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

// Pairs of factors whose products are large terms that cancel exactly between small ones, so
// that a double sum taken in another order gives another float32 result.
struct Cancelling
{
    std::mt19937_64 rng{42};

    float mantissa() { return 1.0f + float(rng() % 1024) / 1024.0f; }

    // a[j] * b[j] for j < n, a being powers of two so every product is exact.
    void fill(float *a, std::size_t aStride, float *b, std::size_t bStride, int n, bool positiveA)
    {
        float pending = 0.0f;
        for (int j = 0; j < n; ++j) {
            const float scale = std::ldexp(1.0f, int(rng() % 7) - 3);
            const float sa = positiveA || (rng() & 1) ? scale : -scale;
            float product;
            const int kind = int(rng() % 3);
            if (kind == 0 && pending != 0.0f) {
                product = -pending;
                pending = 0.0f;
            } else if (kind == 0) {
                product = std::ldexp(mantissa(), 30 + int(rng() % 10));
                pending = product;
            } else {
                product = std::ldexp(mantissa(), -int(rng() % 10)) * ((rng() & 1) ? 1.0f : -1.0f);
            }
            a[std::size_t(j) * aStride] = sa;
            b[std::size_t(j) * bStride] = product / sa;
        }
    }
};

std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

TEST(TamsoKernels, EveryOutputIsOneAscendingDoubleSum)
{
    Cancelling gen;
    auto &rng = gen.rng;
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(int(kernel));
        int orderMatters = 0;
        for (int trial = 0; trial < 60; ++trial) {
            const int rows = 1 + int(rng() % 70), cols = 1 + int(rng() % 40);
            const int tokens = 1 + int(rng() % 5);
            std::vector<float> w(std::size_t(rows) * cols);
            std::vector<float> xf(std::size_t(tokens) * cols);
            for (int t = 0; t < tokens; ++t) {
                // One token's inputs are shared by all rows, so they are the powers of two.
                std::vector<float> unused(static_cast<std::size_t>(cols));
                gen.fill(xf.data() + std::size_t(t) * cols, 1, unused.data(), 1, cols, false);
            }
            for (int r = 0; r < rows; ++r) {
                std::vector<float> a(static_cast<std::size_t>(cols));
                gen.fill(a.data(), 1, w.data() + std::size_t(r) * cols, 1, cols, false);
                // Rescale the row to the token's inputs: products stay exact powers-of-two
                // multiples of the cancelling terms.
                for (int j = 0; j < cols; ++j)
                    w[std::size_t(r) * cols + j] *= a[std::size_t(j)] / xf[std::size_t(j)];
            }
            std::vector<double> x(xf.begin(), xf.end());
            PackedMatrix m{0, rows, cols, (rows + packRows - 1) / packRows};
            std::vector<float> packed(std::size_t(m.groups) * packRows * cols, 0.0f);
            packMatrix(packed.data(), m, w.data());
            std::vector<float> out(std::size_t(tokens) * rows, -1.0f);
            k.linear({packed.data(), cols, rows, x.data(), tokens, out.data(), rows}, 0, m.groups);
            for (int t = 0; t < tokens; ++t) {
                for (int r = 0; r < rows; ++r) {
                    double s = 0.0, reversed = 0.0;
                    for (int j = 0; j < cols; ++j)
                        s += x[std::size_t(t) * cols + j] * double(w[std::size_t(r) * cols + j]);
                    for (int j = cols - 1; j >= 0; --j)
                        reversed +=
                            x[std::size_t(t) * cols + j] * double(w[std::size_t(r) * cols + j]);
                    orderMatters += bits(float(s)) != bits(float(reversed));
                    ASSERT_EQ(bits(out[std::size_t(t) * rows + r]), bits(float(s)))
                        << "trial " << trial << " token " << t << " row " << r;
                }
            }

            // Attention over count positions of a head of d columns.
            const int d = 1 + int(rng() % 20), count = 1 + int(rng() % 50);
            const int context = count + int(rng() % 7), width = d + int(rng() % 5);
            std::vector<float> q(static_cast<std::size_t>(d)), keysT(std::size_t(d) * context);
            std::vector<float> e(static_cast<std::size_t>(count)),
                values(std::size_t(count) * width);
            gen.fill(q.data(), 1, keysT.data() + (rng() % std::size_t(count)), std::size_t(context),
                     d, false);
            for (float &v : keysT)
                if (v == 0.0f)
                    v = gen.mantissa();
            for (int c = 0; c < d; ++c)
                gen.fill(e.data(), 1, values.data() + c, std::size_t(width), count, true);
            const double scale = 1.0 / std::sqrt(double(d));
            std::vector<float> scores(static_cast<std::size_t>(count));
            k.scores(q.data(), keysT.data(), context, d, count, scale, scores.data());
            for (int j = 0; j < count; ++j) {
                double s = 0.0;
                for (int c = 0; c < d; ++c)
                    s += double(q[std::size_t(c)]) * double(keysT[std::size_t(c) * context + j]);
                ASSERT_EQ(bits(scores[std::size_t(j)]), bits(float(scale * s))) << "score " << j;
            }
            const double z = 3.25;
            std::vector<float> out2(static_cast<std::size_t>(d));
            k.values(e.data(), count, values.data(), width, d, z, out2.data());
            for (int c = 0; c < d; ++c) {
                double s = 0.0;
                for (int j = 0; j < count; ++j)
                    s += double(e[std::size_t(j)]) * double(values[std::size_t(j) * width + c]);
                ASSERT_EQ(bits(out2[std::size_t(c)]), bits(float(s / z))) << "column " << c;
            }
        }
        EXPECT_GT(orderMatters, 0) << "the inputs never made the order of terms visible";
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
