/*
 * Checks that UiTaskQueue runs nothing inside post, keeps posting order across threads and drops
 * waiting tasks on close. The tests post first and pump the Qt event loop afterwards through
 * drain.
 */
#include "plugin/ui_task_queue.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

namespace corvel::plugin {
namespace {

void drain()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

TEST(UiTaskQueue, RunsTasksLaterInPostingOrderFromAnyThread)
{
    UiTaskQueue queue;
    std::vector<int> ran;
    EXPECT_TRUE(queue.post([&] { ran.push_back(1); }));
    std::thread other([&] { EXPECT_TRUE(queue.post([&] { ran.push_back(2); })); });
    // Joining here fixes the order: 2 is queued before either 3.
    other.join();
    auto twice = [&] { ran.push_back(3); };
    EXPECT_TRUE(queue.post(twice));
    EXPECT_TRUE(queue.post(twice));
    EXPECT_TRUE(ran.empty());
    drain();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_FALSE(queue.post({}));
}

TEST(UiTaskQueue, TasksAfterCloseAreDestroyedUnrun)
{
    UiTaskQueue queue;
    auto token = std::make_shared<int>(0);
    int ran = 0;
    EXPECT_TRUE(queue.post([&ran, token] { ++ran; }));
    queue.close();
    // Only the local token is left, before the event loop has run again.
    EXPECT_EQ(token.use_count(), 1); // the queued task was destroyed
    EXPECT_FALSE(queue.post([&ran, token] { ++ran; }));
    EXPECT_EQ(token.use_count(), 1);
    drain();
    EXPECT_EQ(ran, 0);
}

} // namespace
} // namespace corvel::plugin
