// AVX-512 kernels. Compiled for the whole project's baseline with per-function target
// attributes, and only called after the CPU reported AVX-512F.

#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/vector_exp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// GCC 12's conversion and extraction intrinsics start from an undefined register, which its
// own flow analysis then reports as (maybe) uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

#define CORVEL_AVX512 __attribute__((target("avx512f,avx2,fma")))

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
    __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(column) +
                                                      prefetchAhead * packRows * sizeof(float)));
}

// One token times NG groups of 16 rows: NG * 2 accumulators of 8 doubles.
template <int NG> CORVEL_AVX512 inline void linearToken(const LinearTask &t, int g)
{
    const std::size_t groupSize = std::size_t(packRows) * t.cols;
    const float *base = t.packed + std::size_t(g) * groupSize;
    __m512d acc[NG][2];
#pragma GCC unroll 16
    for (int b = 0; b < NG; ++b)
        acc[b][0] = acc[b][1] = _mm512_setzero_pd();
    for (int j = 0; j < t.cols; ++j) {
        const __m512d xj = _mm512_set1_pd(t.x[j]);
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            const float *w = base + b * groupSize + std::size_t(j) * packRows;
            prefetchAheadOf(w);
            acc[b][0] = _mm512_fmadd_pd(xj, _mm512_cvtps_pd(_mm256_loadu_ps(w)), acc[b][0]);
            acc[b][1] = _mm512_fmadd_pd(xj, _mm512_cvtps_pd(_mm256_loadu_ps(w + 8)), acc[b][1]);
        }
    }
#pragma GCC unroll 16
    for (int b = 0; b < NG; ++b) {
        const int row0 = (g + b) * packRows;
        float *out = t.out + row0;
        const int rows = std::min(packRows, t.rows - row0);
        if (rows == packRows) {
            _mm256_storeu_ps(out, _mm512_cvtpd_ps(acc[b][0]));
            _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(acc[b][1]));
        } else {
            alignas(32) float tmp[packRows];
            _mm256_store_ps(tmp, _mm512_cvtpd_ps(acc[b][0]));
            _mm256_store_ps(tmp + 8, _mm512_cvtpd_ps(acc[b][1]));
            std::copy(tmp, tmp + rows, out);
        }
    }
}

// NT tokens times NG groups: NT * NG * 2 accumulators. Each converted weight vector feeds NT
// tokens and each broadcast input 2 * NG vectors of rows. The first tile of a group's tokens
// brings its weights in, and asks for them ahead.
template <int NT, int NG, bool Prefetch = false>
CORVEL_AVX512 inline void linearTile(const LinearTask &t, int g, int k)
{
    const std::size_t groupSize = std::size_t(packRows) * t.cols;
    const float *base = t.packed + std::size_t(g) * groupSize;
    const double *x = t.x + std::size_t(k) * t.cols;
    __m512d acc[NT][2 * NG];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < 2 * NG; ++v)
            acc[a][v] = _mm512_setzero_pd();
    for (int j = 0; j < t.cols; ++j) {
        __m512d w[2 * NG];
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            const float *row = base + b * groupSize + std::size_t(j) * packRows;
            if constexpr (Prefetch)
                prefetchAheadOf(row);
            w[2 * b] = _mm512_cvtps_pd(_mm256_loadu_ps(row));
            w[2 * b + 1] = _mm512_cvtps_pd(_mm256_loadu_ps(row + 8));
        }
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a) {
            const __m512d xa = _mm512_set1_pd(x[std::size_t(a) * t.cols + j]);
#pragma GCC unroll 16
            for (int v = 0; v < 2 * NG; ++v)
                acc[a][v] = _mm512_fmadd_pd(xa, w[v], acc[a][v]);
        }
    }
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a) {
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            const int row0 = (g + b) * packRows;
            float *out = t.out + std::size_t(k + a) * t.outStride + row0;
            const int rows = std::min(packRows, t.rows - row0);
            if (rows == packRows) {
                _mm256_storeu_ps(out, _mm512_cvtpd_ps(acc[a][2 * b]));
                _mm256_storeu_ps(out + 8, _mm512_cvtpd_ps(acc[a][2 * b + 1]));
            } else {
                alignas(32) float tmp[packRows];
                _mm256_store_ps(tmp, _mm512_cvtpd_ps(acc[a][2 * b]));
                _mm256_store_ps(tmp + 8, _mm512_cvtpd_ps(acc[a][2 * b + 1]));
                std::copy(tmp, tmp + rows, out);
            }
        }
    }
}

