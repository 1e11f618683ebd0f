// Speed of the local model on the largest shape the weights file allows (W=256, F=1536,
// L=6, C=1024, V=4096, seeded random weights): prompt processing and generation for the
// literal reference and the fast session on one thread and on every core, against the
// limits of the same machine measured in the same run: the read bandwidth of main memory
// and of the caches, and the double-precision multiply-add peak. A PyTorch eager baseline
// over the same weights file runs after them when Debian's python3-torch is installed
// (pass --torch=no to leave it out). Everything ends in a summary short enough to quote.

#include "app/assistant/tamso/packed_model.h"
#include "app/assistant/tamso/tamso_session.h"
#include "app/assistant/tamso/tamso_weights.h"
#include "app/assistant/tamso/worker_team.h"
#include "tests/support/tamso_weights_writer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

// GCC 12's reduction intrinsics start from an undefined register, which its own flow
// analysis then reports as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>

// Measures the model's token rates and the machine's own limits in one process, then sets them
// against each other. Each benchmark function stores its rate in the shared results map under a
// text key, the PyTorch child's output is parsed into the same map, and summary() looks the
// figures up by rebuilding those keys, so a changed key must be changed on both sides. The model
// is built first, then the cases are registered and run, then the child runs, and the summary is
// printed last. A case that did not run reads as zero.
extern char **environ;

