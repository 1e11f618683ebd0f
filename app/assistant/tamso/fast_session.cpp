#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/score_rules.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/worker_team.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>

namespace corvel::tamso {

namespace {

// Prompt tokens processed together: each weight row is read once per block and used for
// every token in it.
constexpr int blockTokens = 48;
// Tokens of one item of a prompt block: the attention of one head, or one share of a
// product's rows.
constexpr int tileTokens = 12;

const Kernels &kernelsOf(TamsoKernel kernel)
{
    switch (kernel) {
    case TamsoKernel::avx512:
        return avx512Kernels();
    case TamsoKernel::avx2:
        return avx2Kernels();
    default:
        return scalarKernels();
    }
}

// Cache-line aligned, so that rows written by different threads share no line.
template <typename T> class Buffer
{
public:
    void resize(std::size_t n)
    {
        m_data.reset(new (std::align_val_t(64)) T[n]());
        m_size = n;
    }
    T *data() { return m_data.get(); }
    const T *data() const { return m_data.get(); }
    T &operator[](std::size_t i) { return m_data[i]; }
    std::size_t size() const { return m_size; }

private:
    struct Delete
    {
        void operator()(T *p) const { ::operator delete[](p, std::align_val_t(64)); }
    };
    std::unique_ptr<T[], Delete> m_data;
    std::size_t m_size = 0;
};

int roundUp(int n, int to)
{
    return (n + to - 1) / to * to;
}

// The values a generation step shares between its stages are read and written only through
// these (see WorkerTeam: a thread that resumes late may still be reading them).
template <typename T> T loadShared(T &v)
{
    return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
}

template <typename T> void storeShared(T &at, T v)
{
    std::atomic_ref<T>(at).store(v, std::memory_order_relaxed);
}

class FastSession final : public TamsoSession
{
public:
    FastSession(const TamsoWeights &model, TamsoKernel kernel, int threads,
                std::chrono::nanoseconds helpAfter)
        : m_w(model.weights().data()), m_layout(model.layout()), m_packed(model.packed()),
          m_kernels(kernelsOf(kernel)), m_width(model.width()), m_heads(model.heads()),
          m_hidden(model.hidden()), m_layers(model.layers()), m_context(model.info().context),
          m_vocab(model.info().vocab), m_headRows(headRows(m_width, m_heads)),
          m_stride(roundUp(m_context, positionPad)), m_team(std::max(1, threads), helpAfter)
    {
        const std::size_t W = std::size_t(m_width), F = std::size_t(m_hidden);
        const std::size_t C = std::size_t(m_context), T = blockTokens;
        const std::size_t S = std::size_t(m_stride), d = W / std::size_t(m_heads);
        m_keysT.resize(std::size_t(m_layers) * W * S);
        m_values.resize(std::size_t(m_layers) * C * W);
        m_x.resize(T * W);
        m_norm.resize(T * W);
        m_qkv.resize(T * std::size_t(m_heads) * std::size_t(m_headRows));
        m_attention.resize(T * W);
        m_y.resize(T * W);
        m_u.resize(T * F);
        m_relu.resize(T * F);
        m_logits.resize(std::size_t(m_vocab));
        m_tokenX.resize(W);
        m_tokenAttention.resize(W);
        m_tokenRelu.resize(F);
        const std::size_t workers = std::size_t(m_team.size());
        m_scratch.resize(workers);
        const std::size_t itemRows = std::size_t(std::max(m_headRows, 4 * packRows));
        for (Scratch &s : m_scratch) {
            s.norm.resize(W);
            s.q.resize(tileTokens * d);
            s.score.resize(tileTokens * S);
            s.e.resize(tileTokens * S);
            s.x.resize(W);
            s.input.resize(std::max(W, F));
            s.rows.resize(itemRows);
            s.relu.resize(itemRows);
            s.head.resize(d);
        }
        buildTokenProgram();
        m_tokenWork = [this](WorkerTeam::Step step, int stage, int begin, int, int worker) {
            tokenStep(step, m_tokenProgram[std::size_t(stage)], begin, worker);
        };
    }