template <int NG, int... NT>
CORVEL_AVX512 inline void linearTileOf(int n, const LinearTask &t, int g, int k,
                                       std::integer_sequence<int, NT...>)
{
    ((n == NT + 1 ? linearTile<NT + 1, NG>(t, g, k) : void()), ...);
}

// Tiles of 6 tokens times 2 groups, or 12 tokens times the last odd group: 24 of the 32
// vector registers accumulate.
CORVEL_AVX512 void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    if (t.tokens == 1) {
        int g = groupBegin;
        for (; g + 4 <= groupEnd; g += 4)
            linearToken<4>(t, g);
        // The rest in one pass: a single group's two dependency chains alone could not keep
        // up with the reads.
        switch (groupEnd - g) {
        case 3:
            linearToken<3>(t, g);
            break;
        case 2:
            linearToken<2>(t, g);
            break;
        case 1:
            linearToken<1>(t, g);
            break;
        default:
            break;
        }
        return;
    }
    int g = groupBegin;
    for (; g + 2 <= groupEnd; g += 2) {
        int k = 0;
        if (t.tokens >= 6) {
            linearTile<6, 2, true>(t, g, 0);
            k = 6;
        }
        for (; k + 6 <= t.tokens; k += 6)
            linearTile<6, 2>(t, g, k);
        if (k < t.tokens)
            linearTileOf<2>(t.tokens - k, t, g, k, std::make_integer_sequence<int, 5>());
    }
    if (g < groupEnd) {
        int k = 0;
        for (; k + 12 <= t.tokens; k += 12)
            linearTile<12, 1>(t, g, k);
        if (k < t.tokens)
            linearTileOf<1>(t.tokens - k, t, g, k, std::make_integer_sequence<int, 11>());
    }
}

// NT tokens times 8 * NV positions starting at j; with Masked (and NV 1), only the first
// valid positions' keys are read.
template <int NT, int NV, bool Masked = false>
CORVEL_AVX512 inline void scoresTile(const double *q, const float *keysT, int stride, int d, int j,
                                     double scale, float *out, int outStride, int valid = 8)
{
    const __mmask16 mask = __mmask16((1u << valid) - 1);
    __m512d acc[NT][NV];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm512_setzero_pd();
    for (int c = 0; c < d; ++c) {
        const float *k = keysT + std::size_t(c) * stride + j;
        __m512d kv[NV];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v) {
            if constexpr (Masked)
                kv[v] = _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(mask, k)));
            else
                kv[v] = _mm512_cvtps_pd(_mm256_loadu_ps(k + 8 * v));
        }
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a) {
            const __m512d qa = _mm512_set1_pd(q[std::size_t(a) * d + c]);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v)
                acc[a][v] = _mm512_fmadd_pd(qa, kv[v], acc[a][v]);
        }
    }
    const __m512d s = _mm512_set1_pd(scale);
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            _mm256_storeu_ps(out + std::size_t(a) * outStride + j + 8 * v,
                             _mm512_cvtpd_ps(_mm512_mul_pd(s, acc[a][v])));
}

template <int NT>
CORVEL_AVX512 inline void scoresTokens(const double *q, const float *keysT, int stride, int d,
                                       int count, double scale, float *out, int outStride)
{
    int j = 0;
    for (; j + 32 <= count; j += 32)
        scoresTile<NT, 4>(q, keysT, stride, d, j, scale, out, outStride);
    for (; j + 8 <= count; j += 8)
        scoresTile<NT, 1>(q, keysT, stride, d, j, scale, out, outStride);
    if (j < count)
        scoresTile<NT, 1, true>(q, keysT, stride, d, j, scale, out, outStride, count - j);
}

CORVEL_AVX512 void scores(const double *q, int tokens, const float *keysT, int stride, int d,
                          int count, double scale, float *out, int outStride)
{
    for (int t = 0; t < tokens; t += 6) {
        const double *qt = q + std::size_t(t) * d;
        float *ot = out + std::size_t(t) * outStride;
        switch (std::min(6, tokens - t)) {
        case 1:
            scoresTokens<1>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 2:
            scoresTokens<2>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 3:
            scoresTokens<3>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 4:
            scoresTokens<4>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        case 5:
            scoresTokens<5>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        default:
            scoresTokens<6>(qt, keysT, stride, d, count, scale, ot, outStride);
            break;
        }
    }
}

