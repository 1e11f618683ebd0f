#pragma once

// A decoding session: runs the transformer one position at a time with key and value caches.
// It belongs to one generation and is dropped with it.

#include "app/assistant/tamso/tamso_generation.h"

#include <chrono>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

namespace corvel {
class TamsoWeights;
}

namespace corvel::tamso {

class TamsoSession
{
public:
    virtual ~TamsoSession() = default;

    // Runs every id in order, each consuming one position, and returns the logits after the
    // last one (vocab entries, valid until the next call). Returns an empty span when stop
    // was requested before the ids were all processed.
    virtual std::span<const float> feed(std::span<const int> ids, const std::stop_token &stop) = 0;

    std::span<const float> step(int id) { return feed(std::span<const int>(&id, 1), {}); }
};

// The literal scalar form: one ordered double sum per element, every value stored as float32
// exactly where the model's definition stores it.
std::unique_ptr<TamsoSession> makeReferenceSession(const TamsoWeights &model);

// The fast form over repacked weights, vectorised across rows, positions and prompt tokens
// and split across threads by rows, so that its results equal the reference bit for bit.
// kernel must be scalar, avx2 or avx512 and supported by this machine. helpAfter: how long
// a thread may hold an item of a generation step before a waiting one computes it too.
std::unique_ptr<TamsoSession>
makeFastSession(const TamsoWeights &model, TamsoKernel kernel, int threads,
                std::chrono::nanoseconds helpAfter = std::chrono::microseconds(15));

// The fast kernels this machine can run, scalar first.
std::vector<TamsoKernel> supportedKernels();
TamsoKernel bestKernel();
// "scalar", "avx2", "avx512", "reference" or "automatic".
const char *kernelName(TamsoKernel kernel);

// Threads worth using for a model of this size on this machine.
int defaultThreads(const TamsoWeights &model);

} // namespace corvel::tamso
