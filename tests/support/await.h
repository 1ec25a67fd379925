#pragma once
// Waiting for a coroutine outside one: tests and benchmarks alike.

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace bvtest {

namespace detail {

// QCoro::waitFor never returns when the task throws; this one rethrows instead.
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::optional<T>& result,
                        std::exception_ptr& error) {
    try {
        result = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, QEventLoop& loop, bool& done,
                                   std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

}  // namespace detail

// Runs the event loop until the task ends; gives what it gave, or throws what it threw.
template <typename T>
T await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = detail::drive<T>(std::move(task), loop, done, result, error);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = detail::driveVoid(std::move(task), loop, done, error);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

}  // namespace bvtest
