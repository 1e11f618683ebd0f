// Speed of the local model on the largest shape the weights file allows (W=256, F=1536,
// L=6, C=1024, V=4096, seeded random weights): prompt processing and generation for the
// literal reference and the fast session on one thread and on every core, the read
// bandwidth of the same machine over a buffer as large as the weights, and the roofline it
// implies. Everything is measured in one run and summarised at the end.

#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/worker_team.h"
#include "tests/support/tamso_weights_writer.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

using namespace corvel;
using Clock = std::chrono::steady_clock;

const TamsoWeights &model()
{
    static const TamsoWeights m = [] {
        test::TamsoModelSpec spec;
        spec.width = 256;
        spec.heads = 16;
        spec.hidden = 1536;
        spec.layers = 6;
        spec.context = 1024;
        spec.merges = test::learnMerges("", 4096 - 263, 9);
        TamsoWeights w = test::tamsoModel(spec, test::randomWeights(spec, 2026, 0.08f));
        w.packed();
        return w;
    }();
    return m;
}

int allCores()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<int> tokens(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int &id : ids)
        id = 7 + int(rng() % (4096 - 7));
    return ids;
}

// 0 threads: the reference.
std::unique_ptr<tamso::TamsoSession> session(int threads)
{
    return threads == 0 ? tamso::makeReferenceSession(model())
                        : tamso::makeFastSession(model(), TamsoKernel::automatic, threads);
}

std::string label(int threads)
{
    return threads == 0 ? "reference" : "fast/" + std::to_string(threads) + "t";
}

std::map<std::string, double> results;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void promptProcessing(benchmark::State &state, int threads, int length)
{
    const std::vector<int> prompt = tokens(length, 1);
    double total = 0.0;
    for (auto _ : state) {
        auto s = session(threads);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(s->feed(prompt, {}).data());
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
    }
    const double perSecond = double(length) * double(state.iterations()) / total;
    state.counters["tokens/s"] = perSecond;
    results["prompt " + std::to_string(length) + " " + label(threads)] = perSecond;
}

void generation(benchmark::State &state, int threads, int context, int steps)
{
    const std::vector<int> prompt = tokens(context, 2);
    const std::vector<int> next = tokens(steps, 3);
    double total = 0.0;
    for (auto _ : state) {
        auto s = session(threads);
        s->feed(prompt, {});
        const auto start = Clock::now();
        for (int id : next)
            benchmark::DoNotOptimize(s->step(id).data());
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
    }
    const double perSecond = double(steps) * double(state.iterations()) / total;
    state.counters["tokens/s"] = perSecond;
    results["generate after " + std::to_string(context) + " " + label(threads)] = perSecond;
}

__attribute__((target("avx2"))) std::uint64_t sumAvx2(const std::uint64_t *p, std::size_t n)
{
    __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = _mm256_add_epi64(a, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
        b = _mm256_add_epi64(b, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 4)));
        c = _mm256_add_epi64(c, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 8)));
        d = _mm256_add_epi64(d, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 12)));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes),
                       _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d)));
    std::uint64_t s = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i)
        s += p[i];
    return s;
}

std::uint64_t sumPlain(const std::uint64_t *p, std::size_t n)
{
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// Read bandwidth over a buffer of the packed weights' size, split like a matrix product.
void bandwidth(benchmark::State &state, int threads)
{
    const std::size_t bytes = model().packed().size * sizeof(float);
    std::vector<std::uint64_t> buffer(bytes / 8, 1);
    tamso::WorkerTeam team(threads);
    const bool avx2 = __builtin_cpu_supports("avx2");
    // Parts large enough that claiming them costs nothing next to reading them.
    const int parts = 16 * threads;
    const std::size_t perPart = buffer.size() / parts;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(threads));
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        team.run(parts, [&](int begin, int end, int worker) {
            const std::uint64_t *p = buffer.data() + std::size_t(begin) * perPart;
            const std::size_t n = std::size_t(end - begin) * perPart;
            sums[std::size_t(worker)] += avx2 ? sumAvx2(p, n) : sumPlain(p, n);
        });
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
    }
    benchmark::DoNotOptimize(sums.data());
    const double perSecond = double(perPart * parts * 8) * double(state.iterations()) / total;
    state.counters["GB/s"] = perSecond / 1e9;
    results["bandwidth " + std::to_string(threads)] = perSecond;
}

void registerAll()
{
    using benchmark::RegisterBenchmark;
    const int all = allCores();
    for (int threads : {0, 1, all}) {
        for (int length : {32, 256, 900}) {
            auto *b = RegisterBenchmark(
                ("prompt/" + label(threads) + "/" + std::to_string(length)).c_str(),
                promptProcessing, threads, length);
            b->UseManualTime()->Unit(benchmark::kMillisecond);
            if (threads == 0)
                b->Iterations(1);
        }
        for (int context : {32, 900}) {
            const int steps = threads == 0 ? 8 : 64;
            auto *b = RegisterBenchmark(
                ("generate/" + label(threads) + "/after" + std::to_string(context)).c_str(),
                generation, threads, context, steps);
            b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(threads == 0 ? 1 : 5);
        }
    }
    for (int threads : {1, all})
        RegisterBenchmark(("bandwidth/" + std::to_string(threads) + "t").c_str(), bandwidth,
                          threads)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
}

void summary()
{
    const int all = allCores();
    const auto get = [](const std::string &key) {
        const auto it = results.find(key);
        return it == results.end() ? 0.0 : it->second;
    };
    const std::string fastAll = label(all), fast1 = label(1);
    const double bytesPerToken = double(model().packed().size * sizeof(float));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("\nSummary (kernel %d, %d cores)\n", int(tamso::bestKernel()), all);
    for (int context : {32, 900}) {
        const std::string key = "generate after " + std::to_string(context) + " ";
        const double ref = get(key + "reference");
        std::printf("  generation after %4d tokens: reference %8.1f tok/s, %s %8.1f, %s %8.1f"
                    "  (%.1fx the reference)\n",
                    context, ref, fast1.c_str(), get(key + fast1), fastAll.c_str(),
                    get(key + fastAll), ref > 0 ? get(key + fastAll) / ref : 0.0);
    }
    for (int length : {32, 256, 900}) {
        const std::string key = "prompt " + std::to_string(length) + " ";
        const double ref = get(key + "reference");
        std::printf("  prompt of %3d tokens: reference %8.1f tok/s, %s %8.1f, %s %8.1f"
                    "  (time %.3f of the reference)\n",
                    length, ref, fast1.c_str(), get(key + fast1), fastAll.c_str(),
                    get(key + fastAll), get(key + fastAll) > 0 ? ref / get(key + fastAll) : 0.0);
    }
    for (int threads : {1, all}) {
        const double bw = get("bandwidth " + std::to_string(threads));
        const double roof = bw / bytesPerToken;
        const double got = get("generate after 32 " + label(threads));
        std::printf("  %2d threads: read bandwidth %.1f GB/s, %.1f MB per token, roofline %.1f "
                    "tok/s, fast path at %.0f%% of it\n",
                    threads, bw / 1e9, bytesPerToken / 1e6, roof,
                    roof > 0 ? 100.0 * got / roof : 0.0);
    }
    std::printf("  peak resident memory %.1f MiB (weights %.1f MiB)\n",
                double(usage.ru_maxrss) / 1024.0,
                double(model().weights().size() * sizeof(float)) / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char **argv)
{
    model();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    summary();
    return 0;
}
