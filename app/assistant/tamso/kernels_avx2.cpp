// AVX2 kernels. Compiled for the whole project's baseline with per-function target
// attributes, and only called after the CPU reported AVX2 and FMA.

#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/vector_exp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include <immintrin.h>

// Implements the Kernels function table with 256-bit vectors of four doubles. Each kernel cuts its
// work into tiles whose token, row, position or column counts are template arguments, so the
// accumulators form small fixed arrays that the unrolled loops can keep in registers; remainders
// go to smaller tiles, a masked load or scalar code. The attention kernels fit together as a
// softmax: scores yields float32 scores, maxScore the value to subtract, exps the unnormalised
// weights, and values the weighted averages divided by the weight sums. Nothing but the constant
// table outlives a call, so all working state is in locals and the caller's buffers.
#define CORVEL_AVX2 __attribute__((target("avx2,fma")))

namespace corvel::tamso {

namespace {

// Columns ahead of the one being read that the kernels ask the caches for: one token reads
// every weight once, from the shared cache or memory, and the processor's own prefetcher
// keeps too few of the row groups' lines in flight.
constexpr int prefetchAhead = 32;

// A hint only: the address may lie past the matrix, and is never read, so it is formed as an
// integer.
inline void prefetchAheadOf(const float *column)
{
    // With the 16-row groups used below, 32 columns of 16 floats are 2048 bytes ahead. The
    // arithmetic is done on integers because merely forming a pointer beyond the end of an array
    // is undefined, even if nothing is read through it.
    __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(column) +
                                                      prefetchAhead * packRows * sizeof(float)));
}

// One token times NG groups of 16 rows: NG * 4 accumulators of 4 doubles.
template <int NG> CORVEL_AVX2 inline void linearToken(const LinearTask &t, int g)
{
    // Widened to std::size_t before multiplying, since rows times columns times group index could
    // overflow an int for a large matrix.
    const std::size_t groupSize = std::size_t(packRows) * t.cols;
    const float *base = t.packed + std::size_t(g) * groupSize;
    __m256d acc[NG][4];
#pragma GCC unroll 16
    for (int b = 0; b < NG; ++b)
#pragma GCC unroll 16
        for (int v = 0; v < 4; ++v)
            acc[b][v] = _mm256_setzero_pd();
    for (int j = 0; j < t.cols; ++j) {
        // x is indexed by column alone and out below by row alone, with no token offset, so this
        // path is valid only for a task with a single token.
        const __m256d xj = _mm256_broadcast_sd(t.x + j);
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            // Within a group the packRows weights of one column lie next to each other, so
            // stepping j by one moves w by packRows floats, and four loads of four floats cover
            // the column.
            const float *w = base + b * groupSize + std::size_t(j) * packRows;
            prefetchAheadOf(w);
#pragma GCC unroll 16
            for (int v = 0; v < 4; ++v)
                acc[b][v] =
                    _mm256_fmadd_pd(xj, _mm256_cvtps_pd(_mm_loadu_ps(w + 4 * v)), acc[b][v]);
        }
    }
#pragma GCC unroll 16
    for (int b = 0; b < NG; ++b) {
        const int row0 = (g + b) * packRows;
        float *out = t.out + row0;
        // The last group may hold fewer real rows than packRows. With 40 rows, group 2 starts at
        // row 32 and copies only 8 values. The loads above still read whole columns, so the packed
        // data must be padded to full groups, while out must not be written past its rows; hence
        // the detour through tmp.
        const int rows = std::min(packRows, t.rows - row0);
        alignas(16) float tmp[packRows];
#pragma GCC unroll 16
        for (int v = 0; v < 4; ++v)
            _mm_store_ps(tmp + 4 * v, _mm256_cvtpd_ps(acc[b][v]));
        std::copy(tmp, tmp + rows, out);
    }
}

