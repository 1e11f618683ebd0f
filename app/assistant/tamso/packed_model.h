#pragma once

// The weight matrices rearranged for the fast session: rows in groups of packRows, each
// group stored column by column, so one load gives the same column of packRows rows and
// every row's dot product still runs over its columns in ascending order.
//
// The query-key-value projection is stored head by head: the query, key and value rows of
// head h, then zero rows up to whole groups, so the thread that computes a head's rows can
// go on to that head's attention without waiting for anyone.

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
    PackedMatrix queryKeyValue; // headRows(W, H) rows per head, in head order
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

// Rows of one head in the packed query-key-value projection: its d query, d key and d value
// rows, rounded up to whole groups.
inline int headRows(int width, int heads)
{
    return (3 * (width / heads) + packRows - 1) / packRows * packRows;
}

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
