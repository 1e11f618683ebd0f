#pragma once

// Work off the UI thread whose result comes back to a view.
//
// runInBackground(owner, work, done) runs `work` on the global thread pool and calls
// `done(result)` (or `done()` for void work) on the owner's thread once it has finished. The
// result travels through a QFutureWatcher parented to the owner: its signal is delivered by
// the owner's event loop, and the watcher is destroyed with the owner, so when the owner goes
// while the work still runs, the result is dropped and `done` is never called. Nothing ever
// touches the owner from the worker thread.
//
// `work` runs after the owner may be gone: it captures copies (paths, bytes, images), never
// the owner. It reports its own failures in its result (a null image, an optional): work that
// throws, or is cancelled, delivers nothing. `done` may use the owner freely; a view that can
// start a newer task before an older one ends still drops superseded results (a serial).

#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace corvel {

template <typename Work, typename Done> void runInBackground(QObject *owner, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    Q_ASSERT(owner && owner->thread() == QThread::currentThread());
    auto *watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         // A throwing work leaves a cancelled future with no result to take.
                         if (watcher->isCanceled())
                             return;
                         if constexpr (std::is_void_v<Result>)
                             done();
                         else
                             done(watcher->future().takeResult());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace corvel
