#pragma once
// A private X server (Xvfb) for a benchmark that measures what the user's screen gets: the
// program draws through it as on a desktop, and what the server spends drawing for the
// program is read from the server's own CPU clock.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <sys/types.h>
#include <unistd.h>
#include <csignal>
#include <ctime>

// CPU seconds of a process (all its threads) by its id, from its CPU clock; 0 when gone.
inline double processCpuSeconds(pid_t pid) {
    clockid_t clock{};
    if (clock_getcpuclockid(pid, &clock) != 0) return 0;
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Resident memory of a process in MB.
inline double residentMb(pid_t pid) {
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Starts Xvfb on a free display and points this process's Qt at it (the X surface), before
// the application object is made; the server stops with this object.
class PrivateX {
public:
    explicit PrivateX(const QByteArray& screen = "1600x1000x24") {
        for (int n = 140; n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            _server.setProgram(QStringLiteral("Xvfb"));
            _server.setArguments({QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QString::fromLatin1(screen),
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            _server.setStandardOutputFile(QProcess::nullDevice());
            _server.start();
            if (!_server.waitForStarted()) return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            for (int i = 0; i < 200 && !QFileInfo::exists(socket); ++i) QThread::msleep(10);
            if (!QFileInfo::exists(socket) || _server.state() != QProcess::Running) {
                _server.kill();
                _server.waitForFinished();
                continue;
            }
            _display = QByteArray(":") + QByteArray::number(n);
            qputenv("DISPLAY", _display);
            qputenv("QT_QPA_PLATFORM", "xcb");
            return;
        }
    }
    ~PrivateX() {
        if (_server.state() == QProcess::NotRunning) return;
        _server.terminate();
        if (!_server.waitForFinished(3000)) _server.kill();
        _server.waitForFinished();
    }
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;

    bool running() const { return !_display.isEmpty(); }
    QByteArray display() const { return _display; }
    pid_t pid() const { return pid_t(_server.processId()); }
    double cpuSeconds() const { return running() ? processCpuSeconds(pid()) : 0; }

private:
    QProcess _server;
    QByteArray _display;
};
