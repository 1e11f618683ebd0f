// AVX2 kernels. Compiled for the whole project's baseline with per-function target
// attributes, and only called after the CPU reported AVX2 and FMA.

#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"

#include <immintrin.h>

#define CORVEL_AVX2 __attribute__((target("avx2,fma")))

namespace corvel::tamso {

namespace {

// NT tokens times NG groups of 16 rows: NT * NG * 4 accumulators of 4 doubles.
template <int NT, int NG> CORVEL_AVX2 inline void linearBlock(const LinearTask &t, int g, int k)
{
    const std::size_t groupSize = std::size_t(packRows) * t.cols;
    const float *base = t.packed + std::size_t(g) * groupSize;
    __m256d acc[NT][NG][4];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b)
#pragma GCC unroll 16
            for (int v = 0; v < 4; ++v)
                acc[a][b][v] = _mm256_setzero_pd();
    const double *x = t.x + std::size_t(k) * t.cols;
    for (int j = 0; j < t.cols; ++j) {
        __m256d xs[NT];
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a)
            xs[a] = _mm256_broadcast_sd(x + std::size_t(a) * t.cols + j);
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            const float *w = base + b * groupSize + std::size_t(j) * packRows;
#pragma GCC unroll 16
            for (int v = 0; v < 4; ++v) {
                const __m256d wv = _mm256_cvtps_pd(_mm_loadu_ps(w + 4 * v));
#pragma GCC unroll 16
                for (int a = 0; a < NT; ++a)
                    acc[a][b][v] = _mm256_fmadd_pd(xs[a], wv, acc[a][b][v]);
            }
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
#pragma GCC unroll 16
                for (int v = 0; v < 4; ++v)
                    _mm_storeu_ps(out + 4 * v, _mm256_cvtpd_ps(acc[a][b][v]));
            } else {
                alignas(16) float tmp[packRows];
#pragma GCC unroll 16
                for (int v = 0; v < 4; ++v)
                    _mm_store_ps(tmp + 4 * v, _mm256_cvtpd_ps(acc[a][b][v]));
                for (int r = 0; r < rows; ++r)
                    out[r] = tmp[r];
            }
        }
    }
}

// NT tokens times the NV vectors of one group starting at vector V0: for prompt blocks, where
// more tokens per weight load pay for the conversions.
template <int NT, int V0, int NV>
CORVEL_AVX2 inline void linearTokens(const LinearTask &t, int g, int k)
{
    const float *base = t.packed + std::size_t(g) * packRows * t.cols;
    __m256d acc[NT][NV];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            acc[a][v] = _mm256_setzero_pd();
    const double *x = t.x + std::size_t(k) * t.cols;
    for (int j = 0; j < t.cols; ++j) {
        const float *w = base + std::size_t(j) * packRows + 4 * V0;
        __m256d wv[NV];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            wv[v] = _mm256_cvtps_pd(_mm_loadu_ps(w + 4 * v));
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a) {
            const __m256d xa = _mm256_broadcast_sd(x + std::size_t(a) * t.cols + j);
#pragma GCC unroll 16
            for (int v = 0; v < NV; ++v)
                acc[a][v] = _mm256_fmadd_pd(xa, wv[v], acc[a][v]);
        }
    }
    const int row0 = g * packRows + 4 * V0;
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a) {
        float *out = t.out + std::size_t(k + a) * t.outStride + row0;
        const int rows = std::min(4 * NV, t.rows - row0);
        if (rows <= 0)
            continue;
        alignas(16) float tmp[4 * NV];
#pragma GCC unroll 16
        for (int v = 0; v < NV; ++v)
            _mm_store_ps(tmp + 4 * v, _mm256_cvtpd_ps(acc[a][v]));
        for (int r = 0; r < rows; ++r)
            out[r] = tmp[r];
    }
}

