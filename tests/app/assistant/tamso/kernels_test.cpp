#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/score_rules.h"
#include "app/assistant/tamso/tamso_session.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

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

int roundUp(int n, int to)
{
    return (n + to - 1) / to * to;
}

TEST(TamsoKernels, EveryOutputIsOneAscendingDoubleSum)
{
    Terms terms;
    auto &rng = terms.rng;
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(k.name);
        OrderedSum linearSum, scoreSum, valueSum;
        for (int trial = 0; trial < 80; ++trial) {
            // Matrix times vectors; each token's products are the cancelling terms. Up to 15
            // tokens cover whole and partial tiles of tokens; an odd number of groups, the
            // last one partial, covers the single-group tiles.
            const int rows = 1 + int(rng() % 90), cols = 1 + int(rng() % 40);
            const int tokens = 1 + int(rng() % 15);
            std::vector<double> x(std::size_t(tokens) * cols);
            for (double &v : x)
                v = terms.factor(false);
            // Row r's terms cancel for token r % tokens.
            std::vector<float> w(std::size_t(rows) * cols);
            for (int r = 0; r < rows; ++r) {
                terms.restart();
                const double *xr = x.data() + std::size_t(r % tokens) * cols;
                for (int j = 0; j < cols; ++j)
                    w[std::size_t(r) * cols + j] = terms.next() / float(xr[j]);
            }
            PackedMatrix m{0, rows, cols, (rows + packRows - 1) / packRows};
            std::vector<float> packed(std::size_t(m.groups) * packRows * cols, 0.0f);
            packMatrix(packed.data(), m, w.data());
            // A share of the groups, as one thread of a team computes it: rows outside it
            // must stay untouched.
            const int g0 = trial % 3 == 0 ? int(rng() % std::uint64_t(m.groups)) : 0;
            const int g1 =
                trial % 3 == 0 ? g0 + 1 + int(rng() % std::uint64_t(m.groups - g0)) : m.groups;
            std::vector<float> out(std::size_t(tokens) * rows, -1.0f);
            k.linear({packed.data(), cols, rows, x.data(), tokens, out.data(), rows}, g0, g1);
            for (int t = 0; t < tokens; ++t) {
                for (int r = 0; r < rows; ++r) {
                    const float got = out[std::size_t(t) * rows + r];
                    if (r < g0 * packRows || r >= g1 * packRows) {
                        ASSERT_EQ(got, -1.0f) << "row " << r << " outside the groups was written";
                        continue;
                    }
                    const float expected = linearSum(cols, [&](int j) {
                        return x[std::size_t(t) * cols + j] * double(w[std::size_t(r) * cols + j]);
                    });
                    ASSERT_EQ(bits(got), bits(expected))
                        << "trial " << trial << " token " << t << " row " << r;
                }
            }

            // Attention of tokens consecutive positions over a head of d columns.
            const int d = 1 + int(rng() % 20), count0 = 1 + int(rng() % 50);
            const int n = 1 + int(rng() % 14), count = count0 + n - 1;
            const int stride = roundUp(count + int(rng() % 40), positionPad);
            const int width = d + int(rng() % 5);
            std::vector<double> q(std::size_t(n) * d);
            for (double &v : q)
                v = terms.factor(false);
            // Position j's terms cancel for token j % n.
            std::vector<float> keysT(std::size_t(d) * stride);
            for (int j = 0; j < count; ++j) {
                terms.restart();
                for (int c = 0; c < d; ++c)
                    keysT[std::size_t(c) * stride + j] =
                        terms.next() / float(q[std::size_t(j % n) * d + c]);
            }
            const double scale = 1.0 / std::sqrt(double(d));
            std::vector<float> scores(std::size_t(n) * stride);
            k.scores(q.data(), n, keysT.data(), stride, d, count, scale, scores.data(), stride);
            for (int t = 0; t < n; ++t) {
                for (int j = 0; j < count; ++j) {
                    const float expected = scoreSum(
                        d,
                        [&](int c) {
                            return q[std::size_t(t) * d + c] *
                                   double(keysT[std::size_t(c) * stride + j]);
                        },
                        scale);
                    ASSERT_EQ(bits(scores[std::size_t(t) * stride + j]), bits(expected))
                        << "token " << t << " score " << j;
                }
            }

            // Token t weighs count0 + t positions; column c's terms cancel for token c % n.
            std::vector<double> e(std::size_t(n) * stride, 0.0);
            for (double &v : e)
                v = terms.factor(true);
            std::vector<float> values(std::size_t(count) * width);
            for (int c = 0; c < d; ++c) {
                terms.restart();
                const double *ec = e.data() + std::size_t(c % n) * stride;
                for (int j = 0; j < count; ++j)
                    values[std::size_t(j) * width + c] = terms.next() / float(ec[j]);
            }
            std::vector<double> z(static_cast<std::size_t>(n), 0.0);
            for (int t = 0; t < n; ++t)
                for (int j = 0; j < count0 + t; ++j)
                    z[std::size_t(t)] += e[std::size_t(t) * stride + j];
            std::vector<double> weighted(std::size_t(n) * width, -1.0);
            k.values(e.data(), stride, n, count0, values.data(), width, d, weighted.data(), width,
                     nullptr);
            for (int t = 0; t < n; ++t) {
                for (int c = 0; c < width; ++c) {
                    const double got = weighted[std::size_t(t) * width + c];
                    if (c >= d) {
                        ASSERT_EQ(got, -1.0) << "column " << c << " beyond the head was written";
                        continue;
                    }
                    const float expected = valueSum(
                        count0 + t,
                        [&](int j) {
                            return e[std::size_t(t) * stride + j] *
                                   double(values[std::size_t(j) * width + c]);
                        },
                        1.0, z[std::size_t(t)]);
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(got),
                              std::bit_cast<std::uint64_t>(double(expected)))
                        << "token " << t << " column " << c;
                }
            }
        }
        EXPECT_GT(linearSum.visible, 0) << "the inputs never made the order of terms visible";
        EXPECT_GT(scoreSum.visible, 0) << "the inputs never made the order of terms visible";
        EXPECT_GT(valueSum.visible, 0) << "the inputs never made the order of terms visible";
    }
}

