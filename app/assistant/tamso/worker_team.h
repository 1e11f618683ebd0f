#pragma once

// A fixed team of threads that share the items of a sequence of stages and meet between
// stages. The model uses it to run one token (or one prompt block) as a single call: every
// stage is a matrix product with the steps that depend only on its own rows, and the team
// meets only where a stage needs the whole result of the one before.
//
// Every item is computed by exactly one thread in exactly the same way, so results never
// depend on the team's size or on who took which item. Each thread first works through its
// own contiguous share of a stage (no contention, and the same rows every time, which keeps
// them in its cache), then takes what is left of the others' shares, so a thread that the
// system deschedules delays at most the item it holds. A stage ends when all its items are
// done, whoever did them; the thread that finishes the last one opens the next stage, so a
// meeting costs one hand-over, not a round trip through the calling thread.
//
// When the team has no more threads than the processor cores it may use, each thread stays
// on a core of its own and waits by spinning for a while before it sleeps; otherwise it
// sleeps almost at once, so that threads sharing a core do not starve each other. All
// synchronisation stays inside the engine.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace corvel::tamso {

class WorkerTeam
{
public:
    // Runs items [begin, end) of stage on behalf of worker (0..size()-1, for per-thread
    // scratch). Within one stage, items run in any order and on any thread.
    using Work = std::function<void(int stage, int begin, int end, int worker)>;

    static constexpr int maxStages = 48;
    static constexpr int maxItems = 65'535;

    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }

    // Runs every stage s over its items [0, items[s]), stage after stage, on the calling
    // thread and the team; returns when the last stage is done. A team of one runs each
    // stage as one call over all its items. Up to maxStages stages of 1 to maxItems items
    // each run as one run with one hand-over per stage; anything else is split into such
    // runs.
    void run(std::span<const int> items, const Work &work);
    // One stage.
    void run(int items, const std::function<void(int begin, int end, int worker)> &work);

private:
    struct alignas(64) Share
    {
        // tag << 32 | end << 16 | next item: a claim is valid only for its own stage.
        std::atomic<std::uint64_t> claim{0};
        std::atomic<int> done{0};
        int count = 0;
    };
    struct alignas(64) Counter
    {
        // Shares of the stage whose items are all done.
        std::atomic<int> value{0};
    };

    void runStages(std::span<const int> items, const Work &work);
    void loop(int worker);
    // Takes items of the stage tagged tag until none is left unclaimed.
    void take(std::uint32_t tag, int worker);
    // Waits until m_current differs from seen; returns the new value.
    std::uint32_t awaitChange(std::uint32_t seen) const;
    void publish(std::uint32_t current);
    void pinCaller();

    std::vector<std::thread> m_threads;
    std::vector<int> m_cpus; // the core of each worker when pinned, the caller's first
    bool m_pinned = false;
    bool m_callerPinned = false;
    std::thread::id m_caller;
    std::vector<std::uint8_t> m_callerMask; // the caller's own affinity, restored at the end
    std::unique_ptr<Share[]> m_shares;      // maxStages rows of size() shares
    std::unique_ptr<Counter[]> m_finished;  // one per stage
    // run << 6 | stage while a stage runs; run << 6 | idle between runs.
    std::atomic<std::uint32_t> m_current{idle};
    std::atomic<std::uint32_t> m_wake{0}; // bumped with every change of m_current
    std::uint32_t m_run = 0;
    int m_stages = 0;
    const Work *m_work = nullptr;
    std::atomic<bool> m_quit{false};

    static constexpr std::uint32_t idle = 63;
};

} // namespace corvel::tamso