// NT tokens times the 8 rows of one group that start at row 8 * H: 2 * NT accumulators, so
// each converted weight vector feeds NT tokens.
template <int NT, int H> CORVEL_AVX2 inline void linearTile(const LinearTask &t, int g, int k)
{
    // H picks the upper or lower half of the group: both halves walk the same columns, with the
    // second one reading 8 floats further into each.
    const float *base = t.packed + std::size_t(g) * packRows * t.cols + 8 * H;
    const double *x = t.x + std::size_t(k) * t.cols;
    __m256d acc[NT][2];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
        acc[a][0] = acc[a][1] = _mm256_setzero_pd();
    for (int j = 0; j < t.cols; ++j) {
        // At six tokens the tile needs 12 accumulators, two weight vectors and one broadcast
        // input, 15 of the 16 vector registers AVX2 offers. That is why a group is handled in
        // halves of 8 rows here; a larger tile would spill to memory.
        const float *w = base + std::size_t(j) * packRows;
        const __m256d w0 = _mm256_cvtps_pd(_mm_loadu_ps(w));
        const __m256d w1 = _mm256_cvtps_pd(_mm_loadu_ps(w + 4));
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a) {
            const __m256d xa = _mm256_broadcast_sd(x + std::size_t(a) * t.cols + j);
            acc[a][0] = _mm256_fmadd_pd(xa, w0, acc[a][0]);
            acc[a][1] = _mm256_fmadd_pd(xa, w1, acc[a][1]);
        }
    }
    const int row0 = g * packRows + 8 * H;
    const int rows = std::min(8, t.rows - row0);
    // The second half of the last group can be all padding. With 37 rows, group 2 gives 5 rows for
    // H = 0, but H = 1 starts at row 40 and gives -3; copying with that negative count would run
    // std::copy over an invalid range.
    if (rows <= 0)
        return;
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a) {
        float *out = t.out + std::size_t(k + a) * t.outStride + row0;
        alignas(16) float tmp[8];
        _mm_store_ps(tmp, _mm256_cvtpd_ps(acc[a][0]));
        _mm_store_ps(tmp + 4, _mm256_cvtpd_ps(acc[a][1]));
        std::copy(tmp, tmp + rows, out);
    }
}

template <int NT> CORVEL_AVX2 inline void linearGroup(const LinearTask &t, int g, int k)
{
    linearTile<NT, 0>(t, g, k);
    linearTile<NT, 1>(t, g, k);
}

// Turns the run-time count n into a template argument: the fold tests each NT + 1 in turn and
// calls the one instance that matches. With the sequence 0..4 passed below it covers n from 1 to
// 5; any other n would silently compute nothing.
template <int... NT>
CORVEL_AVX2 inline void linearGroupOf(int n, const LinearTask &t, int g, int k,
                                      std::integer_sequence<int, NT...>)
{
    ((n == NT + 1 ? linearGroup<NT + 1>(t, g, k) : void()), ...);
}

CORVEL_AVX2 void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    // A lone token cannot share a loaded weight with others, so it runs two whole groups side by
    // side instead, giving eight independent accumulators to keep the multiply-adds busy. An odd
    // last group is done alone, so no row outside the requested range is written.
    if (t.tokens == 1) {
        int g = groupBegin;
        for (; g + 2 <= groupEnd; g += 2)
            linearToken<2>(t, g);
        for (; g < groupEnd; ++g)
            linearToken<1>(t, g);
        return;
    }
    // The group loop is outermost so that all tokens use one group's weights while they are still
    // in the near caches. 15 tokens are done as 6, 6 and 3.
    for (int g = groupBegin; g < groupEnd; ++g) {
        int k = 0;
        for (; k + 6 <= t.tokens; k += 6)
            linearGroup<6>(t, g, k);
        if (k < t.tokens)
            linearGroupOf(t.tokens - k, t, g, k, std::make_integer_sequence<int, 5>());
    }
}

