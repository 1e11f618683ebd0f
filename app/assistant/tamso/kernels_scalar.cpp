#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"

namespace corvel::tamso {

namespace {

void linear(const LinearTask &t, int groupBegin, int groupEnd)
{
    for (int g = groupBegin; g < groupEnd; ++g) {
        const float *group = t.packed + std::size_t(g) * packRows * t.cols;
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

void scores(const float *q, const float *keysT, int context, int d, int count, double scale,
            float *out)
{
    for (int j = 0; j < count; ++j) {
        double sum = 0.0;
        for (int c = 0; c < d; ++c)
            sum += double(q[c]) * double(keysT[std::size_t(c) * context + j]);
        out[j] = float(scale * sum);
    }
}

void values(const float *e, int count, const float *values, int width, int d, double z, float *out)
{
    for (int c = 0; c < d; ++c) {
        double sum = 0.0;
        for (int j = 0; j < count; ++j)
            sum += double(e[j]) * double(values[std::size_t(j) * width + c]);
        out[c] = float(sum / z);
    }
}

} // namespace

const Kernels &scalarKernels()
{
    static const Kernels k{linear, scores, values};
    return k;
}

} // namespace corvel::tamso