namespace {

using namespace corvel;
using Clock = std::chrono::steady_clock;

constexpr int promptLengths[] = {32, 256, 896};
constexpr int generationContexts[] = {32, 896};
// The longest case has to fit the context of 1024: 896 prompt tokens and 64 steps take 960
// positions.
constexpr int fastSteps = 64, referenceSteps = 8;

test::TamsoModelSpec modelSpec()
{
    test::TamsoModelSpec spec;
    spec.width = 256;
    spec.heads = 16;
    spec.hidden = 1536;
    spec.layers = 6;
    spec.context = 1024;
    spec.merges = test::learnMerges("", 4096 - 263, 9);
    return spec;
}

const std::vector<float> &modelWeights()
{
    // Built once, on first use. The fixed seed gives the same weights in each run, and
    // torchBaseline() writes its file from this same vector, so both sides compute with equal
    // numbers.
    static const std::vector<float> w = test::randomWeights(modelSpec(), 2026, 0.08f);
    return w;
}

const TamsoWeights &model()
{
    static const TamsoWeights m = [] {
        TamsoWeights w = test::tamsoModel(modelSpec(), modelWeights());
        // The packed form is first asked for here, while the static is being initialised. main()
        // calls model() before it registers anything, so this call falls outside the timed
        // regions.
        w.packed();
        return w;
    }();
    return m;
}

int allCores()
{
    // hardware_concurrency() may return 0 when the count is unknown. The floor of 1 matters twice:
    // bandwidth() divides by the thread count, and 0 already means the reference in session().
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<int> tokens(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int> ids(static_cast<std::size_t>(n));
    // The remainder is 0 to 4088, so ids run from 7 to 4095 and stay inside the vocabulary. A
    // given seed yields the same ids each time, so the sessions being compared process identical
    // input.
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
    // This text is also the tail of the keys in results: 8 threads give "fast/8t".
    return threads == 0 ? "reference" : "fast/" + std::to_string(threads) + "t";
}

// Rates in units per second, under keys such as "prompt 256 fast/8t", "cache 1" or "peak 8". The
// library may call a benchmark function several times while it looks for an iteration count; each
// call overwrites the entry, so the last one stands.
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
        // A new session for each pass, because one that has been fed already holds positions. It
        // is made before the clock starts, and the manual time set below leaves its cost out of
        // the result.
        auto s = session(threads);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(s->feed(prompt, {}).data());
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        total += t;
    }
    // The mean over the passes, not the best one: 896 tokens in one pass of 2 s give 448 tokens/s.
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
        // Filling the context happens before the clock starts, so only the single-token steps
        // count.
        s->feed(prompt, {});
        const auto start = Clock::now();
        // The ids come from a fixed list instead of the model's own output, which keeps the work
        // the same for each session and leaves token selection out of the time.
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

// Read bandwidth: sums of 64-bit words with the widest loads the kernels use.
__attribute__((target("avx512f"))) std::uint64_t sumAvx512(const std::uint64_t *p, std::size_t n)
{
    // Four separate sums let additions overlap; with a single one, each addition would wait for
    // the previous result and the loop could measure that wait instead of the reads.
    __m512i a = _mm512_setzero_si512(), b = a, c = a, d = a;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = _mm512_add_epi64(a, _mm512_loadu_si512(p + i));
        b = _mm512_add_epi64(b, _mm512_loadu_si512(p + i + 8));
        c = _mm512_add_epi64(c, _mm512_loadu_si512(p + i + 16));
        d = _mm512_add_epi64(d, _mm512_loadu_si512(p + i + 24));
    }
    std::uint64_t s =
        _mm512_reduce_add_epi64(_mm512_add_epi64(_mm512_add_epi64(a, b), _mm512_add_epi64(c, d)));
    // bandwidth() passes a multiple of 8 words, not of 32, so 8, 16 or 24 words can be left over
    // for this loop.
    for (; i < n; ++i)
        s += p[i];
    return s;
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
    // The lanes are added through memory. _mm256_store_si256 needs a 32-byte aligned address,
    // hence the alignas.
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

std::uint64_t sumWords(const std::uint64_t *p, std::size_t n)
{
    // The vector versions are compiled for their instruction set by attribute, whatever the rest
    // of the program targets, and would stop with an illegal instruction on a processor without
    // it. They must be reached only through this choice.
    switch (tamso::bestKernel()) {
    case TamsoKernel::avx512:
        return sumAvx512(p, n);
    case TamsoKernel::avx2:
        return sumAvx2(p, n);
    default:
        return sumPlain(p, n);
    }
}

// The largest cache the system describes for the first core (sysconf may report the whole
// package's instead of the part this machine sees).
std::size_t lastLevelCache()
{
    std::size_t largest = 0;
    // An index that does not exist leaves the stream failed and kib at 0, so it is passed over
    // without ending the search.
    for (int i = 0; i < 8; ++i) {
        std::ifstream size("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) +
                           "/size");
        std::size_t kib = 0;
        std::string unit;
        // "32768K" reads as 32768 and "K", which is 32 MiB. A number without a unit still counts,
        // as KiB, because kib was set before the second read failed.
        if (size >> kib >> unit || kib > 0)
            largest = std::max(largest, kib * (unit.starts_with("M") ? 1024 * 1024 : 1024));
    }
    // sysconf can return -1 or 0 when it does not know the size; the maximum with 0 keeps a
    // negative value from turning into a huge unsigned one.
    if (largest == 0)
        largest = std::size_t(std::max(0L, sysconf(_SC_LEVEL3_CACHE_SIZE)));
    // The lower bound stands in for an unknown size. The upper one limits the buffer that
    // memoryBytes() derives from it.
    return std::clamp<std::size_t>(largest, std::size_t(1) << 20, std::size_t(64) << 20);
}

// Bytes of the two buffers: the packed weights, and one far larger than the last-level
// cache.
std::size_t cacheBytes()
{
    // With a buffer the size of the packed weights, the "cache" rate describes a read of as much
    // data as one pass over those weights.
    return model().packed().size * sizeof(float);
}

std::size_t memoryBytes()
{
    // Caches up to 32 MiB give the floor of 512 MiB; the largest value lastLevelCache() returns,
    // 64 MiB, gives 1 GiB.
    return std::max<std::size_t>(std::size_t(512) << 20, 16 * lastLevelCache());
}

// Every thread reads its own part of the buffer, the same part every time, as the rows of
// a matrix product are shared. A limit is what the machine can do, so the summary takes the
// best pass (on a shared machine the mean follows the other processes' load).
void bandwidth(benchmark::State &state, int threads, bool memory)
{
    const std::size_t bytes = memory ? memoryBytes() : cacheBytes();
    // Filling the buffer touches its pages before the clock starts, so the passes do not pay for
    // first-touch page faults.
    std::vector<std::uint64_t> buffer(bytes / 8, 1);
    tamso::WorkerTeam team(threads);
    // Rounded down to whole groups of 8 words, or 64 bytes. With 1000 words and 3 threads, 333
    // becomes 328: 984 words are read and 16 are left out, which is why the rate is computed from
    // perPart and not from the buffer size.
    const std::size_t perPart = buffer.size() / std::size_t(threads) / 8 * 8;
    // One sum per worker, 64 bytes apart, so that two workers do not write to the same cache line
    // and slow each other down.
    std::vector<std::uint64_t> sums(std::size_t(threads) * 8);
    double best = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        team.run(threads, [&](int begin, int end, int worker) {
            for (int part = begin; part < end; ++part)
                sums[std::size_t(worker) * 8] +=
                    sumWords(buffer.data() + std::size_t(part) * perPart, perPart);
        });
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    // Without a visible use of the sums the compiler could drop the reads being measured.
    benchmark::DoNotOptimize(sums.data());
    const double perSecond = double(perPart * std::size_t(threads) * 8) / best;
    state.counters["best GB/s"] = perSecond / 1e9;
    results[std::string(memory ? "memory " : "cache ") + std::to_string(threads)] = perSecond;
}

// Register-only multiply-add chains, enough of them to fill every pipeline: the peak that a
// kernel of the same instruction set could reach. Returns the operations done. A pass lasts
// some 40 ms on one core, long enough to be the clock the core sustains, not its first burst.
constexpr long peakRounds = 20'000'000;

__attribute__((target("avx512f"))) double peakAvx512(double seed)
{
    // Sixteen independent chains and the two constants take 18 of the 32 AVX-512 registers, so
    // nothing has to spill to memory.
    __m512d a[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm512_set1_pd(seed + i);
    // Repeated x * m + c settles near c / (1 - m) = 1e-7 / 1e-6 = 0.1, so the values neither
    // overflow nor shrink into denormals, which could slow the arithmetic.
    const __m512d m = _mm512_set1_pd(0.999999), c = _mm512_set1_pd(1e-7);
    for (long k = 0; k < peakRounds; ++k)
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i)
            a[i] = _mm512_fmadd_pd(a[i], m, c);
    __m512d s = a[0];
    for (int i = 1; i < 16; ++i)
        s = _mm512_add_pd(s, a[i]);
    // The chains are folded into one value that counts as used; otherwise the loop could be
    // removed as dead code.
    benchmark::DoNotOptimize(_mm512_reduce_add_pd(s));
    // Two operations per multiply-add, 8 lanes and 16 chains: 256 a round, 5.12e9 a call.
    return 2.0 * 8 * 16 * double(peakRounds);
}

__attribute__((target("avx2,fma"))) double peakAvx2(double seed)
{
    // AVX2 has 16 vector registers, so twelve chains and the two constants use 14. Sixteen chains
    // would not fit.
    __m256d a[12];
    for (int i = 0; i < 12; ++i)
        a[i] = _mm256_set1_pd(seed + i);
    const __m256d m = _mm256_set1_pd(0.999999), c = _mm256_set1_pd(1e-7);
    for (long k = 0; k < peakRounds; ++k)
#pragma GCC unroll 16
        for (int i = 0; i < 12; ++i)
            a[i] = _mm256_fmadd_pd(a[i], m, c);
    __m256d s = a[0];
    for (int i = 1; i < 12; ++i)
        s = _mm256_add_pd(s, a[i]);
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, s);
    benchmark::DoNotOptimize(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
    // Two operations, 4 lanes and 12 chains make 96 a round, 1.92e9 a call.
    return 2.0 * 4 * 12 * double(peakRounds);
}

double peakPlain(double seed)
{
    double a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = seed + i;
    for (long k = 0; k < peakRounds; ++k)
        for (double &v : a)
            v = v * 0.999999 + 1e-7;
    double s = 0;
    for (double v : a)
        s += v;
    benchmark::DoNotOptimize(s);
    return 2.0 * 8 * double(peakRounds);
}

double peakRun(double seed)
{
    switch (tamso::bestKernel()) {
    case TamsoKernel::avx512:
        return peakAvx512(seed);
    case TamsoKernel::avx2:
        return peakAvx2(seed);
    default:
        return peakPlain(seed);
    }
}

void fmaPeak(benchmark::State &state, int threads)
{
    tamso::WorkerTeam team(threads);
    std::vector<double> flops(std::size_t(threads) * 8);
    double best = 0.0;
    for (auto _ : state) {
        // Cleared for each pass, because the total is divided by the time of that pass alone.
        std::fill(flops.begin(), flops.end(), 0.0);
        const auto start = Clock::now();
        team.run(threads, [&](int begin, int end, int worker) {
            for (int i = begin; i < end; ++i)
                flops[std::size_t(worker) * 8] += peakRun(1.0 + i);
        });
        const double t = seconds(Clock::now() - start);
        state.SetIterationTime(t);
        double done = 0.0;
        // Workers add into slots 8 doubles apart, so the stride must match the index used above.
        for (std::size_t w = 0; w < flops.size(); w += 8)
            done += flops[w];
        best = std::max(best, done / t);
    }
    state.counters["best GFLOP/s"] = best / 1e9;
    results["peak " + std::to_string(threads)] = best;
}

void registerAll()
{
    using benchmark::RegisterBenchmark;
    const int all = allCores();
    // On a single-core machine both entries are 1, and the later run's figures stay in results.
    for (int threads : {1, all}) {
        for (bool memory : {true, false})
            RegisterBenchmark(((memory ? "bandwidth/memory/" : "bandwidth/cache/") +
                               std::to_string(threads) + "t")
                                  .c_str(),
                              bandwidth, threads, memory)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        RegisterBenchmark(("fma-peak/" + std::to_string(threads) + "t").c_str(), fmaPeak, threads)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(8);
    }
    for (int threads : {0, 1, all}) {
        for (int length : promptLengths) {
            auto *b = RegisterBenchmark(
                ("prompt/" + label(threads) + "/" + std::to_string(length)).c_str(),
                promptProcessing, threads, length);
            b->UseManualTime()->Unit(benchmark::kMillisecond);
            // The reference gets a fixed single pass, so the library does not repeat it to gain
            // precision.
            if (threads == 0)
                b->Iterations(1);
        }
        for (int context : generationContexts) {
            // The rate is per token, so different step counts can still be compared.
            // bytesPerToken() is given fastSteps, as only the fast session is set against the
            // roofline.
            const int steps = threads == 0 ? referenceSteps : fastSteps;
            auto *b = RegisterBenchmark(
                ("generate/" + label(threads) + "/after" + std::to_string(context)).c_str(),
                generation, threads, context, steps);
            b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(threads == 0 ? 1 : 5);
        }
    }
}

// The PyTorch baseline: the same weights file, run by bench/tamso_torch_baseline.py on one
// thread and on every core (single-threaded BLAS, so that PyTorch's threads and OpenBLAS's
// do not oversubscribe the cores). Returns a line saying why it did not run, or "".
std::string runTorch(int threads, const std::string &file)
{
    const std::string python = "/usr/bin/python3";
    const std::string script = std::string(CORVEL_SOURCE_DIR) + "/bench/tamso_torch_baseline.py";
    if (access(python.c_str(), X_OK) != 0)
        return python + " not found";
    int out[2];
    if (pipe(out) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and it closes its copy of the
    // read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    // Inherited settings are left out before the new ones are added, since which of two equal
    // names wins is not certain. The compared lengths, 21 and 16, include the equals sign, so a
    // variable whose name merely starts the same way is kept.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "OPENBLAS_NUM_THREADS=", 21) != 0 &&
            std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("OPENBLAS_NUM_THREADS=1");
    env.emplace_back("OMP_NUM_THREADS=" + std::to_string(threads));
    // These pointers refer to the strings in env, so env must not change between here and the
    // spawn. argv borrows from args in the same way, and both lists end with a null pointer.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string threadArg = std::to_string(threads);
    std::vector<std::string> args{python, script, file, "--threads", threadArg};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, python.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or the read loop below would wait forever for an
    // end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return "could not start " + python;
    }
    std::string text;
    char chunk[4096];
    // Reading comes before waitpid: a child that filled the pipe would block, and a parent already
    // waiting for it would block too.
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string why;
    std::size_t at = 0;
    while (at < text.size()) {
        // A last line without a newline makes find() return npos, which the minimum turns into the
        // end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        // With exceptions switched off, text that is not JSON gives a discarded value. That is no
        // object, so stray output from Python is skipped.
        const auto line = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
        at = end + 1;
        if (!line.is_object())
            continue;
        const std::string t = std::to_string(threads) + "t";
        if (line.contains("skip"))
            why = line["skip"].get<std::string>();
        else if (line.contains("prompt"))
            results["torch prompt " + std::to_string(line["prompt"].get<int>()) + " " + t] =
                line["tokens/s"].get<double>();
        else if (line.contains("generate"))
            results["torch generate after " + std::to_string(line["generate"].get<int>()) + " " +
                    t] = line["tokens/s"].get<double>();
        else if (line.contains("info"))
            std::printf("PyTorch baseline: %s\n", line["info"].dump().c_str());
    }
    // A reason given by the script itself takes precedence; the exit status is consulted only when
    // there is none.
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        why = "the baseline script failed";
    return why;
}

std::string torchBaseline()
{
    // mkstemps replaces the six X's in place, so this must be a writable array. The 7 is the
    // length of ".corvel", the suffix it leaves alone.
    char path[] = "/tmp/tamso-bench-XXXXXX.corvel";
    const int fd = mkstemps(path, 7);
    if (fd < 0)
        return "no temporary file";
    close(fd);
    const std::vector<std::uint8_t> file = test::tamsoFile(modelSpec(), modelWeights());
    {
        // The inner block closes the stream, and so flushes it, before the child opens the file.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    std::string why;
    // The first reason for not running ends the attempts, so the run on every core is skipped when
    // the one-thread run reports a problem.
    for (int threads : {1, allCores()})
        if (why.empty())
            why = runTorch(threads, path);
    std::remove(path);
    return why;
}

double get(const std::string &key)
{
    // summary() treats 0 as "not measured", as when a benchmark filter left the case out.
    const auto it = results.find(key);
    return it == results.end() ? 0.0 : it->second;
}

double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : 0.0;
}

// Multiply-adds of one token at position p, times two: the four matrices of every layer,
// its attention over p + 1 positions (scores and weighted values), and the logits when asked.
double flopsAt(int p, bool logits)
{
    const TamsoWeights &m = model();
    const double W = m.width(), F = m.hidden(), L = m.layers(), V = m.info().vocab;
    // With W=256, F=1536 and L=6 the matrices cost 2 * 6 * (262144 + 786432) = 12582912
    // operations. Attention adds 4 * 6 * 256 = 6144 for each position, and the logits 2 * 4096 *
    // 256 = 2097152.
    return 2.0 * L * (4 * W * W + 2 * W * F) + 4.0 * L * W * (p + 1) + (logits ? 2.0 * V * W : 0);
}

// Bytes one generated token reads: the packed weights, and the keys and values of every
// position it attends to (on average over the measured steps).
double bytesPerToken(int context, int steps)
{
    const TamsoWeights &m = model();
    // Step k attends to context + k positions, so the mean over the steps is context + (steps + 1)
    // / 2. After 32 tokens and with 64 steps that is 64.5 positions of 12288 bytes each, about 0.8
    // MB on top of the weights.
    const double positions = context + (steps + 1) / 2.0;
    return double(cacheBytes()) + 2.0 * m.layers() * m.width() * sizeof(float) * positions;
}

void summary(double loadBefore, const std::string &torchSkipped)
{
    const int all = allCores();
    const std::string fastAll = label(all), fast1 = label(1), tAll = std::to_string(all);
    const std::string torch1 = "torch/1t", torchAll = "torch/" + tAll + "t";
    rusage usage{};
    // RUSAGE_SELF leaves the PyTorch child out. Linux gives ru_maxrss in KiB, so one division by
    // 1024 below makes MiB.
    getrusage(RUSAGE_SELF, &usage);
    const char *kernel = tamso::kernelName(tamso::bestKernel());
    const double peak1 = get("peak 1"), peakAll = get("peak " + tAll);
    const double cache1 = get("cache 1"), cacheAll = get("cache " + tAll);
    // A missing limit shows as 0% instead of dividing by zero.
    const auto share = [](double got, double limit) { return limit > 0 ? 100 * got / limit : 0.0; };

    std::printf("\nSummary: kernel %s, %d cores, load average %.1f at the start, %.1f at the end\n",
                kernel, all, loadBefore, loadAverage());
    std::printf("  limits (best pass), 1 thread / %d: memory read %.1f / %.1f GB/s (%zu MiB), "
                "cache read %.1f / %.1f GB/s\n    (%.1f MB), %s FMA peak %.1f / %.1f GFLOP/s\n",
                all, get("memory 1") / 1e9, get("memory " + tAll) / 1e9, memoryBytes() >> 20,
                cache1 / 1e9, cacheAll / 1e9, double(cacheBytes()) / 1e6, kernel, peak1 / 1e9,
                peakAll / 1e9);
    if (!torchSkipped.empty())
        std::printf("  PyTorch baseline skipped: %s\n", torchSkipped.c_str());

    for (int context : generationContexts) {
        const std::string key = "generate after " + std::to_string(context) + " ";
        const double bytes = bytesPerToken(context, fastSteps);
        const double f1 = get(key + fast1), fAll = get(key + fastAll);
        const double t1 = get("torch " + key + "1t"), tA = get("torch " + key + tAll + "t");
        std::printf("  generation after %d (%.1f MB per token), tok/s: reference %.1f, %s %.1f, "
                    "%s %.1f",
                    context, bytes / 1e6, get(key + "reference"), fast1.c_str(), f1,
                    fastAll.c_str(), fAll);
        // PyTorch's figures are printed only when both thread counts were measured, which also
        // keeps the ratios further down from dividing by zero.
        if (t1 > 0 && tA > 0)
            std::printf(", %s %.1f, %s %.1f", torch1.c_str(), t1, torchAll.c_str(), tA);
        // The roofline is bandwidth divided by bytes per token. At 40 GB/s and 25 MB a token it
        // would be 1600 tokens/s, and a measured 800 would show as 50%.
        std::printf("\n    %s at %.0f%% of the 1-thread cache roofline (%.0f), %s at %.0f%% of "
                    "the %d-thread one (%.0f)",
                    fast1.c_str(), share(f1, cache1 / bytes), cache1 / bytes, fastAll.c_str(),
                    share(fAll, cacheAll / bytes), all, cacheAll / bytes);
        if (t1 > 0 && tA > 0)
            std::printf(";\n    %s %.1fx torch's best, %s %.1fx %s", fastAll.c_str(),
                        fAll / std::max(t1, tA), fast1.c_str(), f1 / t1, torch1.c_str());
        std::printf("\n");
    }
    for (int length : promptLengths) {
        const std::string key = "prompt " + std::to_string(length) + " ";
        double flops = 0.0;
        // Later tokens attend to more positions, so the cost is summed token by token, with logits
        // for the last one only. A prompt of 32 comes to 402653184 + 6144 * 528 + 2097152, about
        // 0.41 GFLOP.
        for (int p = 0; p < length; ++p)
            flops += flopsAt(p, p == length - 1);
        const double f1 = get(key + fast1), fAll = get(key + fastAll);
        const double t1 = get("torch " + key + "1t"), tA = get("torch " + key + tAll + "t");
        std::printf("  prompt of %d (%.2f GFLOP), tok/s: reference %.1f, %s %.1f, %s %.1f", length,
                    flops / 1e9, get(key + "reference"), fast1.c_str(), f1, fastAll.c_str(), fAll);
        if (t1 > 0 && tA > 0)
            std::printf(", %s %.1f, %s %.1f", torch1.c_str(), t1, torchAll.c_str(), tA);
        // Tokens per second times the mean operations per token gives the operations per second
        // actually reached, which is then compared with the measured peak.
        std::printf("\n    %s at %.0f%% of the 1-core FMA peak, %s at %.0f%% of the %d-core one",
                    fast1.c_str(), share(f1 * flops / length, peak1), fastAll.c_str(),
                    share(fAll * flops / length, peakAll), all);
        if (t1 > 0 && tA > 0)
            std::printf(";\n    %s %.1fx %s, %s %.1fx torch's best", fast1.c_str(), f1 / t1,
                        torch1.c_str(), fastAll.c_str(), fAll / std::max(t1, tA));
        std::printf("\n");
    }
    // The peak covers the whole process, so it includes the bandwidth buffer of at least 512 MiB
    // when that case ran.
    std::printf("  peak resident memory %.1f MiB (weights %.1f MiB)\n",
                double(usage.ru_maxrss) / 1024.0,
                double(model().weights().size() * sizeof(float)) / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char **argv)
{
    bool torch = true;
    // The option is taken out of argv here, because the library would report it as unrecognised
    // and end the program. Index 0, the program name, stays in place.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--torch=no") == 0)
            torch = false;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Read before the model is built, so that it reflects what other processes were doing and not
    // this run's own work.
    const double loadBefore = loadAverage();
    model();
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The child starts only after the benchmarks are done, so the two do not compete for cores or
    // memory bandwidth.
    const std::string torchSkipped = torch ? torchBaseline() : "--torch=no";
    summary(loadBefore, torchSkipped);
    return 0;
}