// Memory that ends at an inaccessible page: reading one float past the end faults.
class GuardedFloats
{
public:
    explicit GuardedFloats(std::size_t n) : m_page(std::size_t(sysconf(_SC_PAGESIZE)))
    {
        m_size = (n * sizeof(float) + m_page - 1) / m_page * m_page;
        m_base = mmap(nullptr, m_size + m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                      -1, 0);
        EXPECT_NE(m_base, MAP_FAILED);
        mprotect(static_cast<char *>(m_base) + m_size, m_page, PROT_NONE);
        m_data = reinterpret_cast<float *>(static_cast<char *>(m_base) + m_size) - n;
    }
    ~GuardedFloats() { munmap(m_base, m_size + m_page); }
    float *data() { return m_data; }

private:
    std::size_t m_page, m_size;
    void *m_base;
    float *m_data;
};

// A generation step reads the caches only up to the position before its own (a thread that
// resumes late must not read rows that later steps write) and takes its own key and value
// from its scratch: the rows past them end at an inaccessible page, and the results still
// equal the literal sums with the own row last.
TEST(TamsoKernels, OneTokenReadsNothingPastItsPosition)
{
    std::mt19937 rng(21);
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(k.name);
        for (int count = 0; count < 40; ++count) {
            // One row of keys (d = 1), count positions, the page boundary right after them.
            GuardedFloats keys(std::size_t(std::max(count, 1)));
            for (int j = 0; j < count; ++j)
                keys.data()[j] = float(int(rng() % 200) - 100) / 16.0f;
            const double q = 0.75;
            const int stride = roundUp(count + 1, positionPad);
            std::vector<float> scores(static_cast<std::size_t>(stride));
            k.scores(&q, 1, keys.data(), stride, 1, count, 0.5, scores.data(), stride);
            for (int j = 0; j < count; ++j)
                ASSERT_EQ(scores[std::size_t(j)], float(0.5 * (q * double(keys.data()[j]))));

            // count cached rows of d values, the own row apart.
            const int d = 1 + count % 19, width = d;
            GuardedFloats values(std::size_t(std::max(count * width, 1)));
            for (int i = 0; i < count * width; ++i)
                values.data()[i] = float(int(rng() % 200) - 100) / 8.0f;
            std::vector<float> own(static_cast<std::size_t>(d));
            for (float &v : own)
                v = float(int(rng() % 200) - 100) / 8.0f;
            std::vector<double> e(std::size_t(count) + 1);
            for (double &v : e)
                v = double(1 + rng() % 64) / 64.0;
            std::vector<double> out(static_cast<std::size_t>(d));
            k.values(e.data(), count + 1, 1, count + 1, values.data(), width, d, out.data(), d,
                     own.data());
            double z = 0.0;
            for (double v : e)
                z += v;
            for (int c = 0; c < d; ++c) {
                double sum = 0.0;
                for (int j = 0; j < count; ++j)
                    sum += e[std::size_t(j)] * double(values.data()[j * width + c]);
                sum += e[std::size_t(count)] * double(own[std::size_t(c)]);
                ASSERT_EQ(out[std::size_t(c)], double(float(sum / z))) << "count " << count;
            }
        }
    }
}

