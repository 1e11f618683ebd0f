#pragma once

// Waiting on the event loop without spinning it. A test that calls processEvents in a tight
// loop keeps a whole core busy while the browser processes, the raster thread or the pool it
// waits for need that core; on a loaded machine that alone makes the wait run out.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace corvel::testing {

// A bound no healthy wait comes near, even on a machine busy with other work.
inline constexpr int kGenerousWaitMs = 30000;

// Runs the event loop until the condition holds or the time is up. The thread sleeps while it
// has no events; the condition is checked after every batch and at least every 10 ms.
inline bool waitUntil(const std::function<bool()> &condition, int milliseconds = kGenerousWaitMs)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for the time given, sleeping while there is nothing to do.
inline void runEventsFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(10);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace corvel::testing
