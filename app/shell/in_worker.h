#pragma once

// Runs a short job on the shared thread pool and hands back its value, or the very exception
// it threw (QtConcurrent would wrap any exception that is not a QException), as a future the
// UI thread awaits.
//
// This compiler destroys a lambda (or a braced temporary) written inside a co_await expression
// twice, so callers put the future in a named variable before they await it.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace corvel {

template <typename Job> auto inWorker(Job job) -> QFuture<std::invoke_result_t<Job &>>
{
    using T = std::invoke_result_t<Job &>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                job();
            else
                promise->addResult(job());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace corvel
