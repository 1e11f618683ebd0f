#include "app/assistant/tamso/kernels.h"
#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/score_rules.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/worker_team.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvel::tamso {

namespace {

// Prompt tokens processed together: each weight row is read once per block and used for
// every token in it.
constexpr int blockTokens = 48;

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

class FastSession final : public TamsoSession
{
public:
    FastSession(const TamsoWeights &model, TamsoKernel kernel, int threads)
        : m_w(model.weights().data()), m_layout(model.layout()), m_packed(model.packed()),
          m_kernels(kernelsOf(kernel)), m_team(std::max(1, threads)), m_width(model.width()),
          m_heads(model.heads()), m_hidden(model.hidden()), m_layers(model.layers()),
          m_context(model.info().context), m_vocab(model.info().vocab)
    {
        const std::size_t W = std::size_t(m_width), F = std::size_t(m_hidden);
        const std::size_t C = std::size_t(m_context), T = blockTokens;
        m_keysT.assign(std::size_t(m_layers) * W * C, 0.0f);
        m_values.assign(std::size_t(m_layers) * C * W, 0.0f);
        m_x.resize(T * W);
        m_in.resize(T * std::max(W, F));
        m_qkv.resize(T * 3 * W);
        m_attention.resize(T * W);
        m_y.resize(T * W);
        m_u.resize(T * F);
        m_logits.resize(std::size_t(m_vocab));
        m_scratch.resize(std::size_t(m_team.size()) * 2 * C);
    }

    std::span<const float> feed(std::span<const int> ids, const std::stop_token &stop) override
    {
        while (!ids.empty()) {
            const int n = int(std::min<std::size_t>(ids.size(), blockTokens));
            if (!block(ids.first(std::size_t(n)), stop))
                return {};
            ids = ids.subspan(std::size_t(n));
            if (ids.empty()) {
                normInto(m_x.data() + std::size_t(n - 1) * m_width, m_layout.finalNorm(),
                         m_in.data());
                linear(m_packed.logits, m_in.data(), 1, m_logits.data(), m_vocab);
            }
        }
        return m_logits;
    }

private:
    void linear(const PackedMatrix &m, const double *x, int tokens, float *out, int outStride)
    {
        const LinearTask task{m_packed.at(m), m.cols, m.rows, x, tokens, out, outStride};
        const auto fn = m_kernels.linear;
        // Two groups per item fill the kernel's registers for a single token; a matrix with
        // few groups is shared one group at a time, so that more threads take part.
        const int groups = m.groups;
        const int per = groups >= 4 * m_team.size() ? 2 : 1;
        m_team.run((groups + per - 1) / per, [&](int begin, int end, int) {
            fn(task, per * begin, std::min(groups, per * end));
        });
    }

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

    static void residual(float *x, const float *y, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            x[i] = float(double(x[i]) + double(y[i]));
    }

    void attend(int layer, int p0, int tokens)
    {
        const int W = m_width, d = W / m_heads, C = m_context;
        const double scale = 1.0 / std::sqrt(double(d));
        const float *keysT = m_keysT.data() + std::size_t(layer) * W * C;
        const float *values = m_values.data() + std::size_t(layer) * C * W;
        const Kernels &k = m_kernels;
        m_team.run(tokens * m_heads, [&](int begin, int end, int worker) {
            float *score = m_scratch.data() + std::size_t(worker) * 2 * C;
            float *e = score + C;
            for (int item = begin; item < end; ++item) {
                const int t = item / m_heads, h = item % m_heads;
                const int count = p0 + t + 1;
                const int c0 = h * d;
                k.scores(m_qkv.data() + std::size_t(t) * 3 * W + c0, keysT + std::size_t(c0) * C, C,
                         d, count, scale, score);
                const float m = maxScore(score, count);
                double z = 0.0;
                for (int j = 0; j < count; ++j) {
                    e[j] = float(std::exp(double(score[j]) - double(m)));
                    z += double(e[j]);
                }
                k.values(e, count, values + c0, W, d, z,
                         m_attention.data() + std::size_t(t) * W + c0);
            }
        });
    }