// NT tokens times 4 * NV positions starting at j; with Masked (and NV 1), only the first
// valid positions' keys are read.
template <int NT, int NV, bool Masked = false>
CORVEL_AVX2 inline void scoresTile(const double *q, const float *keysT, int stride, int d, int j,
                                   double scale, float *out, int outStride, int valid = 4)
{
    // Lane i is enabled when i < valid, so valid = 3 loads lanes 0 to 2 and yields zero for lane
    // 3. The masked load ignores v, which is why Masked needs NV to be 1.
    const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(valid), _mm_setr_epi32(0, 1, 2, 3));
    __m256d acc[NT][NV];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm256_setzero_pd();
    for (int c = 0; c < d; ++c) {
        // The keys are stored transposed: one row per component c, with neighbouring positions
        // side by side. One load therefore yields component c of four positions, and each lane
        // accumulates the dot product of its own position.
        const float *k = keysT + std::size_t(c) * stride + j;
        __m256d kv[NV];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            kv[v] = Masked ? _mm256_cvtps_pd(_mm_maskload_ps(k, mask))
                           : _mm256_cvtps_pd(_mm_loadu_ps(k + 4 * v));
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a) {
            const __m256d qa = _mm256_broadcast_sd(q + std::size_t(a) * d + c);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v)
                acc[a][v] = _mm256_fmadd_pd(qa, kv[v], acc[a][v]);
        }
    }
    // Scaling happens in double before the single rounding to float32; scaling an already rounded
    // sum could change the last bit. The store is a full vector even for a masked tile, relying on
    // the row padding of out.
    const __m256d s = _mm256_set1_pd(scale);
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            _mm_storeu_ps(out + std::size_t(a) * outStride + j + 4 * v,
                          _mm256_cvtpd_ps(_mm256_mul_pd(s, acc[a][v])));
}

template <int NT>
CORVEL_AVX2 inline void scoresTokens(const double *q, const float *keysT, int stride, int d,
                                     int count, double scale, float *out, int outStride)
{
    // For count = 13 the tiles cover positions 0 to 7, 8 to 11, and then 12 through the mask with
    // valid = 1. That last tile writes out[12] to out[15], where the three extra entries carry no
    // meaning.
    int j = 0;
    for (; j + 8 <= count; j += 8)
        scoresTile<NT, 2>(q, keysT, stride, d, j, scale, out, outStride);
    for (; j + 4 <= count; j += 4)
        scoresTile<NT, 1>(q, keysT, stride, d, j, scale, out, outStride);
    if (j < count)
        scoresTile<NT, 1, true>(q, keysT, stride, d, j, scale, out, outStride, count - j);
}

CORVEL_AVX2 void scores(const double *q, int tokens, const float *keysT, int stride, int d,
                        int count, double scale, float *out, int outStride)
{
    // Tokens go in blocks of up to four, so 6 tokens run as 4 and 2. Four tokens by two position
    // vectors take eight accumulators, leaving registers for the keys and the broadcast query.
    for (int t = 0; t < tokens; t += 4) {
        const double *qt = q + std::size_t(t) * d;
        float *ot = out + std::size_t(t) * outStride;
        switch (std::min(4, tokens - t)) {
        case 1:
            scoresTokens<1>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 2:
            scoresTokens<2>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 3:
            scoresTokens<3>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        default:
            scoresTokens<4>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        }
    }
}

