#include "app/assistant/tamso/worker_team.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace corvel::tamso {

namespace {

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

#if defined(__linux__)
// The processor cores this process may run on, in ascending order.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            cpus.push_back(c);
    return cpus;
}

void pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Best effort: where the system refuses, the thread simply stays free to move.
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}
#endif

// How a waiting thread waits. Within one token the team meets every few microseconds, far
// less than a sleep and wake-up cost, so it first spins; on a busy machine it then keeps
// giving its core to whoever else is ready to run there (a thread that spins through every
// meeting is the one the system deschedules, for milliseconds, when it is holding an item);
// between replies it sleeps.
constexpr auto spinFirst = std::chrono::microseconds(2);
constexpr auto pinnedWait = std::chrono::microseconds(200);
// Threads that may share a core sleep almost at once.
constexpr auto sharedWait = std::chrono::microseconds(5);

constexpr std::uint32_t stageBits = 6;
constexpr std::uint32_t stageMask = (1u << stageBits) - 1;

// Holding states: an item being computed, someone else computing it too, and published.
constexpr std::uint64_t open = 1, helped = 2, won = 4;

std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WorkerTeam::WorkerTeam(int threads, std::chrono::nanoseconds helpAfter)
    : m_helpAfter(helpAfter.count()),
      m_shares(new Share[std::size_t(maxStages) * std::size_t(std::max(1, threads))]),
      m_finished(new Counter[maxStages]), m_holding(new Holding[std::size_t(std::max(1, threads))])
{
    threads = std::max(1, threads);
#if defined(__linux__)
    const std::vector<int> cpus = allowedCpus();
    if (threads > 1 && int(cpus.size()) >= threads) {
        // Start from the creating thread's core, so that teams of processes started side by
        // side spread over the machine instead of all taking its first cores. The calling
        // thread itself is left free to move: when its core is busy, the system runs it
        // elsewhere, and every run waits for it.
        const int here = sched_getcpu();
        const auto at = std::find(cpus.begin(), cpus.end(), here);
        const std::size_t first = at == cpus.end() ? 0 : std::size_t(at - cpus.begin());
        for (int i = 0; i < threads; ++i)
            m_cpus.push_back(cpus[(first + std::size_t(i)) % cpus.size()]);
        m_pinned = true;
    }
#endif
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this, i] { loop(i); });
}

WorkerTeam::~WorkerTeam()
{
    m_quit.store(true, std::memory_order_release);
    publish(m_current.load(std::memory_order_relaxed));
    for (std::thread &t : m_threads)
        t.join();
}

void WorkerTeam::publish(std::uint32_t current)
{
    m_current.store(current, std::memory_order_release);
    m_wake.fetch_add(1, std::memory_order_release);
    m_wake.notify_all();
}

std::uint32_t WorkerTeam::awaitChange(std::uint32_t seen, int worker)
{
    const auto start = std::chrono::steady_clock::now();
    const auto budget = m_pinned ? pinnedWait : sharedWait;
    // Threads that share cores do not help: spinning there would starve the thread that
    // holds the item.
    const bool helping =
        m_pinned && (seen & stageMask) != idle && m_repeatable.load(std::memory_order_relaxed);
    bool yielding = false;
    for (int i = 1;; ++i) {
        const std::uint32_t now = m_current.load(std::memory_order_acquire);
        if (now != seen || m_quit.load(std::memory_order_acquire))
            return now;
        if (yielding)
            std::this_thread::yield();
        else
            pause();
        if (yielding || (i & 63) == 0) {
            // A stage that has kept everyone waiting is helped for as long as it lasts.
            if (helping && help(seen, worker))
                continue;
            const auto waited = std::chrono::steady_clock::now() - start;
            yielding = waited > spinFirst;
            if (!helping && waited > budget)
                break;
        }
    }
    for (;;) {
        const std::uint32_t wake = m_wake.load(std::memory_order_acquire);
        const std::uint32_t now = m_current.load(std::memory_order_acquire);
        // A thread that starts only after the team is told to quit must not sleep.
        if (now != seen || m_quit.load(std::memory_order_acquire))
            return now;
        m_wake.wait(wake, std::memory_order_acquire);
    }
}