// exp of 8 arguments, within a hundred units in the last place of the true value: x =
// k ln2 + r with |r| <= ln2 / 2, exp(r) by its Taylor series to r^11 in Estrin's order,
// whose short dependency chains let several vectors overlap.
CORVEL_AVX512 inline __m512d exp8(__m512d x)
{
    const __m512d k = _mm512_roundscale_pd(_mm512_mul_pd(x, _mm512_set1_pd(expLog2e)),
                                           _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512d r = _mm512_fnmadd_pd(k, _mm512_set1_pd(expLn2High), x);
    r = _mm512_fnmadd_pd(k, _mm512_set1_pd(expLn2Low), r);
    const __m512d r2 = _mm512_mul_pd(r, r), r4 = _mm512_mul_pd(r2, r2);
    const __m512d r8 = _mm512_mul_pd(r4, r4);
    const __m512d p01 = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[1]), r,
                                        _mm512_set1_pd(expTaylor[0])),
                  p23 = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[3]), r,
                                        _mm512_set1_pd(expTaylor[2]));
    const __m512d p45 = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[5]), r,
                                        _mm512_set1_pd(expTaylor[4])),
                  p67 = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[7]), r,
                                        _mm512_set1_pd(expTaylor[6]));
    const __m512d p89 = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[9]), r,
                                        _mm512_set1_pd(expTaylor[8])),
                  pab = _mm512_fmadd_pd(_mm512_set1_pd(expTaylor[11]), r,
                                        _mm512_set1_pd(expTaylor[10]));
    const __m512d q0 = _mm512_fmadd_pd(p23, r2, p01), q1 = _mm512_fmadd_pd(p67, r2, p45);
    const __m512d q2 = _mm512_fmadd_pd(pab, r2, p89);
    const __m512d p = _mm512_fmadd_pd(q2, r8, _mm512_fmadd_pd(q1, r4, q0));
    return _mm512_scalef_pd(p, k);
}

// Stores double(float(exp(x))) of 8 arguments at e.
CORVEL_AVX512 inline void roundedExp8(__m512d x, double *e)
{
    // Ordered comparisons: a NaN argument fails both and takes the exact path.
    const __mmask8 inRange = _mm512_cmp_pd_mask(x, _mm512_set1_pd(expLowest), _CMP_GE_OQ) &
                             _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_LE_OQ);
    const __m512d y = exp8(x);
    // Far from a rounding midpoint of float32, y and the true value round alike.
    const __m512i bits = _mm512_and_si512(_mm512_castpd_si512(y), _mm512_set1_epi64(expLowMask));
    const __m512i off = _mm512_abs_epi64(_mm512_sub_epi64(bits, _mm512_set1_epi64(expMidpoint)));
    const __mmask8 safe =
        inRange & _mm512_cmp_epi64_mask(off, _mm512_set1_epi64(expMargin), _MM_CMPINT_NLT);
    _mm512_storeu_pd(e, _mm512_cvtps_pd(_mm512_cvtpd_ps(y)));
    if (safe != 0xFF) {
        alignas(64) double args[8];
        _mm512_store_pd(args, x);
        for (int i = 0; i < 8; ++i)
            if (!(safe >> i & 1))
                e[i] = double(float(std::exp(args[i])));
    }
}

CORVEL_AVX512 void roundedExp(const double *x, int count, double *e)
{
    int j = 0;
    for (; j + 8 <= count; j += 8)
        roundedExp8(_mm512_loadu_pd(x + j), e + j);
    for (; j < count; ++j)
        e[j] = double(float(std::exp(x[j])));
}

CORVEL_AVX512 void exps(const float *score, int count, float m, double *e)
{
    const __m512d mv = _mm512_set1_pd(double(m));
    int j = 0;
    for (; j + 8 <= count; j += 8)
        roundedExp8(_mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps(score + j)), mv), e + j);
    for (; j < count; ++j)
        e[j] = double(float(std::exp(double(score[j]) - double(m))));
}

// One position j of the values of tokens from..NT-1, its row of NV vectors at row.
template <int NT, int NV, bool WithZ>
CORVEL_AVX512 inline void valuesStep(__m512d (&acc)[NT][NV], __m512d (&zacc)[WithZ ? NT : 1],
                                     const double *e, int eStride, int j, const float *row,
                                     int from)
{
    __m512d vv[NV];
#pragma GCC unroll 16
    for (int v = 0; v < NV; ++v)
        vv[v] = _mm512_cvtps_pd(_mm256_loadu_ps(row + 8 * v));
#pragma GCC unroll 16
    for (int a = from; a < NT; ++a) {
        const __m512d ea = _mm512_set1_pd(e[std::size_t(a) * eStride + j]);
        if constexpr (WithZ)
            zacc[a] = _mm512_add_pd(zacc[a], ea);
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm512_fmadd_pd(ea, vv[v], acc[a][v]);
    }
}