    std::span<const float> feed(std::span<const int> ids, const std::stop_token &stop) override
    {
        while (!ids.empty()) {
            if (stop.stop_requested())
                return {};
            const std::size_t n = std::min<std::size_t>(ids.size(), blockTokens);
            const std::span<const int> now = ids.first(n);
            ids = ids.subspan(n);
            if (n == 1)
                token(now[0], ids.empty());
            else
                block(now, ids.empty());
        }
        return {m_logits.data(), m_logits.size()};
    }

private:
    enum class Kind
    {
        attentionNorm,   // a prompt block: the norm of every token into m_norm
        headAttend,      // one token: a head's query, key and value rows, then its attention
        queryKeyValue,   // a prompt block: query, key and value rows, keys and values cached
        attend,          // a prompt block: attention of one head for one tile of tokens
        output,          // attention output rows, added to the residual stream
        feedForwardNorm, // a prompt block: the norm of every token into m_norm
        feedForwardIn,   // feed-forward input rows, ReLU applied by the same thread
        feedForwardOut,  // feed-forward output rows, added to the residual stream
        logits,          // the output projection of the last token
    };

    struct Stage
    {
        Kind kind;
        int layer;
        int items;
        int groupsPerItem = 0; // product stages
        int tokenChunks = 1;   // product and attention stages: tiles of tokens per row share
    };

    struct Scratch
    {
        Buffer<double> norm; // this thread's copy of one token's norm
        std::int64_t normKey = -1;
        Buffer<double> q;
        Buffer<float> score;
        Buffer<double> e;
        // A generation step's stage inputs as this thread copied them, and its result of
        // the item it computes.
        Buffer<float> x;
        Buffer<double> input;
        Buffer<float> rows;
        Buffer<double> relu;
        Buffer<double> head;
    };

    // The normalised vector, stored as float32 and handed on as doubles.
    void normInto(const float *x, std::int64_t g, double *out) const
    {
        const int n = m_width;
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += double(x[i]) * double(x[i]);
        const double k = 1.0 / std::sqrt(s / double(n) + 0.00001);
        for (int i = 0; i < n; ++i)
            out[i] = double(float((double(x[i]) * k) * double(m_w[g + i])));
    }

    // The norm of the one token of a generation step, computed by each thread that needs it
    // instead of by one thread that everyone would have to wait for.
    const double *tokenNorm(int stage, std::int64_t gain, int worker, const float *x)
    {
        Scratch &s = m_scratch[std::size_t(worker)];
        const std::int64_t key = m_runs * WorkerTeam::maxStages + stage;
        if (s.normKey != key) {
            normInto(x, gain, s.norm.data());
            s.normKey = key;
        }
        return s.norm.data();
    }

    Stage product(Kind kind, int layer, const PackedMatrix &m, int tokens) const
    {
        const int threads = m_team.size();
        if (tokens == 1) {
            // Alone, a thread takes four groups at a time, which keeps the kernel's rows in
            // flight; a team splits finer, so that the thread left with one item more than
            // the others holds the stage up by as little as possible.
            const int per = std::clamp(m.groups / (16 * threads), 1, 4);
            return {kind, layer, (m.groups + per - 1) / per, per, 1};
        }
        const int chunks = (tokens + tileTokens - 1) / tileTokens;
        return {kind, layer, (m.groups + 1) / 2 * chunks, 2, chunks};
    }