// The vector exp must give std::exp's float32 for every argument, above all for those whose
// exp lies next to a float32 rounding midpoint, where a slightly different double rounds the
// other way. Random float32 scores meet such values about once in 65,000; so many are tried
// that every kernel meets dozens of them.
TEST(TamsoKernels, ExpRoundsLikeStdExp)
{
    std::mt19937_64 rng(5);
    std::vector<float> score;
    std::vector<float> maxima;
    for (int i = 0; i < 1'500'000; ++i)
        score.push_back(-std::ldexp(float(rng() % (1u << 23)) / float(1u << 23), int(rng() % 8)));
    // Arguments far below the smallest normal float32 exp, around it, and the exact edges.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, -86.9f, -87.0f, -87.1f, -103.0f, -104.0f, -200.0f, -inf, nan,
                    -1e-30f, -1e-45f})
        score.push_back(v);
    int nearMidpoint = 0;
    for (float s : score) {
        const double y = std::exp(double(s));
        const auto low = std::bit_cast<std::int64_t>(y) & ((std::int64_t(1) << 29) - 1);
        nearMidpoint += std::abs(low - (std::int64_t(1) << 28)) < (std::int64_t(1) << 12);
    }
    EXPECT_GT(nearMidpoint, 10) << "no argument came near a rounding midpoint";

    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(k.name);
        // The maximum subtracted too: 0, a score itself, and a larger one (never smaller in
        // the model, since it is the maximum).
        for (float m : {0.0f, 0.5f, 3.75f}) {
            std::vector<float> shifted(score.size());
            for (std::size_t i = 0; i < score.size(); ++i)
                shifted[i] = score[i] + (m == 0.0f ? 0.0f : float(i % 3));
            std::vector<double> e(score.size(), -1.0);
            // An odd count leaves a tail after the last whole vector.
            const int count = int(score.size()) - 1;
            k.exps(shifted.data(), count, m, e.data());
            for (int i = 0; i < count; ++i) {
                const float expected = float(std::exp(double(shifted[i]) - double(m)));
                const bool bothNaN = std::isnan(expected) && std::isnan(e[std::size_t(i)]);
                ASSERT_TRUE(bothNaN || std::bit_cast<std::uint64_t>(e[std::size_t(i)]) ==
                                           std::bit_cast<std::uint64_t>(double(expected)))
                    << "exp(" << shifted[i] << " - " << m << "): " << e[std::size_t(i)]
                    << " != " << expected;
            }
            EXPECT_EQ(e.back(), -1.0) << "written past count";
        }
    }
}

// Arguments whose exp lies within a unit in the last place (of double) of a float32
// rounding midpoint, where any approximation may round the other way: x = log of the
// midpoint just above or below a float32 f, for |x| <= 1, so that rounding x itself moves
// exp(x) by at most one unit.
TEST(TamsoKernels, ExpNextToARoundingMidpointRoundsLikeStdExp)
{
    std::mt19937_64 rng(13);
    std::vector<double> x;
    for (int i = 0; i < 200'000; ++i) {
        const float f = 0.37f + float(rng() % (1u << 20)) / float(1u << 20) * 0.63f;
        const float next = std::nextafter(f, i % 2 ? 2.0f : 0.0f);
        x.push_back(std::log((double(f) + double(next)) / 2.0));
    }
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(k.name);
        std::vector<double> e(x.size());
        k.roundedExp(x.data(), int(x.size()), e.data());
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(e[i]),
                      std::bit_cast<std::uint64_t>(double(float(std::exp(x[i])))))
                << "exp(" << x[i] << ")";
    }
}

TEST(TamsoKernels, MaxScoreMatchesTheScalarRule)
{
    std::mt19937 rng(9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (TamsoKernel kernel : supportedKernels()) {
        const Kernels &k = kernelsOf(kernel);
        SCOPED_TRACE(k.name);
        for (int trial = 0; trial < 300; ++trial) {
            const int count = 1 + int(rng() % 70);
            std::vector<float> s(static_cast<std::size_t>(count));
            for (float &v : s)
                v = float(int(rng() % 2001) - 1000) / 8.0f;
            if (trial % 4 == 1)
                s[rng() % s.size()] = nan;
            if (trial % 4 == 2)
                s[rng() % s.size()] = -std::numeric_limits<float>::infinity();
            if (trial % 4 == 3)
                std::fill(s.begin(), s.end(), trial % 8 == 3 ? -0.0f : 0.0f);
            const float expected = maxScore(s.data(), count);
            const float got = k.maxScore(s.data(), count);
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(got)) << "trial " << trial;
            else
                EXPECT_EQ(got, expected) << "trial " << trial; // -0 == 0: the sign is free
        }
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