// NT tokens times NV vectors of 8 columns starting at column c0. With WithZ the tile also
// sums each token's weights into z (the broadcast weight added to a vector of its own, on
// the adders, which the multiply-adds leave free); otherwise it takes z as given.
template <int NT, int NV, bool WithZ>
CORVEL_AVX512 inline void valuesTile(const double *e, int eStride, int count0, const float *values,
                                     int width, int c0, double *z, double *out, int outStride,
                                     const float *last)
{
    __m512d acc[NT][NV];
    __m512d zacc[WithZ ? NT : 1];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a) {
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm512_setzero_pd();
        if constexpr (WithZ)
            zacc[a] = _mm512_setzero_pd();
    }
    const float *col = values + c0;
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
    for (int a = 0; a < NT; ++a) {
        if constexpr (WithZ)
            z[a] = _mm512_cvtsd_f64(zacc[a]);
        const __m512d za = _mm512_set1_pd(z[a]);
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            _mm512_storeu_pd(out + std::size_t(a) * outStride + c0 + 8 * v,
                             _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_div_pd(acc[a][v], za))));
    }
}

template <int NT>
CORVEL_AVX512 inline void valuesTokens(const double *e, int eStride, int count0,
                                       const float *values, int width, int d, double *out,
                                       int outStride, const float *last)
{
    double z[NT];
    int c0 = 0;
    if (d >= 16) {
        valuesTile<NT, 2, true>(e, eStride, count0, values, width, 0, z, out, outStride, last);
        c0 = 16;
    } else if (d >= 8) {
        valuesTile<NT, 1, true>(e, eStride, count0, values, width, 0, z, out, outStride, last);
        c0 = 8;
    } else {
        for (int a = 0; a < NT; ++a) {
            z[a] = 0.0;
            for (int j = 0; j < count0 + a; ++j)
                z[a] += e[std::size_t(a) * eStride + j];
        }
    }
    for (; c0 + 16 <= d; c0 += 16)
        valuesTile<NT, 2, false>(e, eStride, count0, values, width, c0, z, out, outStride, last);
    for (; c0 + 8 <= d; c0 += 8)
        valuesTile<NT, 1, false>(e, eStride, count0, values, width, c0, z, out, outStride, last);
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
CORVEL_AVX512 inline void valuesTokensOf(int n, const double *e, int eStride, int count0,
                                         const float *values, int width, int d, double *out,
                                         int outStride, const float *last,
                                         std::integer_sequence<int, NT...>)
{
    ((n == NT + 1 ? valuesTokens<NT + 1>(e, eStride, count0, values, width, d, out, outStride, last)
                  : void()),
     ...);
}

// Tiles of 8 tokens: with two vectors of columns and the weights' sums, 24 accumulators.
CORVEL_AVX512 void values(const double *e, int eStride, int tokens, int count0, const float *values,
                          int width, int d, double *out, int outStride, const float *last)
{
    for (int t = 0; t < tokens; t += 8)
        valuesTokensOf(std::min(8, tokens - t), e + std::size_t(t) * eStride, eStride, count0 + t,
                       values, width, d, out + std::size_t(t) * outStride, outStride, last,
                       std::make_integer_sequence<int, 8>());
}

CORVEL_AVX512 float maxScore(const float *score, int count)
{
    __m512 m = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
    __mmask16 nan = 0;
    int j = 0;
    for (; j + 16 <= count; j += 16) {
        const __m512 v = _mm512_loadu_ps(score + j);
        nan |= _mm512_cmp_ps_mask(v, v, _CMP_UNORD_Q);
        m = _mm512_max_ps(m, v);
    }
    float best = _mm512_reduce_max_ps(m);
    bool anyNaN = nan != 0;
    for (; j < count; ++j) {
        if (std::isnan(score[j]))
            anyNaN = true;
        else if (score[j] > best)
            best = score[j];
    }
    return anyNaN ? std::numeric_limits<float>::quiet_NaN() : best;
}

} // namespace

const Kernels &avx512Kernels()
{
    static const Kernels k{"avx512", linear, scores, exps, roundedExp, values, maxScore};
    return k;
}

} // namespace corvel::tamso