    // Runs the rows and tokens of items [begin, end) of a product stage, then after(first
    // row, end row, first token, end token) for each part, on the same thread. Items are
    // numbered row share by row share, each share split into tiles of tokens.
    template <typename After>
    void productItems(const Stage &st, const PackedMatrix &m, const double *x, int tokens,
                      float *out, int outStride, int begin, int end, After after)
    {
        const LinearTask all{m_packed.at(m), m.cols, m.rows, x, tokens, out, outStride};
        const auto rowsOf = [&](int g0, int g1) {
            return std::pair(g0 * packRows, std::min(m.rows, g1 * packRows));
        };
        if (st.tokenChunks == 1) {
            const int g0 = begin * st.groupsPerItem;
            const int g1 = std::min(m.groups, end * st.groupsPerItem);
            m_kernels.linear(all, g0, g1);
            const auto [r0, r1] = rowsOf(g0, g1);
            after(r0, r1, 0, tokens);
            return;
        }
        if (begin == 0 && end == st.items) {
            // The whole stage on one thread: one call, so that the kernel keeps each group's
            // weights in its caches for every token.
            m_kernels.linear(all, 0, m.groups);
            after(0, m.rows, 0, tokens);
            return;
        }
        for (int item = begin; item < end; ++item) {
            const int g0 = item / st.tokenChunks * st.groupsPerItem;
            const int g1 = std::min(m.groups, g0 + st.groupsPerItem);
            const int t0 = item % st.tokenChunks * tileTokens;
            const int t1 = std::min(tokens, t0 + tileTokens);
            LinearTask part = all;
            part.x = x + std::size_t(t0) * m.cols;
            part.tokens = t1 - t0;
            part.out = out + std::size_t(t0) * outStride;
            m_kernels.linear(part, g0, g1);
            const auto [r0, r1] = rowsOf(g0, g1);
            after(r0, r1, t0, t1);
        }
    }

    // Attention of head h for tokens [t0, t1) of the block starting at position p0; the
    // queries are in m_qkv, the keys and values of every position up to t1 in the caches.
    void attendHead(int layer, int h, int p0, int t0, int t1, int worker)
    {
        const int W = m_width, d = W / m_heads, S = m_stride;
        const int qkvStride = m_heads * m_headRows;
        const double scale = 1.0 / std::sqrt(double(d));
        const float *keysT =
            m_keysT.data() + (std::size_t(layer) * W + std::size_t(h) * d) * std::size_t(S);
        const float *values = m_values.data() + std::size_t(layer) * m_context * W + h * d;
        Scratch &s = m_scratch[std::size_t(worker)];
        const Kernels &k = m_kernels;
        for (int t = t0; t < t1; t += tileTokens) {
            const int n = std::min(tileTokens, t1 - t);
            const int count0 = p0 + t + 1;
            for (int a = 0; a < n; ++a) {
                const float *q = m_qkv.data() + std::size_t(t + a) * qkvStride + h * m_headRows;
                for (int c = 0; c < d; ++c)
                    s.q[std::size_t(a) * d + c] = double(q[c]);
            }
            k.scores(s.q.data(), n, keysT, S, d, count0 + n - 1, scale, s.score.data(), S);
            for (int a = 0; a < n; ++a) {
                const float *score = s.score.data() + std::size_t(a) * S;
                const int count = count0 + a;
                k.exps(score, count, k.maxScore(score, count), s.e.data() + std::size_t(a) * S);
            }
            k.values(s.e.data(), S, n, count0, values, W, d,
                     m_attention.data() + std::size_t(t) * W + h * d, W, nullptr);
        }
    }

    // Copies the key and value rows among rows [r0, r1) of the query-key-value output of
    // tokens [t0, t1) into the caches.
    void cacheKeysValues(int layer, int p0, int r0, int r1, int t0, int t1)
    {
        const int W = m_width, d = W / m_heads, S = m_stride;
        const int qkvStride = m_heads * m_headRows;
        float *keysT = m_keysT.data() + std::size_t(layer) * W * S;
        float *values = m_values.data() + std::size_t(layer) * m_context * W;
        for (int h = r0 / m_headRows; h * m_headRows < r1; ++h) {
            const int base = h * m_headRows;
            // Rows base + d .. base + 2d hold the head's keys, the next d its values.
            for (int c = std::max(0, r0 - base - d); c < std::min(d, r1 - base - d); ++c) {
                const float *in = m_qkv.data() + base + d + c;
                float *key = keysT + std::size_t(h * d + c) * S + p0;
                for (int t = t0; t < t1; ++t)
                    key[t] = in[std::size_t(t) * qkvStride];
            }
            for (int c = std::max(0, r0 - base - 2 * d); c < std::min(d, r1 - base - 2 * d); ++c) {
                const float *in = m_qkv.data() + base + 2 * d + c;
                float *value = values + std::size_t(p0) * W + h * d + c;
                for (int t = t0; t < t1; ++t)
                    value[std::size_t(t) * W] = in[std::size_t(t) * qkvStride];
            }
        }
    }

