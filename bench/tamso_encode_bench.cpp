// Byte-pair encoding of prompts as long as generation allows, with the largest vocabulary.

#include "app/assistant/tamso/byte_pair_encoder.h"
#include "app/assistant/tamso/utf8_text.h"
#include "bench/tamso_text.h"
#include "tests/support/tamso_weights_writer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvel;

// Learning the merges is slow, so the model is a function-local static, built on the first call
// and shared by all the benchmarks. They call it before their timed loops, which keeps that cost
// out of the results.
const TamsoWeights &model()
{
    static const TamsoWeights m = [] {
        test::TamsoModelSpec spec;
        // The corpus mixes prose and dialogue, the two kinds of text encoded below, so the learned
        // merges suit both.
        const std::string corpus = tamso::utf8FromUtf16(bench::sampleText(40'000, 101) +
                                                        bench::sampleDialogue(40'000, 102));
        spec.merges = test::learnMerges(corpus, 4096 - 263);
        return test::tamsoModel(spec, test::zeroWeights(spec));
    }();
    return m;
}

// Encodes from UTF-16, so whatever conversion m.encode does is timed too, unlike in encodeLiteral.
void encodeFast(benchmark::State &state, const std::u16string &text)
{
    const TamsoWeights &m = model();
    std::size_t tokens = 0;
    for (auto _ : state) {
        const auto ids = m.encode(text);
        tokens = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["tokens"] = double(tokens);
    // The value is the work of one iteration; the flag makes the library multiply it by the
    // iteration count and divide by the time.
    state.counters["chars/s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void encodeLiteral(benchmark::State &state, const std::u16string &text)
{
    const TamsoWeights &m = model();
    // Converted once, outside the loop, so the timing covers the merging of bytes alone.
    const std::string bytes = tamso::utf8FromUtf16(text);
    for (auto _ : state) {
        const auto ids = tamso::encodeBytesLiteral(bytes, m.merges());
        benchmark::DoNotOptimize(ids.data());
    }
    // Counts UTF-16 units rather than the UTF-8 bytes encoded, so that the rate can be set beside
    // encodeFast's.
    state.counters["chars/s"] =
        benchmark::Counter(double(text.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// These live at namespace scope because the registrations below run them through lambdas without
// captures.
const std::u16string prompt = bench::sampleText(6000);
const std::u16string dialogue = bench::sampleDialogue(12'000);

BENCHMARK_CAPTURE(encodeFast, cyrillicPrompt6000, prompt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeFast, dialogue12000, dialogue)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLiteral, cyrillicPrompt6000, prompt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLiteral, dialogue12000, dialogue)->Unit(benchmark::kMillisecond);

} // namespace
