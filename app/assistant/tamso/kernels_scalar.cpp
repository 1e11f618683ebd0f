/*
 * Plain-loop kernels, handed out as one table by scalarKernels(). Inputs such as weights, keys and
 * values are float32, but sums accumulate in double and are rounded to float once at the end. The
 * weights that exps and roundedExp write need no normalising, since values divides by their sum.
 */
#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/score_rules.h"

#include <algorithm>
#include <cmath>

namespace corvel::tamso {

namespace {

// Writes only the output rows of its own groups, so disjoint group ranges never overlap in t.out.
void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    for (int g = groupBegin; g < groupEnd; ++g) {
        const float *group = t.packed + std::size_t(g) * packRows * t.cols;
        // The last group may be partial: with 16 rows per group and t.rows 20, group 1 stores 4.
        // Its padding rows are still read and summed.
        const int rows = std::min(packRows, t.rows - g * packRows);
        for (int k = 0; k < t.tokens; ++k) {
            const double *x = t.x + std::size_t(k) * t.cols;
            double acc[packRows] = {};
            for (int j = 0; j < t.cols; ++j) {
                const double xj = x[j];
                const float *w = group + std::size_t(j) * packRows;
                for (int r = 0; r < packRows; ++r)
                    acc[r] += xj * double(w[r]);
            }
            float *out = t.out + std::size_t(k) * t.outStride + g * packRows;
            for (int r = 0; r < rows; ++r)
                out[r] = float(acc[r]);
        }
    }
}

void scores(const double *q, int tokens, const float *keysT, int stride, int d, int count,
            double scale, float *out, int outStride)
{
    for (int t = 0; t < tokens; ++t) {
        const double *qt = q + std::size_t(t) * d;
        for (int j = 0; j < count; ++j) {
            double sum = 0.0;
            // Keys are stored by component, so stride must be at least count.
            for (int c = 0; c < d; ++c)
                sum += qt[c] * double(keysT[std::size_t(c) * stride + j]);
            out[std::size_t(t) * outStride + j] = float(scale * sum);
        }
    }
}

void exps(const float *score, int count, float m, double *e)
{
    for (int j = 0; j < count; ++j)
        e[j] = double(float(std::exp(double(score[j]) - double(m))));
}

void roundedExp(const double *x, int count, double *e)
{
    for (int j = 0; j < count; ++j)
        e[j] = double(float(std::exp(x[j])));
}

void values(const double *e, int eStride, int tokens, int count0, const float *values, int width,
            int d, double *out, int outStride, const float *last)
{
    for (int t = 0; t < tokens; ++t) {
        const double *et = e + std::size_t(t) * eStride;
        double z = 0.0;
        // Each token sees one position more than the previous: with count0 5, token 2 sums 7. No
        // positions would give 0/0.
        for (int j = 0; j < count0 + t; ++j)
            z += et[j];
        for (int c = 0; c < d; ++c) {
            double sum = 0.0;
            for (int j = 0; j < count0 + t; ++j) {
                // A non-null last replaces row count0 - 1 for every token; that row of values is
                // then not read.
                const float *row = last && j == count0 - 1 ? last : values + std::size_t(j) * width;
                sum += et[j] * double(row[c]);
            }
            out[std::size_t(t) * outStride + c] = double(float(sum / z));
        }
    }
}

} // namespace

const Kernels &scalarKernels()
{
    static const Kernels k{"scalar", linear, scores, exps, roundedExp, values, maxScore};
    return k;
}

} // namespace corvel::tamso