// exp of 4 arguments, computed as the AVX-512 kernel computes it.
CORVEL_AVX2 inline __m256d exp4(__m256d x)
{
    // Splits x into k * ln 2 + r with k the nearest integer, which keeps r within about 0.35 of
    // zero, where a short polynomial is accurate. For x = -1, k is -1 and r about -0.307; exp(r)
    // is about 0.736, and halving it gives 0.368.
    const __m256d k = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(expLog2e)),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 is subtracted in a high and a low part, with fused operations, so that the cancellation
    // between x and k * ln 2 does not cost r its low bits.
    __m256d r = _mm256_fnmadd_pd(k, _mm256_set1_pd(expLn2High), x);
    r = _mm256_fnmadd_pd(k, _mm256_set1_pd(expLn2Low), r);
    const __m256d r2 = _mm256_mul_pd(r, r), r4 = _mm256_mul_pd(r2, r2);
    const __m256d r8 = _mm256_mul_pd(r4, r4);
    // The polynomial is evaluated in pairs rather than by one long chain: neighbouring
    // coefficients combine with r, the pairs with r2, and the quadruples with r4 and r8. This
    // shortens the dependency chain. The rounding differs from other evaluation orders, so a
    // reordering can change the last bits of y.
    const __m256d p01 = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[1]), r,
                                        _mm256_set1_pd(expTaylor[0])),
                  p23 = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[3]), r,
                                        _mm256_set1_pd(expTaylor[2]));
    const __m256d p45 = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[5]), r,
                                        _mm256_set1_pd(expTaylor[4])),
                  p67 = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[7]), r,
                                        _mm256_set1_pd(expTaylor[6]));
    const __m256d p89 = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[9]), r,
                                        _mm256_set1_pd(expTaylor[8])),
                  pab = _mm256_fmadd_pd(_mm256_set1_pd(expTaylor[11]), r,
                                        _mm256_set1_pd(expTaylor[10]));
    const __m256d q0 = _mm256_fmadd_pd(p23, r2, p01), q1 = _mm256_fmadd_pd(p67, r2, p45);
    const __m256d q2 = _mm256_fmadd_pd(pab, r2, p89);
    const __m256d p = _mm256_fmadd_pd(q2, r8, _mm256_fmadd_pd(q1, r4, q0));
    // 2^k for k in [-126, 0], built in the exponent field.
    const __m256i ki = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(k));
    const __m256i two = _mm256_slli_epi64(_mm256_add_epi64(ki, _mm256_set1_epi64x(1023)), 52);
    return _mm256_mul_pd(p, _mm256_castsi256_pd(two));
}

// Stores double(float(exp(x))) of 4 arguments at e.
CORVEL_AVX2 inline void roundedExp4(__m256d x, double *e)
{
    // The comparisons are ordered, so a NaN fails them and falls to std::exp below, as do positive
    // arguments and those under expLowest, for which exp4 may build a meaningless exponent.
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(expLowest), _CMP_GE_OQ),
                                          _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LE_OQ));
    // y has a small error, which matters only if it moves the value across the midpoint between
    // two neighbouring float32 numbers. Away from the midpoints y and the exact result round
    // alike, so only lanes near one need the slow path.
    const __m256d y = exp4(x);
    // Within expMargin of the midpoint: 0 < bits - (midpoint - margin) < 2 * margin.
    const __m256i off =
        _mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x(expLowMask)),
                         _mm256_set1_epi64x(expMidpoint - expMargin));
    const __m256i near =
        _mm256_and_si256(_mm256_cmpgt_epi64(off, _mm256_setzero_si256()),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(2 * expMargin), off));
    // Bit i is set when lane i is in range and not near a midpoint; 0xF means all four fast
    // results stand.
    const int safe = _mm256_movemask_pd(_mm256_andnot_pd(_mm256_castsi256_pd(near), inRange));
    _mm256_storeu_pd(e, _mm256_cvtps_pd(_mm256_cvtpd_ps(y)));
    // All four results are already stored, and the doubtful lanes are now overwritten. The
    // arguments come from the register, not from memory, so the store at e cannot have disturbed
    // them.
    if (safe != 0xF) {
        alignas(32) double args[4];
        _mm256_store_pd(args, x);
        for (int i = 0; i < 4; ++i)
            if (!(safe >> i & 1))
                e[i] = double(float(std::exp(args[i])));
    }
}

CORVEL_AVX2 void roundedExp(const double *x, int count, double *e)
{
    int j = 0;
    for (; j + 4 <= count; j += 4)
        roundedExp4(_mm256_loadu_pd(x + j), e + j);
    // Up to three leftover arguments use std::exp directly, which gives the same values as the
    // vector path, so results do not depend on where an element falls.
    for (; j < count; ++j)
        e[j] = double(float(std::exp(x[j])));
}