    void residualRows(const float *y, int r0, int r1, int t0, int t1)
    {
        const int W = m_width;
        for (int t = t0; t < t1; ++t) {
            float *x = m_x.data() + std::size_t(t) * W;
            const float *yt = y + std::size_t(t) * W;
            for (int r = r0; r < r1; ++r)
                x[r] = float(double(x[r]) + double(yt[r]));
        }
    }

    void runStage(int index, const Stage &st, int begin, int end, int worker)
    {
        const int W = m_width, F = m_hidden, T = m_tokens, p0 = m_position;
        const PackedLayer *layer =
            st.layer < m_layers ? &m_packed.layers[std::size_t(st.layer)] : nullptr;
        switch (st.kind) {
        case Kind::attentionNorm:
        case Kind::feedForwardNorm: {
            const std::int64_t gain = st.kind == Kind::attentionNorm
                                          ? m_layout.attentionNorm(st.layer)
                                          : m_layout.feedForwardNorm(st.layer);
            for (int t = begin; t < end; ++t)
                normInto(m_x.data() + std::size_t(t) * W, gain, m_norm.data() + std::size_t(t) * W);
            break;
        }
        case Kind::headAttend:
            break; // generation steps only (tokenStep)
        case Kind::queryKeyValue:
            productItems(st, layer->queryKeyValue, m_norm.data(), T, m_qkv.data(),
                         m_heads * m_headRows, begin, end, [&](int r0, int r1, int t0, int t1) {
                             cacheKeysValues(st.layer, p0, r0, r1, t0, t1);
                         });
            break;
        case Kind::attend:
            for (int item = begin; item < end; ++item) {
                const int h = item / st.tokenChunks, t0 = item % st.tokenChunks * tileTokens;
                attendHead(st.layer, h, p0, t0, std::min(T, t0 + tileTokens), worker);
            }
            break;
        case Kind::output:
            productItems(
                st, layer->attentionOutput, m_attention.data(), T, m_y.data(), W, begin, end,
                [&](int r0, int r1, int t0, int t1) { residualRows(m_y.data(), r0, r1, t0, t1); });
            break;
        case Kind::feedForwardIn: {
            const double *x =
                T == 1 ? tokenNorm(index, m_layout.feedForwardNorm(st.layer), worker, m_x.data())
                       : m_norm.data();
            productItems(st, layer->feedForwardInput, x, T, m_u.data(), F, begin, end,
                         [&](int r0, int r1, int t0, int t1) {
                             for (int t = t0; t < t1; ++t) {
                                 const float *u = m_u.data() + std::size_t(t) * F;
                                 double *out = m_relu.data() + std::size_t(t) * F;
                                 for (int r = r0; r < r1; ++r)
                                     out[r] = double(relu(u[r]));
                             }
                         });
            break;
        }
        case Kind::feedForwardOut:
            productItems(
                st, layer->feedForwardOutput, m_relu.data(), T, m_y.data(), W, begin, end,
                [&](int r0, int r1, int t0, int t1) { residualRows(m_y.data(), r0, r1, t0, t1); });
            break;
        case Kind::logits: {
            const double *x =
                tokenNorm(index, m_layout.finalNorm(), worker, m_x.data() + std::size_t(T - 1) * W);
            productItems(st, m_packed.logits, x, 1, m_logits.data(), 0, begin, end,
                         [](int, int, int, int) {});
            break;
        }
        }
    }

    void run()
    {
        ++m_runs;
        m_items.clear();
        for (const Stage &st : m_program)
            m_items.push_back(st.items);
        m_team.run(m_items, [this](WorkerTeam::Step, int s, int begin, int end, int worker) {
            runStage(s, m_program[std::size_t(s)], begin, end, worker);
        });
    }

    void embed(std::span<const int> ids)
    {
        const int W = m_width;
        for (std::size_t t = 0; t < ids.size(); ++t) {
            const float *token = m_w + std::int64_t(ids[t]) * W;
            const float *pos = m_w + m_layout.positionEmbedding() +
                               (std::int64_t(m_position) + std::int64_t(t)) * W;
            float *x = m_x.data() + std::size_t(t) * W;
            for (int i = 0; i < W; ++i)
                x[i] = float(double(token[i]) + double(pos[i]));
        }
    }

