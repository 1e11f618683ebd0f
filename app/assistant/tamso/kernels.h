#pragma once

// The inner loops of the fast session, one set per instruction-set level. Every variant
// computes each output element as one double sum in ascending order of its terms; only
// independent sums share a vector, and a block of several tokens keeps one accumulator per
// token and row (or position, or column), so each loaded weight serves several tokens and
// each loaded input several rows without changing any sum. A float32 product is exact in
// double, so a fused multiply-add rounds exactly like the separate multiply and add.

#include "app/assistant/tamso/tamso_generation.h"

namespace corvel::tamso {

// Row strides of the attention scratch and of the transposed key cache are multiples of
// this, so that the vector kernels may read and write whole vectors past the last position
// they were asked for (never past the row).
constexpr int positionPad = 32;

struct LinearTask
{
    const float *packed; // PackedModel data of the matrix
    int cols;
    int rows;
    const double *x; // tokens rows of cols inputs each
    int tokens;
    float *out; // tokens rows of outStride outputs each
    int outStride;
};

struct Kernels
{
    const char *name;
    // Rows of groups [groupBegin, groupEnd) for every token of the task.
    void (*linear)(const LinearTask &task, int groupBegin, int groupEnd);
    // Attention scores of tokens queries (token t's d entries at q + t * d) against the
    // keys of positions 0..count-1: out[t * outStride + j] = float(scale * (sum over c < d,
    // ascending, of q[c] * keysT[c * stride + j])). No key past count is read; entries of
    // out up to count rounded up to positionPad may be written (outStride is a multiple of
    // positionPad, count at most outStride).
    void (*scores)(const double *q, int tokens, const float *keysT, int stride, int d, int count,
                   double scale, float *out, int outStride);
    // e[j] = double(float(exp(double(score[j]) - double(m)))), j < count: exactly what
    // std::exp gives, rounded to float32 as the model stores it.
    void (*exps)(const float *score, int count, float m, double *e);
    // e[j] = double(float(std::exp(x[j]))), j < count: the rounding step of exps on its own.
    void (*roundedExp)(const double *x, int count, double *e);
    // Weighted values of tokens consecutive positions, token t seeing count0 + t of them:
    // out[t * outStride + c] = double(float((sum over j < count0 + t, ascending, of
    // e[t * eStride + j] * values[j * width + c]) / z)), c < d, where z is the ascending
    // sum of the same e[t * eStride + j]. With last (one token only), the row of the last
    // position is read from last instead of values.
    void (*values)(const double *e, int eStride, int tokens, int count0, const float *values,
                   int width, int d, double *out, int outStride, const float *last);
    // The largest of count scores, NaN as soon as one is NaN (the sign of a zero maximum is
    // unspecified: it only ever has other scores subtracted from it).
    float (*maxScore)(const float *score, int count);
};

const Kernels &scalarKernels();
const Kernels &avx2Kernels();
const Kernels &avx512Kernels();

} // namespace corvel::tamso
