// CPU and repaints of an idle shell. The program's own pieces run in this process: the
// host's main window and downloads channel, the application's start sequence, splash and
// shell, against the demo backend (the devserver program, in a process of its own so its
// threads are not counted). After a warm-up it measures, for a number of seconds each:
// the main screen, the window minimised, hidden to the tray, inactive behind another
// window, the main screen again with the cat asleep, and with the cat hidden. Each change
// is left to settle before its phase is measured. Last, as the floor those frames cost any
// Qt program here, a bare window of the same size repainting a square of the cat's size as
// often as the main screen repainted with the cat asleep.
// Run under Xvfb: xvfb-run -a bench_idle [--seconds 30] [--warmup 12] [--settle 3]
// (QT_QPA_PLATFORM=offscreen works as well).
#include "bench_support.h"
#include "bv_version.h"
#include "downloads_channel.h"
#include "host_window.h"
#include "mascot/cat_talk.h"
#include "mascot/floating_cat.h"
#include "platform/host_context.h"
#include "platform/window_manager.h"
#include "shell/feature_routes.h"
#include "shell/start.h"
#include "shell_run.h"
#include "tray_icon.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Counts the main window's repaints (one update request per painted frame) and the
// paint events of every widget class; it sees every event, so it does as little as it can.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : _window(window) { qApp->installEventFilter(this); }
    void reset() {
        frames = 0;
        paints.clear();
    }
    int frames = 0;
    QHash<const QMetaObject*, int> paints;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest && o == _window) ++frames;
        if (e->type() == QEvent::Paint) ++paints[o->metaObject()];
        return false;
    }

private:
    QWidget* _window;
};

struct Phase {
    double cpuPercent = 0;
    double repaintsPerSecond = 0;  // the window's own, and the cat's past them
};

// What a Qt window pays for a small repaint, with nothing of the program in it.
class BareSquare : public QWidget {
public:
    BareSquare() {
        setWindowTitle(QStringLiteral("bare"));
        _picture = QPixmap(76, 76);
        _picture.fill(Qt::darkCyan);
    }
    void step() {
        ++_step;
        update(QRect(100, 100, 80, 80));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(100, 100, 80, 80), Qt::white);
        p.drawPixmap(100 + (_step % 4), 100, _picture);
    }

private:
    QPixmap _picture;
    int _step = 0;
};

Phase measure(const char* phase, int seconds, PaintCounter& counter, QWidget* window, int settleMs) {
    spin(settleMs);
    counter.reset();
    const FloatingCat* cat = window->findChild<FloatingCat*>();
    const int direct0 = cat ? cat->directFrames() : 0;
    const int full0 = cat ? cat->fullFrames() : 0;
    const double cpu0 = cpuSeconds();
    const double main0 = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    spin(seconds * 1000);
    const double wallSec = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    const double mainCpu = cpuSeconds(RUSAGE_THREAD) - main0;
    std::vector<std::pair<int, QByteArray>> top;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
        top.push_back({it.value(), it.key()->className()});
    std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QByteArray painted;
    for (size_t i = 0; i < std::min<size_t>(3, top.size()); ++i)
        painted += QByteArray(i ? ", " : "") + top[i].second + " " +
                   QByteArray::number(top[i].first / wallSec, 'f', 1);
    std::printf(
        "%-24s CPU %6.3f %% of one core (UI thread %6.3f %%), %6.2f window repaints/s, paints/s: %s%s\n",
        phase, 100.0 * cpu / wallSec, 100.0 * mainCpu / wallSec, counter.frames / wallSec,
        painted.isEmpty() ? "none" : painted.constData(),
        window->isActiveWindow() ? "" : " (window inactive)");
    // The cat's own frames are painted past Qt's repaint and so counted apart.
    if (cat)
        std::printf(
            "%-24s cat frames/s: %.2f over the kept copy of the page, %.2f through the window's repaint\n",
            "", (cat->directFrames() - direct0) / wallSec, (cat->fullFrames() - full0) / wallSec);
    std::fflush(stdout);
    const int catFrames = cat ? cat->directFrames() - direct0 : 0;
    return {100.0 * cpu / wallSec, (counter.frames + catFrames) / wallSec};
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_idle leaves out its own process only: no X server CPU, no screen but the main one "
        "(bench_shell has the others)\n");
    int seconds = 30;
    int warmup = 12;
    int settle = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--warmup")) warmup = std::max(0, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--settle")) settle = std::max(0, std::atoi(argv[i + 1]));
    }

    ShellRun run(argc, argv);
    if (!run.window) return 1;
    HostWindow* window = run.window;
    BenchTray& tray = run.tray;
    DownloadsChannel& channel = *run.channel;

    PaintCounter counter(window);
    spin(warmup * 1000);
    // What the start may have left open over the shell (an update offer, say) is closed, as
    // a user would before leaving the window alone.
    for (Navigator* nav : window->findChildren<Navigator*>(QStringLiteral("rootNavigator"))) {
        while (nav->depth() > 1 && nav->top()->objectName() == QLatin1String("sheetPage")) {
            std::printf("closed a sheet left open by the start\n");
            if (!nav->pop()) break;
        }
    }
    spin(1000);

    const int settleMs = settle * 1000;
    measure("main screen", seconds, counter, window, settleMs);

    window->showMinimized();
    measure("minimised", seconds, counter, window, settleMs);
    window->showNormal();
    window->activateWindow();
    spin(500);

    // The shell's "keep downloading in the background" sends this call.
    channel.call(QStringLiteral("tray"));
    measure("hidden to the tray", seconds, counter, window, settleMs);
    tray.click();
    window->activateWindow();
    spin(500);

    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(400, 300);
    other.show();
    other.activateWindow();
    spin(500);
    measure("inactive", seconds, counter, window, settleMs);
    other.hide();
    window->activateWindow();
    spin(500);

    const Phase asleep = measure("main screen, cat asleep", seconds, counter, window, settleMs);

    // What the rest of the screen costs without the cat: the cat's share is the difference.
    CatTalk::hide();
    measure("main screen, cat hidden", seconds, counter, window, settleMs);
    CatTalk::unhide();

    // The floor: the same number of repaints in a window of nothing but a square.
    window->hide();
    BareSquare bare;
    bare.resize(window->size());
    bare.show();
    bare.activateWindow();
    QTimer steps;
    steps.setTimerType(Qt::PreciseTimer);
    QObject::connect(&steps, &QTimer::timeout, &bare, &BareSquare::step);
    steps.start(std::max(1, int(std::lround(1000.0 / std::max(0.1, asleep.repaintsPerSecond)))));
    PaintCounter bareCounter(&bare);
    char label[64];
    std::snprintf(label, sizeof label, "bare window, %.1f/s", asleep.repaintsPerSecond);
    const Phase floor = measure(label, seconds, bareCounter, &bare, settleMs);
    std::printf("main screen with the cat asleep costs %.2f× what its repaints cost a bare window\n",
                floor.cpuPercent > 0 ? asleep.cpuPercent / floor.cpuPercent : 0.0);
    steps.stop();
    bare.hide();

    return 0;
}