    Stage logitsStage() const { return product(Kind::logits, m_layers, m_packed.logits, 1); }

    // A generation step: four stages per layer and one for the logits, the same for every
    // step, run as one repeatable run of the team. Items compute from the thread's own copy
    // of the stage's inputs into its own scratch; the thread that publishes an item writes
    // only that item's rows of the shared values.
    void buildTokenProgram()
    {
        for (int l = 0; l < m_layers; ++l) {
            const PackedLayer &layer = m_packed.layers[std::size_t(l)];
            m_tokenProgram.push_back({Kind::headAttend, l, m_heads});
            m_tokenProgram.push_back(product(Kind::output, l, layer.attentionOutput, 1));
            m_tokenProgram.push_back(product(Kind::feedForwardIn, l, layer.feedForwardInput, 1));
            m_tokenProgram.push_back(product(Kind::feedForwardOut, l, layer.feedForwardOutput, 1));
        }
        m_tokenProgram.push_back(logitsStage());
        for (const Stage &st : m_tokenProgram)
            m_tokenItems.push_back(st.items);
    }

    void token(int id, bool withLogits)
    {
        const int W = m_width;
        const float *token = m_w + std::int64_t(id) * W;
        const float *pos = m_w + m_layout.positionEmbedding() + std::int64_t(m_position) * W;
        for (int i = 0; i < W; ++i)
            storeShared(m_tokenX[std::size_t(i)], float(double(token[i]) + double(pos[i])));
        m_tokenPosition.store(m_position, std::memory_order_release);
        const std::size_t stages = m_tokenItems.size() - (withLogits ? 0 : 1);
        m_team.run(std::span<const int>(m_tokenItems.data(), stages), m_tokenWork, true);
        m_position += 1;
    }

    // Copies a shared vector into this thread's scratch.
    template <typename T> static void copyShared(Buffer<T> &from, int n, T *to)
    {
        for (int i = 0; i < n; ++i)
            to[i] = loadShared(from[std::size_t(i)]);
    }

    // The first and end group of a product item of a generation step.
    static std::pair<int, int> groupsOf(const Stage &st, const PackedMatrix &m, int item)
    {
        const int g0 = item * st.groupsPerItem;
        return {g0, std::min(m.groups, g0 + st.groupsPerItem)};
    }

    // Groups [g0, g1) of m times x into out, which holds just those rows.
    void rowsInto(const PackedMatrix &m, int g0, int g1, const double *x, float *out) const
    {
        const LinearTask task{m_packed.at(m) + std::size_t(g0) * packRows * m.cols,
                              m.cols,
                              m.rows - g0 * packRows,
                              x,
                              1,
                              out,
                              0};
        m_kernels.linear(task, 0, g1 - g0);
    }

    const PackedMatrix &matrixOf(const Stage &st) const
    {
        switch (st.kind) {
        case Kind::output:
            return m_packed.layers[std::size_t(st.layer)].attentionOutput;
        case Kind::feedForwardIn:
            return m_packed.layers[std::size_t(st.layer)].feedForwardInput;
        case Kind::feedForwardOut:
            return m_packed.layers[std::size_t(st.layer)].feedForwardOutput;
        case Kind::logits:
            return m_packed.logits;
        default:
            return m_packed.layers[std::size_t(st.layer)].queryKeyValue;
        }
    }