CORVEL_AVX2 void exps(const float *score, int count, float m, double *e)
{
    // If m is the largest score, the differences are at most zero and the top score gets weight
    // exp(0) = 1. A score above m, or an infinite m that produces a NaN difference, is still
    // handled, through the std::exp fallback.
    const __m256d mv = _mm256_set1_pd(double(m));
    int j = 0;
    for (; j + 4 <= count; j += 4)
        roundedExp4(_mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(score + j)), mv), e + j);
    for (; j < count; ++j)
        e[j] = double(float(std::exp(double(score[j]) - double(m))));
}

// One position j of the values of tokens from..NT-1, its row of NV vectors at row.
template <int NT, int NV, bool WithZ>
CORVEL_AVX2 inline void valuesStep(__m256d (&acc)[NT][NV], __m256d (&zacc)[WithZ ? NT : 1],
                                   const double *e, int eStride, int j, const float *row, int from)
{
    __m256d vv[NV];
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v)
        vv[v] = _mm256_cvtps_pd(_mm_loadu_ps(row + 4 * v));
#pragma GCC unroll 16
    // Tokens below from do not see position j, so neither their value sums nor their weight sums
    // may take it in.
    for (int a = from; a < NT; ++a) {
        const __m256d ea = _mm256_broadcast_sd(e + std::size_t(a) * eStride + j);
        if constexpr (WithZ)
            zacc[a] = _mm256_add_pd(zacc[a], ea);
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm256_fmadd_pd(ea, vv[v], acc[a][v]);
    }
}

// NT tokens times NV vectors of 4 columns starting at column c0. With WithZ the tile also
// sums each token's weights into z (the broadcast weight added to a vector of its own, on
// the adders, which the multiply-adds leave free); otherwise it takes z as given.
template <int NT, int NV, bool WithZ>
CORVEL_AVX2 inline void valuesTile(const double *e, int eStride, int count0, const float *values,
                                   int width, int c0, double *z, double *out, int outStride,
                                   const float *last)
{
    __m256d acc[NT][NV];
    __m256d zacc[WithZ ? NT : 1];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a) {
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm256_setzero_pd();
        if constexpr (WithZ)
            zacc[a] = _mm256_setzero_pd();
    }
    const float *col = values + c0;
    // With last, the final position is not read from values, so the loop stops one short and the
    // row at last supplies it; count0 must then be at least 1. For NT = 4 and count0 = 10,
    // positions 0 to 9 feed all tokens, then 10 feeds tokens 1 to 3, 11 feeds 2 and 3, and 12
    // feeds token 3. Each token thus adds its terms in ascending order.
    const int cached = last ? count0 - 1 : count0;
    for (int j = 0; j < cached; ++j)
        valuesStep<NT, NV, WithZ>(acc, zacc, e, eStride, j, col + std::size_t(j) * width, 0);
    if (last)
        valuesStep<NT, NV, WithZ>(acc, zacc, e, eStride, count0 - 1, last + c0, 0);
        // The positions that only the later tokens of the tile see.
#pragma GCC unroll 16
    for (int i = 0; i + 1 < NT; ++i)
        valuesStep<NT, NV, WithZ>(acc, zacc, e, eStride, count0 + i,
                                  col + std::size_t(count0 + i) * width, i + 1);
#pragma GCC unroll 16
    // The weight was broadcast, so all four lanes of zacc hold the same sum and the lowest one is
    // enough. The quotient is rounded to float32 and widened again, since the output is double but
    // must carry float32 precision.
    for (int a = 0; a < NT; ++a) {
        if constexpr (WithZ)
            z[a] = _mm256_cvtsd_f64(zacc[a]);
        const __m256d za = _mm256_set1_pd(z[a]);
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            _mm256_storeu_pd(out + std::size_t(a) * outStride + c0 + 4 * v,
                             _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_div_pd(acc[a][v], za))));
    }
}

