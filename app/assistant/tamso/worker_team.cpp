#include "app/assistant/tamso/worker_team.h"

#include <chrono>

namespace corvel::tamso {

namespace {

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins briefly before sleeping: between the matrix products of one token the wait is a few
// microseconds, far less than a sleep and wake-up would cost.
template <typename Ready> void spinThenWait(const std::atomic<int> &value, int old, Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0;; ++i) {
        if (ready())
            return;
        pause();
        if ((i & 63) == 63 &&
            std::chrono::steady_clock::now() - start > std::chrono::microseconds(200))
            break;
    }
    while (!ready()) {
        value.wait(old, std::memory_order_acquire);
        old = value.load(std::memory_order_acquire);
    }
}

} // namespace

WorkerTeam::WorkerTeam(int threads)
{
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this, i] { loop(i); });
}

WorkerTeam::~WorkerTeam()
{
    m_quit.store(true, std::memory_order_release);
    m_epoch.fetch_add(1, std::memory_order_release);
    m_epoch.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void WorkerTeam::runPart(int worker)
{
    const long n = size();
    const int begin = int(long(m_items) * worker / n);
    const int end = int(long(m_items) * (worker + 1) / n);
    if (begin < end)
        (*m_work)(begin, end, worker);
}

void WorkerTeam::run(int items, const Work &work)
{
    if (m_threads.empty()) {
        if (items > 0)
            work(0, items, 0);
        return;
    }
    m_work = &work;
    m_items = items;
    m_pending.store(int(m_threads.size()), std::memory_order_relaxed);
    m_epoch.fetch_add(1, std::memory_order_release);
    m_epoch.notify_all();
    runPart(0);
    int left = m_pending.load(std::memory_order_acquire);
    spinThenWait(m_pending, left, [&] { return m_pending.load(std::memory_order_acquire) == 0; });
}

void WorkerTeam::loop(int worker)
{
    int seen = 0;
    for (;;) {
        spinThenWait(m_epoch, seen,
                     [&] { return m_epoch.load(std::memory_order_acquire) != seen; });
        seen = m_epoch.load(std::memory_order_acquire);
        if (m_quit.load(std::memory_order_acquire))
            return;
        runPart(worker);
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
            m_pending.notify_one();
    }
}

} // namespace corvel::tamso
