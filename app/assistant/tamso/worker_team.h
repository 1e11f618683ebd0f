#pragma once

// A fixed team of threads that split one loop between them and meet again at its end. The
// model uses it to share the rows of each matrix product: every row is computed by exactly
// one thread in exactly the same way, so results never depend on the team's size. All of
// its synchronisation stays inside the engine.

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace corvel::tamso {

class WorkerTeam
{
public:
    using Work = std::function<void(int begin, int end, int worker)>;

    explicit WorkerTeam(int threads);
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int size() const { return int(m_threads.size()) + 1; }

    // Splits [0, items) into size() contiguous parts, runs work on each (the calling thread
    // takes part 0) and returns when all parts are done.
    void run(int items, const Work &work);

private:
    void loop(int worker);
    void runPart(int worker);

    std::vector<std::thread> m_threads;
    std::atomic<int> m_epoch{0};
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_quit{false};
    const Work *m_work = nullptr;
    int m_items = 0;
};

} // namespace corvel::tamso
