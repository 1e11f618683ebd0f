#include "app/assistant/tamso/worker_team.h"

#include <algorithm>
#include <chrono>
#include <thread>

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
template <typename Ready> void spinThenWait(const std::atomic<int> &value, Ready ready)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0;; ++i) {
        if (ready())
            return;
        // After a short pure spin, give the core to whoever the system would run instead:
        // on a busy machine that is often the very thread being waited for.
        if (i < 256)
            pause();
        else
            std::this_thread::yield();
        if ((i & 15) == 15 &&
            std::chrono::steady_clock::now() - start > std::chrono::microseconds(50))
            break;
    }
    for (;;) {
        const int old = value.load(std::memory_order_acquire);
        if (ready())
            return;
        value.wait(old, std::memory_order_acquire);
    }
}

} // namespace

WorkerTeam::WorkerTeam(int threads) : m_shares(new Share[std::size_t(std::max(1, threads))])
{
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this, i] { loop(i); });
}

WorkerTeam::~WorkerTeam()
{
    m_quit.store(true, std::memory_order_release);
    m_epoch.fetch_add(1, std::memory_order_acq_rel);
    m_epoch.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

void WorkerTeam::take(std::uint32_t epoch, int worker)
{
    const int n = size();
    for (int k = 0; k < n; ++k) {
        Share &share = m_shares[std::size_t((worker + k) % n)];
        std::uint64_t claim = share.claim.load(std::memory_order_acquire);
        for (;;) {
            const auto next = int(claim & 0xFFFF), end = int((claim >> 16) & 0xFFFF);
            if (std::uint32_t(claim >> 32) != epoch || next >= end)
                break;
            if (!share.claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                                   std::memory_order_acquire))
                continue;
            // The run cannot end while this item is unfinished, so its work and the share's
            // count are still current; once it is marked done, neither may be read again.
            (*m_work)(next, next + 1, worker);
            const int count = share.count;
            if (share.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count &&
                m_finished.fetch_add(1, std::memory_order_acq_rel) + 1 == n)
                m_finished.notify_one();
            claim = share.claim.load(std::memory_order_acquire);
        }
    }
}

void WorkerTeam::run(int items, const Work &work)
{
    if (items <= 0)
        return;
    if (m_threads.empty() || items == 1) {
        for (int i = 0; i < items; ++i)
            work(i, i + 1, 0);
        return;
    }
    const int n = size();
    const auto epoch = std::uint32_t(m_epoch.load(std::memory_order_relaxed) + 1);
    m_work = &work;
    int empty = 0;
    for (int w = 0; w < n; ++w) {
        const int begin = int(long(items) * w / n), end = int(long(items) * (w + 1) / n);
        Share &share = m_shares[std::size_t(w)];
        share.count = end - begin;
        share.done.store(0, std::memory_order_relaxed);
        empty += begin == end;
        share.claim.store(std::uint64_t(epoch) << 32 | std::uint64_t(end) << 16 |
                              std::uint64_t(begin),
                          std::memory_order_release);
    }
    m_finished.store(empty, std::memory_order_release);
    m_epoch.store(int(epoch), std::memory_order_release);
    m_epoch.notify_all();
    take(epoch, 0);
    spinThenWait(m_finished, [&] { return m_finished.load(std::memory_order_acquire) == n; });
}

void WorkerTeam::loop(int worker)
{
    int seen = 0;
    for (;;) {
        spinThenWait(m_epoch, [&] { return m_epoch.load(std::memory_order_acquire) != seen; });
        seen = m_epoch.load(std::memory_order_acquire);
        if (m_quit.load(std::memory_order_acquire))
            return;
        take(std::uint32_t(seen), worker);
    }
}

} // namespace corvel::tamso