void WorkerTeam::itemDone(std::uint32_t tag, int share)
{
    const int n = size();
    const auto stage = int(tag & stageMask);
    Share &s = m_shares[std::size_t(stage) * std::size_t(n) + std::size_t(share)];
    // Until it is counted the item is unfinished, so the run and the share are still
    // current; once counted, neither may be read again.
    const int count = s.count;
    if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count &&
        m_finished[stage].value.fetch_add(1, std::memory_order_acq_rel) + 1 == n) {
        const bool last = stage + 1 == m_stages;
        publish(last ? (tag & ~stageMask) | idle : tag + 1);
    }
}

bool WorkerTeam::finish(const Work &work, std::uint32_t tag, int item, int share, int worker,
                        std::uint64_t held, Holding &holder)
{
    const auto stage = int(tag & stageMask);
    work(Step::compute, stage, item, item + 1, worker);
    // Only the first to finish publishes. Until then the item is unfinished, so the stage
    // has not ended and the inputs copied for it were still the stage's own.
    std::uint64_t now = holder.what.load(std::memory_order_acquire);
    for (;;) {
        if ((now & ~std::uint64_t(helped)) != held)
            return false;
        if (holder.what.compare_exchange_weak(now, now | won, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            break;
    }
    work(Step::publish, stage, item, item + 1, worker);
    itemDone(tag, share);
    return true;
}

bool WorkerTeam::help(std::uint32_t tag, int worker)
{
    const int n = size();
    const std::int64_t now = nanosecondsNow();
    for (int k = 1; k < n; ++k) {
        Holding &holder = m_holding[std::size_t((worker + k) % n)];
        std::uint64_t what = holder.what.load(std::memory_order_acquire);
        if (std::uint32_t(what >> 32) != tag || (what & 0xFF) != open ||
            now - holder.since.load(std::memory_order_relaxed) < m_helpAfter)
            continue;
        // Read before the item is taken: once it is, its run cannot have ended, so this is
        // still that run's work (read after, it might already be the next run's).
        const Work &work = *m_work.load(std::memory_order_acquire);
        if (!holder.what.compare_exchange_strong(what, what | helped, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
            continue;
        Holding &mine = m_holding[std::size_t(worker)];
        if (mine.prepared != tag) {
            work(Step::prepare, int(tag & stageMask), 0, 0, worker);
            mine.prepared = tag;
        }
        finish(work, tag, int((what >> 16) & 0xFFFF), int((what >> 8) & 0xFF), worker, what,
               holder);
        return true;
    }
    return false;
}

void WorkerTeam::take(std::uint32_t tag, int worker)
{
    const int n = size();
    const auto stage = int(tag & stageMask);
    if (stage >= maxStages)
        return;
    const bool repeatable = m_repeatable.load(std::memory_order_relaxed);
    Holding &mine = m_holding[std::size_t(worker)];
    Share *row = m_shares.get() + std::size_t(stage) * std::size_t(n);
    for (int k = 0; k < n; ++k) {
        const int index = (worker + k) % n;
        Share &share = row[index];
        std::uint64_t claim = share.claim.load(std::memory_order_acquire);
        for (;;) {
            const auto next = int(claim & 0xFFFF), end = int((claim >> 16) & 0xFFFF);
            if (std::uint32_t(claim >> 32) != tag || next >= end)
                break;
            // Read before the claim, for the reason help() gives.
            const Work &work = *m_work.load(std::memory_order_acquire);
            if (!share.claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel,
                                                   std::memory_order_acquire))
                continue;
            if (!repeatable) {
                work(Step::run, stage, next, next + 1, worker);
                itemDone(tag, index);
            } else {
                const std::uint64_t held = std::uint64_t(tag) << 32 | std::uint64_t(next) << 16 |
                                           std::uint64_t(index) << 8 | open;
                mine.since.store(nanosecondsNow(), std::memory_order_relaxed);
                mine.what.store(held, std::memory_order_release);
                if (mine.prepared != tag) {
                    work(Step::prepare, stage, 0, 0, worker);
                    mine.prepared = tag;
                }
                finish(work, tag, next, index, worker, held, mine);
            }
            claim = share.claim.load(std::memory_order_acquire);
        }
    }
}

void WorkerTeam::run(std::span<const int> items, const Work &work, bool repeatable)
{
    // Stages too large for one claim word are run as several stages of at most maxItems,
    // runs of more than maxStages stages as several runs, and empty stages not at all.
    bool plain = items.size() <= std::size_t(maxStages);
    for (int count : items)
        plain = plain && count >= 1 && count <= maxItems;
    if (plain) {
        runStages(items, work, repeatable);
        return;
    }
    struct Piece
    {
        int stage, first, count;
    };
    std::vector<Piece> pieces;
    for (std::size_t s = 0; s < items.size(); ++s)
        for (int first = 0; first < items[s]; first += maxItems)
            pieces.push_back({int(s), first, std::min(maxItems, items[s] - first)});
    for (std::size_t p = 0; p < pieces.size(); p += maxStages) {
        const std::size_t n = std::min<std::size_t>(maxStages, pieces.size() - p);
        std::vector<int> counts;
        for (std::size_t k = 0; k < n; ++k)
            counts.push_back(pieces[p + k].count);
        // Split up, a run never repeats an item, so this local work may go with it.
        runStages(
            counts,
            [&](Step, int stage, int begin, int end, int worker) {
                const Piece &piece = pieces[p + std::size_t(stage)];
                if (!repeatable) {
                    work(Step::run, piece.stage, piece.first + begin, piece.first + end, worker);
                    return;
                }
                work(Step::prepare, piece.stage, 0, 0, worker);
                for (int i = piece.first + begin; i < piece.first + end; ++i) {
                    work(Step::compute, piece.stage, i, i + 1, worker);
                    work(Step::publish, piece.stage, i, i + 1, worker);
                }
            },
            false);
    }
}

void WorkerTeam::runStages(std::span<const int> items, const Work &work, bool repeatable)
{
    const int stages = int(items.size());
    if (m_threads.empty()) {
        for (int s = 0; s < stages; ++s) {
            const int count = items[std::size_t(s)];
            if (!repeatable) {
                work(Step::run, s, 0, count, 0);
                continue;
            }
            work(Step::prepare, s, 0, 0, 0);
            for (int i = 0; i < count; ++i) {
                work(Step::compute, s, i, i + 1, 0);
                work(Step::publish, s, i, i + 1, 0);
            }
        }
        return;
    }
    const int n = size();
    m_run = (m_run + 1) & ((1u << (32 - stageBits)) - 1);
    const std::uint32_t base = m_run << stageBits;
    for (int s = 0; s < stages; ++s) {
        const int count = items[std::size_t(s)];
        Share *row = m_shares.get() + std::size_t(s) * std::size_t(n);
        int empty = 0;
        for (int w = 0; w < n; ++w) {
            const int begin = int(long(count) * w / n), end = int(long(count) * (w + 1) / n);
            Share &share = row[w];
            share.count = end - begin;
            share.done.store(0, std::memory_order_relaxed);
            empty += begin == end;
            share.claim.store(std::uint64_t(base | std::uint32_t(s)) << 32 |
                                  std::uint64_t(end) << 16 | std::uint64_t(begin),
                              std::memory_order_relaxed);
        }
        m_finished[s].value.store(empty, std::memory_order_relaxed);
    }
    m_stages = stages;
    m_work.store(&work, std::memory_order_relaxed);
    m_repeatable.store(repeatable, std::memory_order_relaxed);
    publish(base);
    const std::uint32_t done = base | idle;
    std::uint32_t seen = base;
    for (;;) {
        take(seen, 0);
        seen = awaitChange(seen, 0);
        if (seen == done)
            return;
    }
}

void WorkerTeam::run(int items, const std::function<void(int begin, int end, int worker)> &work)
{
    const int one[1] = {items};
    run(one, [&](Step, int, int begin, int end, int worker) { work(begin, end, worker); });
}

void WorkerTeam::loop(int worker)
{
#if defined(__linux__)
    if (m_pinned)
        pinTo(m_cpus[std::size_t(worker)]);
#endif
    // The state the team starts in: a run published before this thread got here is taken up
    // at once.
    std::uint32_t seen = idle;
    for (;;) {
        seen = awaitChange(seen, worker);
        if (m_quit.load(std::memory_order_acquire))
            return;
        if ((seen & stageMask) != idle)
            take(seen, worker);
    }
}

} // namespace corvel::tamso
