#pragma once

// A fixed team of threads that share the items of one loop and meet again at its end. The
// model uses it to share the rows of each matrix product: every item is computed by exactly
// one thread in exactly the same way, so results never depend on the team's size or on who
// took which item. Items are claimed one at a time, so a thread that the system deschedules
// delays at most the item it holds. All synchronisation stays inside the engine.

#include <atomic>
#include <cstdint>
#include <functional>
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

    std::vector<std::thread> m_threads;
    // epoch << 32 | item count << 16 | next item: a claim is valid only for its own run.
    std::atomic<std::uint64_t> m_claim{0};
    std::atomic<int> m_epoch{0};
    std::atomic<int> m_done{0};
    std::atomic<bool> m_quit{false};
    const Work *m_work = nullptr;
};

} // namespace corvel::tamso