    void tokenStep(WorkerTeam::Step step, const Stage &st, int item, int worker)
    {
        using Step = WorkerTeam::Step;
        Scratch &s = m_scratch[std::size_t(worker)];
        const int W = m_width, d = W / m_heads;
        const int p = m_tokenPosition.load(std::memory_order_acquire);
        if (step == Step::prepare) {
            copyShared(m_tokenX, W, s.x.data());
            switch (st.kind) {
            case Kind::headAttend:
                normInto(s.x.data(), m_layout.attentionNorm(st.layer), s.norm.data());
                break;
            case Kind::feedForwardIn:
                normInto(s.x.data(), m_layout.feedForwardNorm(st.layer), s.norm.data());
                break;
            case Kind::logits:
                normInto(s.x.data(), m_layout.finalNorm(), s.norm.data());
                break;
            case Kind::output:
                copyShared(m_tokenAttention, W, s.input.data());
                break;
            case Kind::feedForwardOut:
                copyShared(m_tokenRelu, m_hidden, s.input.data());
                break;
            default:
                break;
            }
            return;
        }
        if (st.kind == Kind::headAttend) {
            const int h = item;
            const float *k = s.rows.data() + d, *v = s.rows.data() + 2 * d;
            if (step == Step::compute) {
                const PackedMatrix &m = m_packed.layers[std::size_t(st.layer)].queryKeyValue;
                const int groups = m_headRows / packRows;
                rowsInto(m, h * groups, (h + 1) * groups, s.norm.data(), s.rows.data());
                attendToken(st.layer, h, p, s);
                return;
            }
            float *keysT = m_keysT.data() + std::size_t(st.layer) * W * m_stride;
            float *values = m_values.data() + (std::size_t(st.layer) * m_context + p) * W;
            for (int c = 0; c < d; ++c) {
                storeShared(keysT[std::size_t(h * d + c) * m_stride + p], k[c]);
                storeShared(values[h * d + c], v[c]);
                storeShared(m_tokenAttention[std::size_t(h * d + c)], s.head[std::size_t(c)]);
            }
            return;
        }
        const PackedMatrix &m = matrixOf(st);
        const auto [g0, g1] = groupsOf(st, m, item);
        const int r0 = g0 * packRows, rows = std::min(m.rows, g1 * packRows) - r0;
        if (step == Step::compute) {
            const double *x = st.kind == Kind::output || st.kind == Kind::feedForwardOut
                                  ? s.input.data()
                                  : s.norm.data();
            rowsInto(m, g0, g1, x, s.rows.data());
            if (st.kind == Kind::output || st.kind == Kind::feedForwardOut)
                for (int r = 0; r < rows; ++r)
                    s.rows[std::size_t(r)] =
                        float(double(s.x[std::size_t(r0 + r)]) + double(s.rows[std::size_t(r)]));
            else if (st.kind == Kind::feedForwardIn)
                for (int r = 0; r < rows; ++r)
                    s.relu[std::size_t(r)] = double(relu(s.rows[std::size_t(r)]));
            return;
        }
        for (int r = 0; r < rows; ++r) {
            const std::size_t at = std::size_t(r0 + r);
            switch (st.kind) {
            case Kind::feedForwardIn:
                storeShared(m_tokenRelu[at], s.relu[std::size_t(r)]);
                break;
            case Kind::logits:
                storeShared(m_logits[at], s.rows[std::size_t(r)]);
                break;
            default:
                storeShared(m_tokenX[at], s.rows[std::size_t(r)]);
                break;
            }
        }
    }

    // Attention of head h of a generation step at position p: positions before p from the
    // caches, position p from this thread's own key and value rows (the caches get them
    // only when the item is published).
    void attendToken(int layer, int h, int p, Scratch &s) const
    {
        const int W = m_width, d = W / m_heads, S = m_stride;
        const double scale = 1.0 / std::sqrt(double(d));
        const float *q = s.rows.data(), *k = q + d, *v = q + 2 * d;
        const float *keysT =
            m_keysT.data() + (std::size_t(layer) * W + std::size_t(h) * d) * std::size_t(S);
        const float *values = m_values.data() + std::size_t(layer) * m_context * W + h * d;
        for (int c = 0; c < d; ++c)
            s.q[std::size_t(c)] = double(q[c]);
        const Kernels &kn = m_kernels;
        float *score = s.score.data();
        kn.scores(s.q.data(), 1, keysT, S, d, p, scale, score, S);
        double own = 0.0;
        for (int c = 0; c < d; ++c)
            own += s.q[std::size_t(c)] * double(k[c]);
        score[p] = float(scale * own);
        kn.exps(score, p + 1, kn.maxScore(score, p + 1), s.e.data());
        kn.values(s.e.data(), S, 1, p + 1, values, W, d, s.head.data(), W, v);
    }