    bool block(std::span<const int> ids, const std::stop_token &stop)
    {
        const int T = int(ids.size());
        const int W = m_width, F = m_hidden, C = m_context;
        const int p0 = m_position;
        for (int t = 0; t < T; ++t) {
            const float *token = m_w + std::int64_t(ids[std::size_t(t)]) * W;
            const float *pos = m_w + m_layout.positionEmbedding() + std::int64_t(p0 + t) * W;
            float *x = m_x.data() + std::size_t(t) * W;
            for (int i = 0; i < W; ++i)
                x[i] = float(double(token[i]) + double(pos[i]));
        }
        for (int l = 0; l < m_layers; ++l) {
            if (stop.stop_requested())
                return false;
            const PackedLayer &layer = m_packed.layers[std::size_t(l)];
            for (int t = 0; t < T; ++t)
                normInto(m_x.data() + std::size_t(t) * W, m_layout.attentionNorm(l),
                         m_in.data() + std::size_t(t) * W);
            linear(layer.queryKeyValue, m_in.data(), T, m_qkv.data(), 3 * W);

            float *keysT = m_keysT.data() + std::size_t(l) * W * C;
            float *values = m_values.data() + std::size_t(l) * C * W;
            for (int t = 0; t < T; ++t) {
                const float *q = m_qkv.data() + std::size_t(t) * 3 * W;
                const int p = p0 + t;
                for (int c = 0; c < W; ++c) {
                    keysT[std::size_t(c) * C + p] = q[W + c];
                    values[std::size_t(p) * W + c] = q[2 * W + c];
                }
            }
            attend(l, p0, T);

            for (std::size_t i = 0; i < std::size_t(T) * W; ++i)
                m_in[i] = double(m_attention[i]);
            linear(layer.attentionOutput, m_in.data(), T, m_y.data(), W);
            residual(m_x.data(), m_y.data(), std::size_t(T) * W);

            for (int t = 0; t < T; ++t)
                normInto(m_x.data() + std::size_t(t) * W, m_layout.feedForwardNorm(l),
                         m_in.data() + std::size_t(t) * W);
            linear(layer.feedForwardInput, m_in.data(), T, m_u.data(), F);
            for (std::size_t i = 0; i < std::size_t(T) * F; ++i)
                m_in[i] = double(relu(m_u[i]));
            linear(layer.feedForwardOutput, m_in.data(), T, m_y.data(), W);
            residual(m_x.data(), m_y.data(), std::size_t(T) * W);
        }
        m_position += T;
        return true;
    }

    const float *m_w;
    TamsoLayout m_layout;
    const PackedModel &m_packed;
    const Kernels &m_kernels;
    WorkerTeam m_team;
    int m_width, m_heads, m_hidden, m_layers, m_context, m_vocab;
    int m_position = 0;
    std::vector<float> m_keysT;  // per layer, column c holds the keys of every position
    std::vector<float> m_values; // per layer, row p holds the values of position p
    std::vector<float> m_x, m_qkv, m_attention, m_y, m_u, m_logits, m_scratch;
    std::vector<double> m_in;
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

int defaultThreads(const TamsoWeights &model)
{
    // Below about a quarter of a million weights per thread, meeting after every product
    // costs more than the split saves.
    const auto byModel = std::int64_t(model.weights().size()) / 250'000;
    const auto cores = std::int64_t(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<std::int64_t>(byModel, 1, cores));
}

std::unique_ptr<TamsoSession> makeFastSession(const TamsoWeights &model, TamsoKernel kernel,
                                              int threads)
{
    if (kernel == TamsoKernel::automatic || !cpuHas(kernel))
        kernel = bestKernel();
    return std::make_unique<FastSession>(model, kernel,
                                         threads > 0 ? threads : defaultThreads(model));
}

} // namespace corvel::tamso