CORVEL_AVX2 void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    if (t.tokens == 1) {
        int g = groupBegin;
        for (; g + 2 <= groupEnd; g += 2)
            linearBlock<1, 2>(t, g, 0);
        for (; g < groupEnd; ++g)
            linearBlock<1, 1>(t, g, 0);
        return;
    }
    for (int g = groupBegin; g < groupEnd; ++g) {
        int k = 0;
        for (; k + 4 <= t.tokens; k += 4) {
            linearTokens<4, 0, 2>(t, g, k);
            linearTokens<4, 2, 2>(t, g, k);
        }
        for (; k + 2 <= t.tokens; k += 2)
            linearBlock<2, 1>(t, g, k);
        for (; k < t.tokens; ++k)
            linearBlock<1, 1>(t, g, k);
    }
}

CORVEL_AVX2 void scores(const float *q, const float *keysT, int context, int d, int count,
                        double scale, float *out)
{
    const __m256d s = _mm256_set1_pd(scale);
    int j = 0;
    for (; j + 16 <= count; j += 16) {
        __m256d acc[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                          _mm256_setzero_pd()};
        for (int c = 0; c < d; ++c) {
            const __m256d qc = _mm256_set1_pd(double(q[c]));
            const float *k = keysT + std::size_t(c) * context + j;
#pragma GCC unroll 16
            for (int v = 0; v < 4; ++v)
                acc[v] = _mm256_fmadd_pd(qc, _mm256_cvtps_pd(_mm_loadu_ps(k + 4 * v)), acc[v]);
        }
#pragma GCC unroll 16
        for (int v = 0; v < 4; ++v)
            _mm_storeu_ps(out + j + 4 * v, _mm256_cvtpd_ps(_mm256_mul_pd(s, acc[v])));
    }
    for (; j + 4 <= count; j += 4) {
        __m256d acc = _mm256_setzero_pd();
        for (int c = 0; c < d; ++c)
            acc = _mm256_fmadd_pd(
                _mm256_set1_pd(double(q[c])),
                _mm256_cvtps_pd(_mm_loadu_ps(keysT + std::size_t(c) * context + j)), acc);
        _mm_storeu_ps(out + j, _mm256_cvtpd_ps(_mm256_mul_pd(s, acc)));
    }
    for (; j < count; ++j) {
        double sum = 0.0;
        for (int c = 0; c < d; ++c)
            sum += double(q[c]) * double(keysT[std::size_t(c) * context + j]);
        out[j] = float(scale * sum);
    }
}

CORVEL_AVX2 void values(const float *e, int count, const float *values, int width, int d, double z,
                        float *out)
{
    const int vectorCols = d / 4 * 4;
    const __m256d zv = _mm256_set1_pd(z);
    int c0 = 0;
    // Up to four vectors of four columns per pass over the positions.
    while (c0 < vectorCols) {
        const int n = std::min(4, (vectorCols - c0) / 4);
        __m256d acc[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                          _mm256_setzero_pd()};
        for (int j = 0; j < count; ++j) {
            const __m256d ej = _mm256_set1_pd(double(e[j]));
            const float *row = values + std::size_t(j) * width + c0;
#pragma GCC unroll 16
            for (int v = 0; v < n; ++v)
                acc[v] = _mm256_fmadd_pd(ej, _mm256_cvtps_pd(_mm_loadu_ps(row + 4 * v)), acc[v]);
        }
#pragma GCC unroll 16
        for (int v = 0; v < n; ++v)
            _mm_storeu_ps(out + c0 + 4 * v, _mm256_cvtpd_ps(_mm256_div_pd(acc[v], zv)));
        c0 += 4 * n;
    }
    for (int c = c0; c < d; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += double(e[j]) * double(values[std::size_t(j) * width + c]);
        out[c] = float(sum / z);
    }
}

} // namespace

const Kernels &avx2Kernels()
{
    static const Kernels k{linear, scores, values};
    return k;
}

} // namespace corvel::tamso
