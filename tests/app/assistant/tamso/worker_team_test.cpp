#include "app/assistant/tamso/worker_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

namespace corvel::tamso {
namespace {

// Every item of every stage runs exactly once, a stage starts only after the one before it
// is complete, and no two calls at the same time share a worker index (its scratch). Team
// sizes up to twice the machine's cores cover both the pinned, spinning team and the one
// whose threads share cores.
TEST(WorkerTeam, RunsEveryItemOnceAndStagesInOrder)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::mt19937 rng(3);
    for (int threads : {1, 2, 3, 7, cores, 2 * cores}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        WorkerTeam team(threads);
        ASSERT_EQ(team.size(), threads);
        std::vector<std::atomic<int>> busy(static_cast<std::size_t>(threads));
        for (int run = 0; run < 60; ++run) {
            std::vector<int> items;
            const int stages = 1 + int(rng() % WorkerTeam::maxStages);
            for (int s = 0; s < stages; ++s)
                items.push_back(1 + int(rng() % (run % 5 == 0 ? 400 : 40)));
            std::vector<std::vector<std::atomic<int>>> seen;
            for (int count : items)
                seen.emplace_back(static_cast<std::size_t>(count));
            std::vector<std::atomic<int>> done(static_cast<std::size_t>(stages));
            std::atomic<int> faults{0};
            team.run(items, [&](WorkerTeam::Step, int stage, int begin, int end, int worker) {
                if (worker < 0 || worker >= threads || busy[std::size_t(worker)].exchange(1) != 0)
                    ++faults;
                if (stage > 0 &&
                    done[std::size_t(stage - 1)].load() != items[std::size_t(stage - 1)])
                    ++faults;
                for (int i = begin; i < end; ++i)
                    ++seen[std::size_t(stage)][std::size_t(i)];
                done[std::size_t(stage)] += end - begin;
                if (worker >= 0 && worker < threads)
                    busy[std::size_t(worker)].store(0);
            });
            ASSERT_EQ(faults.load(), 0) << "run " << run;
            for (int s = 0; s < stages; ++s)
                for (int i = 0; i < items[std::size_t(s)]; ++i)
                    ASSERT_EQ(seen[std::size_t(s)][std::size_t(i)].load(), 1)
                        << "run " << run << " stage " << s << " item " << i;
        }
    }
}

// A repeatable run in which every waiting thread at once computes again whatever another
// thread holds: items are computed more than once, yet each is published exactly once, by a
// thread that prepared that stage first, and stages still publish in order.
TEST(WorkerTeam, RepeatableRunsPublishEveryItemOnce)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {1, 3, std::min(cores, 8)}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        constexpr int stages = 12, items = 40;
        std::vector<std::atomic<int>> computed(stages * items), published(stages * items);
        std::vector<int> prepared(static_cast<std::size_t>(threads), -1);
        std::atomic<int> faults{0}, publishedStages{0};
        // Work and what it touches outlive the team: a dropped computation may still run.
        const WorkerTeam::Work work = [&](WorkerTeam::Step step, int stage, int begin, int,
                                          int worker) {
            const std::size_t at = std::size_t(stage) * items + std::size_t(begin);
            switch (step) {
            case WorkerTeam::Step::prepare:
                prepared[std::size_t(worker)] = stage;
                break;
            case WorkerTeam::Step::compute: {
                if (prepared[std::size_t(worker)] != stage)
                    ++faults;
                ++computed[at];
                // Some items take long enough for the others to catch up with them.
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::microseconds(begin % 7 == 0 ? 200 : 2);
                while (std::chrono::steady_clock::now() < until) {
                }
                break;
            }
            case WorkerTeam::Step::publish:
                if (published[at]++ != 0 || publishedStages.load() > stage)
                    ++faults;
                if (begin == items - 1)
                    publishedStages.store(stage);
                break;
            case WorkerTeam::Step::run:
                ++faults;
                break;
            }
        };
        WorkerTeam team(threads, std::chrono::nanoseconds(0));
        const std::vector<int> counts(stages, items);
        for (int run = 0; run < 3; ++run) {
            for (auto &c : published)
                c = 0;
            publishedStages = 0;
            team.run(counts, work, true);
            for (std::size_t i = 0; i < published.size(); ++i)
                ASSERT_EQ(published[i].load(), 1) << "run " << run << " item " << i;
        }
        EXPECT_EQ(faults.load(), 0);
        int repeated = 0;
        for (auto &c : computed)
            repeated += c.load() > 3;
        // Only a team with a core for each thread helps.
        if (team.pinned()) {
            EXPECT_GT(repeated, 0) << "no item was ever computed twice";
        }
    }
}

// Teams that are dropped at once, before some of their threads have even started, and
// teams that ran once: every one of them must end (a thread that starts after the team was
// told to stop must not wait for work).
TEST(WorkerTeam, EndsWhetherOrNotItRan)
{
    for (int i = 0; i < 200; ++i) {
        WorkerTeam team(1 + i % 9);
        if (i % 2) {
            std::atomic<int> n{0};
            team.run(5, [&](int begin, int end, int) { n += end - begin; });
            EXPECT_EQ(n.load(), 5);
        }
    }
}

// Empty stages, stages beyond the claim word's range and more stages than one run holds
// are split up, never refused or cut.
TEST(WorkerTeam, SplitsWhatOneRunCannotHold)
{
    for (int threads : {1, 4}) {
        WorkerTeam team(threads);
        std::vector<int> items(WorkerTeam::maxStages + 5, 2);
        items[3] = 0;
        items[7] = WorkerTeam::maxItems + 10;
        std::vector<std::atomic<long>> sum(items.size());
        std::vector<std::atomic<int>> calls(items.size());
        std::atomic<int> order{0}, late{0};
        team.run(items, [&](WorkerTeam::Step, int stage, int begin, int end, int) {
            for (int i = begin; i < end; ++i)
                sum[std::size_t(stage)] += i + 1;
            ++calls[std::size_t(stage)];
            // Stages still come in order.
            const int before = order.load();
            if (stage < before)
                ++late;
            int expected = before;
            while (stage > expected && !order.compare_exchange_weak(expected, stage)) {
            }
        });
        EXPECT_EQ(late.load(), 0);
        for (std::size_t s = 0; s < items.size(); ++s)
            EXPECT_EQ(sum[s].load(), long(items[s]) * (items[s] + 1) / 2) << "stage " << s;
        EXPECT_EQ(calls[3].load(), 0);
    }
}

} // namespace
} // namespace corvel::tamso
