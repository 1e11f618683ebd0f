#pragma once

// The weight matrices rearranged for the fast session: rows in groups of packRows, each
// group stored column by column, so one load gives the same column of packRows rows and
// every row's dot product still runs over its columns in ascending order.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace corvel {
class TamsoWeights;
}

namespace corvel::tamso {

constexpr int packRows = 16;

struct PackedMatrix
{
    std::size_t offset = 0; // into PackedModel::data
    int rows = 0;
    int cols = 0;
    int groups = 0; // rows rounded up to whole groups; padding rows are zero
};

struct PackedLayer
{
    PackedMatrix queryKeyValue;
    PackedMatrix attentionOutput;
    PackedMatrix feedForwardInput;
    PackedMatrix feedForwardOutput;
};

struct PackedModel
{
    struct AlignedDelete
    {
        void operator()(float *p) const { ::operator delete[](p, std::align_val_t(64)); }
    };

    std::unique_ptr<float[], AlignedDelete> data;
    std::size_t size = 0;
    std::vector<PackedLayer> layers;
    PackedMatrix logits; // the token embedding, which doubles as the output projection

    const float *at(const PackedMatrix &m) const { return data.get() + m.offset; }
};

PackedModel packModel(const TamsoWeights &model);

// Writes the row-major rows × cols matrix into out at m's offset (the padding rows are left
// as they are).
void packMatrix(float *out, const PackedMatrix &m, const float *rowMajor);

// Built on first use and shared by every copy of one loaded model.
struct PackedCache
{
    std::once_flag once;
    PackedModel model;
};

} // namespace corvel::tamso