template <int NT>
CORVEL_AVX2 inline void valuesTokens(const double *e, int eStride, int count0, const float *values,
                                     int width, int d, double *out, int outStride,
                                     const float *last)
{
    // Filled by the first tile, or by the scalar loop when d < 4, and then reused by the later
    // tiles, so that step must come first. For d = 22, columns 0 to 7 also produce z, 8 to 15 and
    // 16 to 19 take it as given, and 20 and 21 are done one at a time.
    double z[NT];
    int c0 = 0;
    if (d >= 8) {
        valuesTile<NT, 2, true>(e, eStride, count0, values, width, 0, z, out, outStride, last);
        c0 = 8;
    } else if (d >= 4) {
        valuesTile<NT, 1, true>(e, eStride, count0, values, width, 0, z, out, outStride, last);
        c0 = 4;
    } else {
        for (int a = 0; a < NT; ++a) {
            z[a] = 0.0;
            for (int j = 0; j < count0 + a; ++j)
                z[a] += e[std::size_t(a) * eStride + j];
        }
    }
    for (; c0 + 8 <= d; c0 += 8)
        valuesTile<NT, 2, false>(e, eStride, count0, values, width, c0, z, out, outStride, last);
    for (; c0 + 4 <= d; c0 += 4)
        valuesTile<NT, 1, false>(e, eStride, count0, values, width, c0, z, out, outStride, last);
    // Handles the last d % 4 columns. The weights are float32 values held as doubles, so each
    // product is exact and these sums round just as the fused vector ones do.
    for (int a = 0; a < NT; ++a) {
        const double *ea = e + std::size_t(a) * eStride;
        for (int c = c0; c < d; ++c) {
            double sum = 0.0;
            for (int j = 0; j < count0 + a; ++j) {
                const float *row = last && j == count0 - 1 ? last : values + std::size_t(j) * width;
                sum += ea[j] * double(row[c]);
            }
            out[std::size_t(a) * outStride + c] = double(float(sum / z[a]));
        }
    }
}

template <int... NT>
CORVEL_AVX2 inline void valuesTokensOf(int n, const double *e, int eStride, int count0,
                                       const float *values, int width, int d, double *out,
                                       int outStride, const float *last,
                                       std::integer_sequence<int, NT...>)
{
    ((n == NT + 1 ? valuesTokens<NT + 1>(e, eStride, count0, values, width, d, out, outStride, last)
                  : void()),
     ...);
}

// Tiles of 4 tokens: with two vectors of columns and the weights' sums, 12 accumulators.
CORVEL_AVX2 void values(const double *e, int eStride, int tokens, int count0, const float *values,
                        int width, int d, double *out, int outStride, const float *last)
{
    // A block starting at token t sees count0 + t positions at its first token, so the count
    // advances along with the weight and output rows.
    for (int t = 0; t < tokens; t += 4)
        valuesTokensOf(std::min(4, tokens - t), e + std::size_t(t) * eStride, eStride, count0 + t,
                       values, width, d, out + std::size_t(t) * outStride, outStride, last,
                       std::make_integer_sequence<int, 4>());
}

CORVEL_AVX2 float maxScore(const float *score, int count)
{
    // Starting from minus infinity makes it the result for count = 0 and lets any other score
    // replace it.
    __m256 m = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    __m256 nan = _mm256_setzero_ps();
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 v = _mm256_loadu_ps(score + j);
        // NaN lanes are collected apart because the vector maximum returns its second operand when
        // either is NaN: a NaN taken into m would vanish at the next ordinary score. Comparing v
        // with itself as unordered is true exactly for NaN.
        nan = _mm256_or_ps(nan, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
        m = _mm256_max_ps(m, v);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, m);
    float best = -std::numeric_limits<float>::infinity();
    for (float v : lanes)
        best = std::max(best, v);
    bool anyNaN = _mm256_movemask_ps(nan) != 0;
    for (; j < count; ++j) {
        if (std::isnan(score[j]))
            anyNaN = true;
        else if (score[j] > best)
            best = score[j];
    }
    return anyNaN ? std::numeric_limits<float>::quiet_NaN() : best;
}

} // namespace

const Kernels &avx2Kernels()
{
    // The initialisers are positional and must stay in the order of the fields of Kernels. The
    // table is static, so the returned reference stays valid after the call.
    static const Kernels k{"avx2", linear, scores, exps, roundedExp, values, maxScore};
    return k;
}

} // namespace corvel::tamso
