// AVX-512 kernels. Compiled for the whole project's baseline with per-function target
// attributes, and only called after the CPU reported AVX-512F.

#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"

// GCC 12's conversion intrinsics start from an undefined register, which its own flow
// analysis then reports as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define CORVEL_AVX512 __attribute__((target("avx512f,avx2,fma")))

namespace corvel::tamso {

namespace {

// NT tokens times NG groups of 16 rows: NT * NG * 2 accumulators of 8 doubles.
template <int NT, int NG> CORVEL_AVX512 inline void linearBlock(const LinearTask &t, int g, int k)
{
    const std::size_t groupSize = std::size_t(packRows) * t.cols;
    const float *base = t.packed + std::size_t(g) * groupSize;
    __m512d acc[NT][NG][2];
#pragma GCC unroll 16
    for (int a = 0; a < NT; ++a)
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b)
#pragma GCC unroll 16
            for (int v = 0; v < 2; ++v)
                acc[a][b][v] = _mm512_setzero_pd();
    const double *x = t.x + std::size_t(k) * t.cols;
    for (int j = 0; j < t.cols; ++j) {
        __m512d xs[NT];
#pragma GCC unroll 16
        for (int a = 0; a < NT; ++a)
            xs[a] = _mm512_set1_pd(x[std::size_t(a) * t.cols + j]);
#pragma GCC unroll 16
        for (int b = 0; b < NG; ++b) {
            const float *w = base + b * groupSize + std::size_t(j) * packRows;
#pragma GCC unroll 16
            for (int v = 0; v < 2; ++v) {
                const __m512d wv = _mm512_cvtps_pd(_mm256_loadu_ps(w + 8 * v));
#pragma GCC unroll 16
                for (int a = 0; a < NT; ++a)
                    acc[a][b][v] = _mm512_fmadd_pd(xs[a], wv, acc[a][b][v]);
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
                for (int v = 0; v < 2; ++v)
                    _mm256_storeu_ps(out + 8 * v, _mm512_cvtpd_ps(acc[a][b][v]));
            } else {
                alignas(32) float tmp[packRows];
#pragma GCC unroll 16
                for (int v = 0; v < 2; ++v)
                    _mm256_store_ps(tmp + 8 * v, _mm512_cvtpd_ps(acc[a][b][v]));
                for (int r = 0; r < rows; ++r)
                    out[r] = tmp[r];
            }
        }
    }
}

CORVEL_AVX512 void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    if (t.tokens == 1) {
        int g = groupBegin;
        for (; g + 4 <= groupEnd; g += 4)
            linearBlock<1, 4>(t, g, 0);
        for (; g + 2 <= groupEnd; g += 2)
            linearBlock<1, 2>(t, g, 0);
        for (; g < groupEnd; ++g)
            linearBlock<1, 1>(t, g, 0);
        return;
    }
    int g = groupBegin;
    for (; g + 2 <= groupEnd; g += 2) {
        int k = 0;
        for (; k + 2 <= t.tokens; k += 2)
            linearBlock<2, 2>(t, g, k);
        for (; k < t.tokens; ++k)
            linearBlock<1, 2>(t, g, k);
    }
    for (; g < groupEnd; ++g) {
        int k = 0;
        for (; k + 2 <= t.tokens; k += 2)
            linearBlock<2, 1>(t, g, k);
        for (; k < t.tokens; ++k)
            linearBlock<1, 1>(t, g, k);
    }
}

CORVEL_AVX512 void scores(const float *q, const float *keysT, int context, int d, int count,
                          double scale, float *out)
{
    const __m512d s = _mm512_set1_pd(scale);
    int j = 0;
    for (; j + 32 <= count; j += 32) {
        __m512d acc[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                          _mm512_setzero_pd()};
        for (int c = 0; c < d; ++c) {
            const __m512d qc = _mm512_set1_pd(double(q[c]));
            const float *k = keysT + std::size_t(c) * context + j;
#pragma GCC unroll 16
            for (int v = 0; v < 4; ++v)
                acc[v] = _mm512_fmadd_pd(qc, _mm512_cvtps_pd(_mm256_loadu_ps(k + 8 * v)), acc[v]);
        }
#pragma GCC unroll 16
        for (int v = 0; v < 4; ++v)
            _mm256_storeu_ps(out + j + 8 * v, _mm512_cvtpd_ps(_mm512_mul_pd(s, acc[v])));
    }
    for (; j + 8 <= count; j += 8) {
        __m512d acc = _mm512_setzero_pd();
        for (int c = 0; c < d; ++c)
            acc = _mm512_fmadd_pd(
                _mm512_set1_pd(double(q[c])),
                _mm512_cvtps_pd(_mm256_loadu_ps(keysT + std::size_t(c) * context + j)), acc);
        _mm256_storeu_ps(out + j, _mm512_cvtpd_ps(_mm512_mul_pd(s, acc)));
    }
    for (; j < count; ++j) {
        double sum = 0.0;
        for (int c = 0; c < d; ++c)
            sum += double(q[c]) * double(keysT[std::size_t(c) * context + j]);
        out[j] = float(scale * sum);
    }
}

CORVEL_AVX512 void values(const float *e, int count, const float *values, int width, int d,
                          double z, float *out)
{
    const int vectorCols = d / 8 * 8;
    const __m512d zv = _mm512_set1_pd(z);
    int c0 = 0;
    while (c0 < vectorCols) {
        const int n = std::min(4, (vectorCols - c0) / 8);
        __m512d acc[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                          _mm512_setzero_pd()};
        for (int j = 0; j < count; ++j) {
            const __m512d ej = _mm512_set1_pd(double(e[j]));
            const float *row = values + std::size_t(j) * width + c0;
#pragma GCC unroll 16
            for (int v = 0; v < n; ++v)
                acc[v] = _mm512_fmadd_pd(ej, _mm512_cvtps_pd(_mm256_loadu_ps(row + 8 * v)), acc[v]);
        }
#pragma GCC unroll 16
        for (int v = 0; v < n; ++v)
            _mm256_storeu_ps(out + c0 + 8 * v, _mm512_cvtpd_ps(_mm512_div_pd(acc[v], zv)));
        c0 += 8 * n;
    }
    for (int c = c0; c < d; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += double(e[j]) * double(values[std::size_t(j) * width + c]);
        out[c] = float(sum / z);
    }
}

} // namespace

const Kernels &avx512Kernels()
{
    static const Kernels k{linear, scores, values};
    return k;
}

} // namespace corvel::tamso
