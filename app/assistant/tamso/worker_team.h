#pragma once

// A fixed team of threads that share the items of a sequence of stages and meet between
// stages. The model uses it to run one token (or one prompt block) as a single call: every
// stage is a matrix product with the steps that depend only on its own rows, and the team
// meets only where a stage needs the whole result of the one before.
//
// Every item is computed by exactly one thread in exactly the same way, so results never
// depend on the team's size or on who took which item. Each thread first works through its
// own contiguous share of a stage (no contention, and the same rows every time, which keeps
// them in its cache), then takes what is left of the others' shares. A stage ends when all
// its items are done, whoever did them; the thread that finishes the last one opens the next
// stage, so a meeting costs one hand-over, not a round trip through the calling thread.
//
// On a busy machine the system deschedules threads for milliseconds at a time, and a stage
// cannot end while a descheduled thread holds one of its items. A repeatable run therefore
// lets a waiting thread compute such an item again: every thread computes from its own copy
// of the stage's inputs into its own scratch, only the first to finish an item publishes
// it, and the other result is dropped. The work of a repeatable run writes shared values
// only when it publishes, and reads what later stages may write again only atomically
// (relaxed; the stage hand-over orders them), so a thread that resumes late never races
// with the stages that have moved on.
//
// When the team has no more threads than the processor cores it may use, each of its own
// threads stays on a core of its own, and a waiting thread spins briefly, then keeps giving
// its core to others that are ready to run, before it sleeps; otherwise it sleeps almost at
// once, so that threads sharing a core do not starve each other. All synchronisation stays
// inside the engine.

#include <atomic>
#include <chrono>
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
    enum class Step
    {
        // Items [begin, end) of a stage of a run that is not repeatable.
        run,
        // Repeatable runs. prepare copies what the stage's items read into the worker's
        // scratch; compute works out one item from that copy (and values no stage writes
        // any more) into the worker's scratch; publish writes that result out. prepare
        // comes before the first compute of each stage on each thread; compute may run on
        // two threads for the same item, publish runs once per item.
        prepare,
        compute,
        publish,
    };

    // Runs step for items [begin, end) of stage on behalf of worker (0..size()-1, for
    // per-thread scratch). Within one stage, items run in any order and on any thread.
    using Work = std::function<void(Step step, int stage, int begin, int end, int worker)>;

    static constexpr int maxStages = 48;
    static constexpr int maxItems = 65'535;

    // helpAfter: how long an item must have been held before a waiting thread computes it
    // again.
    explicit WorkerTeam(int threads,
                        std::chrono::nanoseconds helpAfter = std::chrono::microseconds(15));
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }
    // Whether each thread has a core of its own (and waiting threads help).
    bool pinned() const { return m_pinned; }

    // Runs every stage s over its items [0, items[s]), stage after stage, on the calling
    // thread and the team; returns when the last stage is done. A team of one runs each
    // stage of a run that is not repeatable as one call over all its items. Up to
    // maxStages stages of 1 to maxItems items each run with one hand-over per stage;
    // anything else is split into such runs (and then never repeats an item).
    //
    // A repeatable run may still be computing a dropped item on some thread after it
    // returns, so its work must stay valid, and the scratch and values it reads must stay
    // allocated, for as long as the team exists.
    void run(std::span<const int> items, const Work &work, bool repeatable = false);
    // One stage of a run that is not repeatable.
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
    // The item a thread of a repeatable run is computing, for others to help with.
    struct alignas(64) Holding
    {
        // tag << 32 | item << 16 | share << 8 | state bits; zero when holding nothing.
        std::atomic<std::uint64_t> what{0};
        std::atomic<std::int64_t> since{0}; // steady clock, nanoseconds
        std::uint32_t prepared = 0;         // the stage whose inputs this thread has copied
    };

    void runStages(std::span<const int> items, const Work &work, bool repeatable);
    void loop(int worker);
    // Takes items of the stage tagged tag until none is left unclaimed.
    void take(std::uint32_t tag, int worker);
    // Computes and, unless someone else was first, publishes and counts an item held as
    // held (a Holding word) by this worker or, when helping, by another.
    bool finish(const Work &work, std::uint32_t tag, int item, int share, int worker,
                std::uint64_t held, Holding &holder);
    void itemDone(std::uint32_t tag, int share);
    // Computes again an item of the stage tagged tag that another thread has held too long;
    // false when there was none.
    bool help(std::uint32_t tag, int worker);
    // Waits until m_current differs from seen, helping with the stage meanwhile when the run
    // is repeatable; returns the new value.
    std::uint32_t awaitChange(std::uint32_t seen, int worker);
    void publish(std::uint32_t current);

    std::vector<std::thread> m_threads;
    std::vector<int> m_cpus; // the core of each worker when pinned (the caller's is not)
    bool m_pinned = false;
    std::int64_t m_helpAfter;
    std::unique_ptr<Share[]> m_shares;     // maxStages rows of size() shares
    std::unique_ptr<Counter[]> m_finished; // one per stage
    std::unique_ptr<Holding[]> m_holding;  // one per worker
    // run << 6 | stage while a stage runs; run << 6 | idle between runs.
    std::atomic<std::uint32_t> m_current{idle};
    std::atomic<std::uint32_t> m_wake{0}; // bumped with every change of m_current
    std::uint32_t m_run = 0;
    // Of the current run; read by a thread only while it holds an unfinished item of it.
    int m_stages = 0;
    std::atomic<const Work *> m_work{nullptr};
    std::atomic<bool> m_repeatable{false};
    std::atomic<bool> m_quit{false};

    static constexpr std::uint32_t idle = 63;
};

} // namespace corvel::tamso
