// The time from a theme switch to the next idle frame on the whole shell as the host starts
// it: at each window size the theme is switched back and forth through the code the
// appearance sheet calls, and each switch is timed from the call to the end of the last
// frame it caused (the X server's share included where it runs under X: every such frame
// ends with a round trip to the server). A frame belongs to the switch when it paints more
// than a handful of widgets, so the cat's own small frames do not count. The switch's own
// call (the look applied to every widget) is given apart. On the home page as the start leaves
// it, and again once every tab of the side panel has been opened (more widgets alive). It runs
// in a private X server of its own.
//   bench_theme [--switches 8] [--warmup 8]
#include "private_x.h"
#include "shell/theme_sheet.h"
#include "shell_run.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A frame of the switch paints far more widgets than this; the cat's paints a few.
constexpr int kSwitchFramePaints = 12;
// The switch is over once no frame of it came for this long.
constexpr int kQuietMs = 400;

// Counts the widgets painted in each of the window's frames.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* window) : _window(window) { qApp->installEventFilter(this); }
    int paints = 0;
    int frames = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        if (e->type() == QEvent::UpdateRequest && o == _window) ++frames;
        return false;
    }

private:
    QWidget* _window;
};

// Waits until the X server has carried out what was sent to it, the painted frame included.
void serverRoundTrip() {
    if (auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* c = x->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

struct Switch {
    double callMs = 0;  // the switch's own call
    double idleMs = 0;  // to the end of its last frame
    int frames = 0;
    int paints = 0;
};

Switch themeSwitch(QWidget* window, const QString& mode) {
    FrameWatch watch(window);
    Switch s;
    QElapsedTimer t;
    t.start();
    // Runs to its first suspension at once: the look is applied inside the call.
    QCoro::Task<> change = setThemeMode(mode);
    s.callMs = t.nsecsElapsed() / 1e6;
    double lastFrameEnd = -1;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < kQuietMs && t.elapsed() < 20000) {
        const int paints0 = watch.paints;
        const int frames0 = watch.frames;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.frames == frames0 || watch.paints - paints0 < kSwitchFramePaints) continue;
        serverRoundTrip();
        lastFrameEnd = t.nsecsElapsed() / 1e6;
        ++s.frames;
        s.paints += watch.paints - paints0;
        quiet.restart();
    }
    s.idleMs = std::max(s.callMs, lastFrameEnd);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int switches = 8;
    int warmup = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--switches")) switches = std::max(2, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--warmup")) warmup = std::max(0, std::atoi(argv[i + 1]));
    }
    const PrivateX x("1920x1200x24");
    if (!x.running()) {
        std::printf("no X server could be started\n");
        return 1;
    }
    ShellRun run(argc, argv);
    if (!run.window) return 1;
    QWidget* window = run.window;
    spin(warmup * 1000);
    run.closeStartSheets();
    window->activateWindow();

    const auto measure = [&](const char* where) {
        for (const QSize size : {QSize(1180, 760), QSize(1600, 1000)}) {
            window->resize(size);
            spin(4000);
            std::vector<double> call, idle;
            int frames = 0, paints = 0;
            for (int i = 0; i < switches; ++i) {
                const Switch s =
                    themeSwitch(window, i % 2 ? QStringLiteral("light") : QStringLiteral("dark"));
                call.push_back(s.callMs);
                idle.push_back(s.idleMs);
                frames += s.frames;
                paints += s.paints;
                spin(300);
            }
            const bench::Stats c = bench::stats(call), d = bench::stats(idle);
            std::printf(
                "%s, %dx%d, %zu switches: to the next idle frame median %.1f ms, worst %.1f ms (target under "
                "300 ms);\n  the switch's own call median %.1f ms, worst %.1f ms; %.1f frames and %.0f "
                "widgets "
                "painted a switch; %d widgets\n",
                where, window->width(), window->height(), d.n, d.median, d.worst, c.median, c.worst,
                double(frames) / switches, double(paints) / switches, int(QApplication::allWidgets().size()));
            std::fflush(stdout);
        }
    };
    measure("home as started");
    // Every tab of the side panel opened once, then home again.
    for (int tab : {1, 2, 3, 5, 0}) {
        if (QWidget* entry = window->findChild<QWidget*>(QStringLiteral("sideEntry%1").arg(tab)))
            click(entry);
        spin(2500);
    }
    measure("every tab opened, back home");
    return 0;
}
