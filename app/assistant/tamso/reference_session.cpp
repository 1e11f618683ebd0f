/*
 * Runs the transformer with plain scalar loops, one token and one position at a time. feed hands
 * each id to stepOne, which appends that token's keys and values to the layer caches, attends over
 * the positions so far and returns the logits. Sums run in double in ascending index order and are
 * narrowed to float when stored; another order or another narrowing point can change the result
 * bits. The position only moves forward, so one session serves one sequence.
 */
#include "app/assistant/tamso/score_rules.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"

#include <cmath>
#include <limits>

namespace corvel::tamso {

namespace {

// Written for clarity, not speed: it is what the fast session is checked against.
class ReferenceSession final : public TamsoSession
{
public:
    // Keeps a raw pointer into the model's weights, so the model must outlive the session. The
    // initialisers also depend on the order of the member declarations: m_keys needs the sizes
    // before it, and m_values starts as a copy of m_keys.
    explicit ReferenceSession(const TamsoWeights &model)
        : m_w(model.weights().data()), m_layout(model.layout()), m_width(model.width()),
          m_heads(model.heads()), m_hidden(model.hidden()), m_layers(model.layers()),
          m_context(model.info().context), m_vocab(model.info().vocab),
          m_keys(std::size_t(m_layers), std::vector<float>(std::size_t(m_context) * m_width)),
          m_values(m_keys)
    {}

    std::span<const float> feed(std::span<const int> ids, const std::stop_token &stop) override
    {
        // A stop between ids leaves the earlier ones in the caches with their positions used. An
        // empty ids returns the logits of the previous call, which are empty on a new session.
        for (int id : ids) {
            if (stop.stop_requested())
                return {};
            m_logits = stepOne(id);
        }
        return m_logits;
    }

private:
    // Divides x by its root mean square, then multiplies by the gains at g. For x = {3, 4} the
    // mean square is 12.5 and k about 0.283, giving 0.849 and 1.131 before the gains. The small
    // constant keeps an all-zero x from dividing by zero.
    std::vector<float> norm(const std::vector<float> &x, std::int64_t g) const
    {
        const std::size_t n = x.size();
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            s += double(x[i]) * double(x[i]);
        const double k = 1.0 / std::sqrt(s / double(n) + 0.00001);
        std::vector<float> out(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = float((double(x[i]) * k) * double(m_w[g + std::int64_t(i)]));
        return out;
    }

    // Multiplies x by the row-major matrix at offset m, whose column count is taken from x.size().
    std::vector<float> linear(const std::vector<float> &x, std::int64_t m, int rows) const
    {
        const std::int64_t n = std::int64_t(x.size());
        std::vector<float> out(static_cast<std::size_t>(rows));
        for (std::int64_t i = 0; i < rows; ++i) {
            double sum = 0.0;
            for (std::int64_t j = 0; j < n; ++j)
                sum += double(x[std::size_t(j)]) * double(m_w[m + i * n + j]);
            out[std::size_t(i)] = float(sum);
        }
        return out;
    }

    static void residual(std::vector<float> &x, const std::vector<float> &y)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = float(double(x[i]) + double(y[i]));
    }

    std::vector<float> stepOne(int t)
    {
        // p must stay below the context length: it indexes the position embeddings and both caches
        // directly.
        const int p = m_position++;
        const int W = m_width;
        std::vector<float> x(static_cast<std::size_t>(W));
        for (int i = 0; i < W; ++i)
            x[std::size_t(i)] =
                float(double(m_w[std::int64_t(t) * W + i]) +
                      double(m_w[m_layout.positionEmbedding() + std::int64_t(p) * W + i]));
        const int d = W / m_heads;
        const double scale = 1.0 / std::sqrt(double(d));
        std::vector<float> score(static_cast<std::size_t>(p) + 1),
            e(static_cast<std::size_t>(p) + 1);
        for (int l = 0; l < m_layers; ++l) {
            const std::vector<float> a = norm(x, m_layout.attentionNorm(l));
            // q holds W query values, then W key values, then W value entries; head h owns the d
            // columns from h * d in each part.
            const std::vector<float> q = linear(a, m_layout.queryKeyValue(l), 3 * W);
            std::vector<float> &keys = m_keys[std::size_t(l)];
            std::vector<float> &values = m_values[std::size_t(l)];
            // Stored before the attention loops, because those run up to and including position p
            // and so read this token's own key and value.
            for (int c = 0; c < W; ++c) {
                keys[std::size_t(p) * W + c] = q[std::size_t(W + c)];
                values[std::size_t(p) * W + c] = q[std::size_t(2 * W + c)];
            }
            std::vector<float> out(static_cast<std::size_t>(W));
            for (int h = 0; h < m_heads; ++h) {
                for (int j = 0; j <= p; ++j) {
                    double sum = 0.0;
                    for (int c = h * d; c < h * d + d; ++c)
                        sum += double(q[std::size_t(c)]) * double(keys[std::size_t(j) * W + c]);
                    score[std::size_t(j)] = float(scale * sum);
                }
                // Subtracting the maximum keeps finite scores from overflowing exp and makes the
                // largest term 1, so z is at least 1. Scores 100 and 98 give 1 and 0.135, hence
                // shares of about 0.88 and 0.12. A single NaN score makes m NaN and with it the
                // head's whole output.
                const float m = maxScore(score.data(), p + 1);
                double z = 0.0;
                for (int j = 0; j <= p; ++j) {
                    e[std::size_t(j)] = float(std::exp(double(score[std::size_t(j)]) - double(m)));
                    z += double(e[std::size_t(j)]);
                }
                for (int c = h * d; c < h * d + d; ++c) {
                    double sum = 0.0;
                    for (int j = 0; j <= p; ++j)
                        sum += double(e[std::size_t(j)]) * double(values[std::size_t(j) * W + c]);
                    out[std::size_t(c)] = float(sum / z);
                }
            }
            // x is updated in place, so the feed-forward half below already sees the attention
            // result.
            residual(x, linear(out, m_layout.attentionOutput(l), W));
            std::vector<float> u = linear(norm(x, m_layout.feedForwardNorm(l)),
                                          m_layout.feedForwardInput(l), m_hidden);
            for (float &v : u)
                v = relu(v);
            residual(x, linear(u, m_layout.feedForwardOutput(l), W));
        }
        // Offset 0 is the token embedding, read here as a matrix with one row per vocabulary
        // entry.
        return linear(norm(x, m_layout.finalNorm()), 0, m_vocab);
    }

    const float *m_w;
    TamsoLayout m_layout;
    int m_width, m_heads, m_hidden, m_layers, m_context, m_vocab;
    std::vector<std::vector<float>> m_keys;
    std::vector<std::vector<float>> m_values;
    int m_position = 0;
    std::vector<float> m_logits;
};

} // namespace

std::unique_ptr<TamsoSession> makeReferenceSession(const TamsoWeights &model)
{
    return std::make_unique<ReferenceSession>(model);
}

} // namespace corvel::tamso