    // A prompt block: seven stages per layer, the norms shared instead of computed by every
    // thread for every token.
    void block(std::span<const int> ids, bool withLogits)
    {
        const int n = int(ids.size());
        embed(ids);
        m_tokens = n;
        m_program.clear();
        const int chunks = (n + tileTokens - 1) / tileTokens;
        for (int l = 0; l < m_layers; ++l) {
            const PackedLayer &layer = m_packed.layers[std::size_t(l)];
            m_program.push_back({Kind::attentionNorm, l, n});
            m_program.push_back(product(Kind::queryKeyValue, l, layer.queryKeyValue, n));
            m_program.push_back({Kind::attend, l, m_heads * chunks, 0, chunks});
            m_program.push_back(product(Kind::output, l, layer.attentionOutput, n));
            m_program.push_back({Kind::feedForwardNorm, l, n});
            m_program.push_back(product(Kind::feedForwardIn, l, layer.feedForwardInput, n));
            m_program.push_back(product(Kind::feedForwardOut, l, layer.feedForwardOutput, n));
        }
        if (withLogits)
            m_program.push_back(logitsStage());
        run();
        m_position += n;
    }

    const float *m_w;
    TamsoLayout m_layout;
    const PackedModel &m_packed;
    const Kernels &m_kernels;
    int m_width, m_heads, m_hidden, m_layers, m_context, m_vocab;
    int m_headRows; // rows of one head in the packed query-key-value projection
    int m_stride;   // positions per row of the transposed key cache and the score scratch
    int m_position = 0;
    int m_tokens = 0; // tokens of the block being run
    std::int64_t m_runs = 0;
    std::vector<Stage> m_program;
    std::vector<int> m_items;
    Buffer<float> m_keysT;  // per layer, row c holds column c of the keys of every position
    Buffer<float> m_values; // per layer, row p holds the values of position p
    Buffer<float> m_x, m_qkv, m_y, m_u, m_logits;
    Buffer<double> m_norm, m_attention, m_relu;
    std::vector<Scratch> m_scratch;
    // A generation step: its program, its shared values and its position.
    std::vector<Stage> m_tokenProgram;
    std::vector<int> m_tokenItems;
    WorkerTeam::Work m_tokenWork;
    Buffer<float> m_tokenX;
    Buffer<double> m_tokenAttention, m_tokenRelu;
    std::atomic<int> m_tokenPosition{0};
    // Last, so that its threads have stopped before anything they may read goes away.
    WorkerTeam m_team;
};

bool cpuHas(TamsoKernel kernel)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    switch (kernel) {
    case TamsoKernel::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case TamsoKernel::avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
               __builtin_cpu_supports("fma");
    default:
        return kernel == TamsoKernel::scalar;
    }
#else
    return kernel == TamsoKernel::scalar;
#endif
}

} // namespace

std::vector<TamsoKernel> supportedKernels()
{
    std::vector<TamsoKernel> kernels{TamsoKernel::scalar};
    for (TamsoKernel k : {TamsoKernel::avx2, TamsoKernel::avx512})
        if (cpuHas(k))
            kernels.push_back(k);
    return kernels;
}

TamsoKernel bestKernel()
{
    static const TamsoKernel best = supportedKernels().back();
    return best;
}

const char *kernelName(TamsoKernel kernel)
{
    switch (kernel) {
    case TamsoKernel::automatic:
        return "automatic";
    case TamsoKernel::reference:
        return "reference";
    case TamsoKernel::scalar:
        return scalarKernels().name;
    case TamsoKernel::avx2:
        return avx2Kernels().name;
    case TamsoKernel::avx512:
        return avx512Kernels().name;
    }
    return "unknown";
}

int defaultThreads(const TamsoWeights &model)
{
    // Below about a quarter of a million weights per thread, meeting between the stages of
    // a token costs more than the split saves.
    const auto byModel = std::int64_t(model.weights().size()) / 250'000;
    const auto cores = std::int64_t(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<std::int64_t>(byModel, 1, cores));
}

std::unique_ptr<TamsoSession> makeFastSession(const TamsoWeights &model, TamsoKernel kernel,
                                              int threads, std::chrono::nanoseconds helpAfter)
{
    if (kernel == TamsoKernel::automatic || !cpuHas(kernel))
        kernel = bestKernel();
    return std::make_unique<FastSession>(model, kernel,
                                         threads > 0 ? threads : defaultThreads(model), helpAfter);
}

} // namespace corvel::tamso
