#pragma once

// The inner loops of the fast session, one set per instruction-set level. Every variant
// computes each output element as one double sum in ascending order of its terms; only
// independent sums share a vector. A float32 product is exact in double, so a fused
// multiply-add rounds exactly like the separate multiply and add.

#include "app/assistant/tamso/tamso_generation.h"

namespace corvel::tamso {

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
    // Rows of groups [groupBegin, groupEnd) for every token of the task.
    void (*linear)(const LinearTask &task, int groupBegin, int groupEnd);
    // out[j] = float(scale * sum over c < d of q[c] * keysT[c * context + j]), j < count.
    void (*scores)(const float *q, const float *keysT, int context, int d, int count, double scale,
                   float *out);
    // out[c] = float((sum over j < count of e[j] * values[j * width + c]) / z), c < d.
    void (*values)(const float *e, int count, const float *values, int width, int d, double z,
                   float *out);
};

const Kernels &scalarKernels();
const Kernels &avx2Kernels();
const Kernels &avx512Kernels();

} // namespace corvel::tamso
