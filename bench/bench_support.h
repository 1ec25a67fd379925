#pragma once
// What the benchmarks share: a home folder of their own, waiting for a coroutine or a
// condition, the figures of a series of timings and the stalls of the UI thread.

#include "support/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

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

// The store and GitHub (its raw files among them) are both the loopback backend at `site`.
inline void useBackend(const QString& site) {
    qputenv("BRIVSTORE_SITE", site.toUtf8());
    qputenv("BRIVSTORE_GITHUB", site.toUtf8());
}

using bvtest::await;

// Spins the event loop for `ms`, or until `cond` holds.
inline void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Cond>
bool spinUntil(Cond cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Medians, the 95th percentile and the worst of a series of timings, in ms.
struct Stats {
    double median = 0, p95 = 0, worst = 0;
    int over16 = 0;
    size_t n = 0;
};

inline Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.n = v.size();
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, size_t(v.size() * 0.95))];
    s.worst = v.back();
    s.over16 = int(std::count_if(v.begin(), v.end(), [](double x) { return x > 16.0; }));
    return s;
}

// The longest time the UI thread's event loop went without turning while it was watched:
// a 1 ms timer that notes the widest gap between its ticks, and how much of that gap the UI
// thread spent running (the rest it was waiting: on the disk, or for a core on a busy
// machine); also how many gaps were longer than a frame, and how many of those the UI thread
// spent running for more than a frame.
class StallWatch {
public:
    struct Stall {
        double ms = 0;
        double busyMs = 0;
        int over16 = 0;
        int busyOver16 = 0;
    };
    StallWatch() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        _clock.start();
        _last = 0;
        _lastCpu = threadCpuNs();
        _longest = {};
        _timer.start();
    }
    // The widest gap, the last stretch up to now included.
    Stall stop() {
        _timer.stop();
        tick();
        return _longest;
    }

private:
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    void tick() {
        const qint64 now = _clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const double gap = (now - _last) / 1e6, busy = (cpu - _lastCpu) / 1e6;
        if (gap > 16) ++_longest.over16;
        if (busy > 16) ++_longest.busyOver16;
        if (gap > _longest.ms) {
            _longest.ms = gap;
            _longest.busyMs = busy;
        }
        _last = now;
        _lastCpu = cpu;
    }

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _lastCpu = 0;
    Stall _longest;
};

}  // namespace bench
