#pragma once

// Runs a coroutine task to its end in a nested event loop and hands back its value or the
// exception it ended with (QCoro::waitFor alone never returns when the task throws).

#include <QCoroTask>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace corvel::testing {

template <typename T> struct TaskOutcome
{
    std::optional<T> value;
    std::exception_ptr error;

    // The message of the exception, or empty when the task succeeded.
    std::string errorMessage() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return e.what();
        } catch (...) {
            return "unknown exception";
        }
    }

    template <typename Error> bool failedWith() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const Error &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

template <typename T> TaskOutcome<T> runTask(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> inner) -> QCoro::Task<TaskOutcome<T>> {
        TaskOutcome<T> outcome;
        try {
            outcome.value = co_await std::move(inner);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        co_return outcome;
    };
    return QCoro::waitFor(wrapped(std::move(task)));
}

} // namespace corvel::testing
