/*
 * Tests runInBackground(), which runs work on a pool thread and hands its result to a callback on
 * the owner's thread through a watcher that is a child of the owner. Deliveries need the event
 * loop of the test's thread, so each test waits with qWaitFor() or calls settle(). The cases cover
 * the kinds of result, an owner deleted before or during delivery, and work that throws.
 */
#include "app/ui/background_task.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace corvel {
namespace {

constexpr int kWaitMs = 30000;

// Lets every pooled task end, then delivers whatever they posted to this thread.
void settle()
{
    // A failed assertion here only leaves settle(); the calling test goes on.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool watchersGone(const QObject &owner)
{
    return QTest::qWaitFor(
        [&owner] { return owner.findChildren<QFutureWatcherBase *>().isEmpty(); }, kWaitMs);
}

TEST(BackgroundTask, ResultsComeBackOnTheOwnersThread)
{
    QObject owner;
    // Atomic because a pool thread writes it; the plain variables are written by the callbacks, on
    // the thread that reads them.
    std::atomic<QThread *> workThread = nullptr;
    QThread *doneThread = nullptr;
    int number = 0;
    runInBackground(
        &owner,
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            number = value;
        });

    // Void work, and a result that can only be moved.
    bool voidDone = false;
    runInBackground(
        &owner, [] {}, [&voidDone] { voidDone = true; });
    std::unique_ptr<int> moved;
    // A unique_ptr cannot be copied, so this compiles only if the result is moved all the way to
    // the callback.
    runInBackground(
        &owner, [] { return std::make_unique<int>(7); },
        [&moved](std::unique_ptr<int> value) { moved = std::move(value); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return number != 0 && voidDone && moved; }, kWaitMs));
    EXPECT_EQ(number, 42);
    EXPECT_EQ(*moved, 7);
    EXPECT_NE(workThread.load(), owner.thread());
    EXPECT_EQ(doneThread, owner.thread());
    // Each task's watcher goes once it has delivered.
    EXPECT_TRUE(watchersGone(owner));
}

TEST(BackgroundTask, AnOwnerGoneWhileTheWorkRunsNeverHearsOfIt)
{
    QSemaphore started;
    QSemaphore gate;
    std::atomic<bool> finished = false;
    int calls = 0;
    auto *owner = new QObject;
    runInBackground(
        owner,
        [&] {
            started.release();
            gate.tryAcquire(1, kWaitMs);
            finished = true;
            return QStringLiteral("late");
        },
        [&calls](const QString &) { ++calls; });
    // Makes sure the work is running, not just queued, when its owner is deleted.
    ASSERT_TRUE(started.tryAcquire(1, kWaitMs));

    delete owner;
    gate.release();
    // The work holds references to this test's locals, so it has to end before they go out of
    // scope.
    settle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(calls, 0);
}

TEST(BackgroundTask, DoneMayCloseItsOwnerAndThrowingWorkDeliversNothing)
{
    // A view closed by its own result: the watcher goes with it mid-delivery.
    QPointer<QObject> closing = new QObject;
    int closes = 0;
    runInBackground(
        closing.data(), [] { return 1; },
        [&closes, owner = closing.data()](int) {
            // The count is raised before the delete, since the deletion may take the callback's
            // own captures with it.
            ++closes;
            delete owner;
        });
    ASSERT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, kWaitMs));
    EXPECT_EQ(closes, 1);

    QObject owner;
    int calls = 0;
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a callback taking an int.
    runInBackground(
        &owner, []() -> int { throw std::runtime_error("unreadable"); },
        [&calls](int) { ++calls; });
    settle();
    EXPECT_TRUE(watchersGone(owner));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace corvel
