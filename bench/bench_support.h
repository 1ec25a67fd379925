#pragma once
// What the benchmarks share: a home folder of their own and waiting for a coroutine.

#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>

namespace bench {

// The settings, data and cache of a run live in a folder removed when it ends, never in the
// user's own. Made after the application object, which names the folders.
struct PrivateHome {
    QTemporaryDir dir;
    PrivateHome() {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
    }
};

namespace detail {
template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}  // namespace detail

// Runs the event loop until the task ends, and throws what it threw.
template <typename T>
void await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = detail::drive<T>(std::move(task), loop, done, error);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

}  // namespace bench
