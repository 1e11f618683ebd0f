#pragma once

// A fixed team of threads that share the items of one loop and meet again at its end. The
// model uses it to share the rows of each matrix product: every item is computed by exactly
// one thread in exactly the same way, so results never depend on the team's size or on who
// took which item. Each thread first works through its own contiguous share (no contention,
// and the same rows every time, which keeps them in its cache), then takes what is left of
// the others' shares, so a thread that the system deschedules delays at most the item it
// holds. All synchronisation stays inside the engine.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace corvel::tamso {

class WorkerTeam
{
public:
    // Runs items [begin, end) on behalf of worker (0..size()-1, for per-thread scratch).
    using Work = std::function<void(int begin, int end, int worker)>;

    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }

    // Runs work over every item of [0, items), items below 65,536, on the calling thread and
    // the team, and returns when all are done.
    void run(int items, const Work &work);

private:
    void loop(int worker);
    void take(std::uint32_t epoch, int worker);

    // One thread's share of a run, on a cache line of its own.
    struct alignas(64) Share
    {
        // epoch << 32 | end << 16 | next item: a claim is valid only for its own run.
        std::atomic<std::uint64_t> claim{0};
        std::atomic<int> done{0};
        int count = 0;
    };

    std::vector<std::thread> m_threads;
    std::unique_ptr<Share[]> m_shares;
    std::atomic<int> m_epoch{0};
    // Shares whose items are all done; the run ends when it reaches size().
    std::atomic<int> m_finished{0};
    std::atomic<bool> m_quit{false};
    const Work *m_work = nullptr;
};

} // namespace corvel::tamso
