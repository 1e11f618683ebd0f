/*
 * Copies the weight matrices into one zeroed, 64-byte aligned buffer, in groups of packRows rows.
 * packModel goes over the layers twice: the first pass only hands out offsets, which fixes the
 * total size, and the second fills the buffer through packMatrix. The PackedMatrix records made in
 * the first pass steer the second, so both must agree on every row count and on the order of
 * query, key and value rows.
 */
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/tamso_weights.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace corvel::tamso {

namespace {

// Reserves space at next and moves next past it without writing anything. 20 rows need (20 + 15) /
// 16 = 2 groups, so storage for 32 rows.
PackedMatrix plan(std::size_t &next, int rows, int cols)
{
    PackedMatrix m;
    m.offset = next;
    m.rows = rows;
    m.cols = cols;
    m.groups = (rows + packRows - 1) / packRows;
    next += std::size_t(m.groups) * packRows * std::size_t(cols);
    // Keep every matrix on its own cache line.
    next = (next + 15) & ~std::size_t(15);
    return m;
}

} // namespace

void packMatrix(float *out, const PackedMatrix &m, const float *rowMajor)
{
    for (int g = 0; g < m.groups; ++g) {
        float *group = out + m.offset + std::size_t(g) * packRows * m.cols;
        for (int k = 0; k < packRows; ++k) {
            const int row = g * packRows + k;
            if (row >= m.rows)
                continue;
            const float *src = rowMajor + std::size_t(row) * m.cols;
            // Column j of row k lands at j * packRows + k: row 17, column 2 goes to group 1, index
            // 2 * 16 + 1 = 33.
            for (int j = 0; j < m.cols; ++j)
                group[std::size_t(j) * packRows + k] = src[j];
        }
    }
}

PackedModel packModel(const TamsoWeights &model)
{
    const TamsoLayout layout = model.layout();
    const int W = model.width(), F = model.hidden();
    PackedModel p;
    std::size_t next = 0;
    for (int l = 0; l < model.layers(); ++l) {
        PackedLayer layer;
        layer.queryKeyValue = plan(next, model.heads() * headRows(W, model.heads()), W);
        layer.attentionOutput = plan(next, W, W);
        layer.feedForwardInput = plan(next, F, W);
        layer.feedForwardOutput = plan(next, W, F);
        p.layers.push_back(layer);
    }
    p.logits = plan(next, model.info().vocab, W);
    p.size = next;
    p.data.reset(new (std::align_val_t(64)) float[next]);
    // packMatrix skips padding rows and new leaves floats uninitialised, so the zeros in the
    // padding come from here.
    std::memset(p.data.get(), 0, next * sizeof(float));

    const float *w = model.weights().data();
    const int H = model.heads(), d = W / H, perHead = headRows(W, H);
    std::vector<float> byHead(std::size_t(H) * perHead * W);
    for (int l = 0; l < model.layers(); ++l) {
        const PackedLayer &layer = p.layers[std::size_t(l)];
        // Query rows h·d.., key rows W + h·d.., value rows 2W + h·d.. of the file's matrix.
        const float *qkv = w + layout.queryKeyValue(l);
        std::fill(byHead.begin(), byHead.end(), 0.0f);
        // With W = 64 and H = 4, d is 16 and perHead 48: the first value row of head 1 moves from
        // row 2 * 64 + 16 = 144 to row 48 + 32 = 80.
        for (int h = 0; h < H; ++h)
            for (int part = 0; part < 3; ++part)
                for (int c = 0; c < d; ++c)
                    std::memcpy(byHead.data() + (std::size_t(h) * perHead + part * d + c) * W,
                                qkv + (std::size_t(part) * W + h * d + c) * W,
                                std::size_t(W) * sizeof(float));
        packMatrix(p.data.get(), layer.queryKeyValue, byHead.data());
        packMatrix(p.data.get(), layer.attentionOutput, w + layout.attentionOutput(l));
        packMatrix(p.data.get(), layer.feedForwardInput, w + layout.feedForwardInput(l));
        packMatrix(p.data.get(), layer.feedForwardOutput, w + layout.feedForwardOutput(l));
    }
    packMatrix(p.data.get(), p.logits, w + layout.tokenEmbedding());
    return p;
}

} // namespace corvel::tamso
