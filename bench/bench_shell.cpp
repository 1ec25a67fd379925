// The whole shell as the host starts it (its window, downloads channel, start sequence and
// shell, against the demo backend in a process of its own), in a private X server of its own,
// driven by input sent to its widgets. One table at the end, each figure beside its target
// and beside what a bare Qt window pays for the same in the same run:
//  - idle, per screen (home with the cat awake and asleep, a list, a detail page, the
//    assistant, the update sheet), shown, minimised and behind another window: this process's
//    CPU and the X server's, together;
//  - wheel-scrolling home (cat shown and hidden), a list and a detail page by ten screens, a
//    notch at a time: each frame from its update request until the X server has drawn it;
//  - eight width changes of the home page, ten detail pages opened one after another (the
//    click, the first frame, the slide), the longest turns of the UI thread meanwhile;
//  - memory after thirty detail pages and back home;
//  - a 50,000-app index with a sync of 200 changed cards while a list is open, in a second
//    run of this program whose backend is in-process (so that it can serve that index).
// It leaves out the screen's own frame pacing (Xvfb shows every frame at once) and a window
// manager (minimising only tells the program; the window stays mapped).
//   bench_shell [--seconds 6] [--warmup 8] [--apps 50000] [--changed 200] [--pages 30]
//               [--only idle,scroll,width,detail,memory,index] [--screens detail,assistant]
#include "catalog/cards.h"
#include "catalog/lists.h"
#include "core/api.h"
#include "core/memory_trim.h"
#include "detail/ai.h"
#include "downloads/update_sheet.h"
#include "lib/dev_server.h"
#include "mascot/cat_talk.h"
#include "mascot/floating_cat.h"
#include "private_x.h"
#include "shell_run.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// ------------------------------------------------------------------------ the table

struct Row {
    QByteArray what, figure, target, floor;
    int met = -1;  // 1 met, 0 missed, -1 no target
};
std::vector<Row> g_rows;

QByteArray num(double v, int decimals = 2) {
    return QByteArray::number(v, 'f', decimals);
}

void addRow(const QByteArray& what, const QByteArray& figure, const QByteArray& target,
            const QByteArray& floor, int met) {
    g_rows.push_back({what, figure, target, floor, met});
    // The second run hands its rows to the first on its output.
    if (qEnvironmentVariableIsSet("BV_BENCH_ROWS"))
        std::printf("ROW\t%s\t%s\t%s\t%s\t%d\n", what.constData(), figure.constData(), target.constData(),
                    floor.constData(), met);
    else
        std::printf("  %-44s %s\n", what.constData(), figure.constData());
    std::fflush(stdout);
}

void printTable() {
    std::printf("\n%-46s %-30s %-16s %-22s %s\n", "what", "measured", "target", "bare Qt window", "");
    for (const Row& r : g_rows)
        std::printf("%-46s %-30s %-16s %-22s %s\n", r.what.constData(), r.figure.constData(),
                    r.target.constData(), r.floor.constData(),
                    r.met == 1   ? "met"
                    : r.met == 0 ? "MISSED"
                                 : "");
}

// ------------------------------------------------------------------- the X server

// Waits until the X server has handled everything sent to it so far (the frame drawn).
void xRoundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    xcb_connection_t* c = x11->connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// ----------------------------------------------------------------- frames and turns

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times every repaint of one window from its update request until the X server has drawn
// it, and every turn of the UI thread's event loop (a 1 ms timer's gaps) while it runs.
class Frames : public QObject {
public:
    explicit Frames(QWidget* window) : _window(window) {
        qApp->installEventFilter(this);
        _tick.setTimerType(Qt::PreciseTimer);
        _tick.setInterval(1);
        connect(&_tick, &QTimer::timeout, this, [this] { turn(); });
    }
    void start() {
        frames.clear();
        longestTurn = 0;
        turnsOver16 = 0;
        _clock.start();
        _lastTurn = 0;
        _on = true;
        _tick.start();
    }
    void stop() {
        turn();
        _tick.stop();
        _on = false;
    }
    double nowMs() const { return double(_clock.nsecsElapsed()) / 1e6; }

    struct Frame {
        double endMs, ms;
        // The UI thread's own CPU time in it, which other programs on the machine do not stretch.
        double cpuMs = 0;
    };
    std::vector<Frame> frames;
    double longestTurn = 0;
    int turnsOver16 = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || o != _window || _inside || !_on) return false;
        _inside = true;
        const double t0 = nowMs();
        const double c0 = threadCpuMs();
        o->event(e);
        const double c1 = threadCpuMs();
        xRoundTrip();
        const double t1 = nowMs();
        frames.push_back({t1, t1 - t0, c1 - c0});
        _inside = false;
        return true;
    }

private:
    void turn() {
        const double now = nowMs();
        const double gap = now - _lastTurn;
        if (gap > 16) ++turnsOver16;
        longestTurn = std::max(longestTurn, gap);
        _lastTurn = now;
    }

    QWidget* _window;
    QTimer _tick;
    QElapsedTimer _clock;
    double _lastTurn = 0;
    bool _on = false;
    bool _inside = false;
};

// ------------------------------------------------------------------------- idle

// What an idle stretch still does: widgets painted and timers fired, by class.
class Activity : public QObject {
public:
    Activity() { qApp->installEventFilter(this); }
    QHash<QByteArray, int> paints, timers;

private:
    QHash<QObject*, QByteArray> _names;

public:
    // A timer is named by what owns it: its parent, or the object it is a member of (the
    // nearest object below it in memory).
    static QByteArray ownerName(QObject* o) {
        QByteArray name = o->metaObject()->className();
        const QObject* owner = o->parent();
        if (!owner) {
            const auto at = reinterpret_cast<quintptr>(o);
            quintptr best = 0;
            for (QWidget* w : QApplication::allWidgets()) {
                const auto base = reinterpret_cast<quintptr>(w);
                if (base < at && at - base < 4096 && base > best) {
                    best = base;
                    owner = w;
                }
            }
            if (owner) return name + " in " + owner->metaObject()->className();
        }
        return owner ? name + "<" + owner->metaObject()->className() + ">" : name;
    }

    static QByteArray top(const QHash<QByteArray, int>& counts, double seconds) {
        std::vector<std::pair<int, QByteArray>> all;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) all.push_back({it.value(), it.key()});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QByteArray out;
        for (size_t i = 0; i < std::min<size_t>(4, all.size()); ++i)
            out += (i ? ", " : "") + all[i].second + " " + num(all[i].first / seconds, 1) + "/s";
        return out.isEmpty() ? QByteArray("none") : out;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints[o->metaObject()->className()];
        if (e->type() == QEvent::Timer) {
            auto it = _names.find(o);
            if (it == _names.end()) it = _names.insert(o, ownerName(o));
            ++timers[*it];
        }
        return false;
    }
};

// Where the UI thread's time goes, by event type and receiver class (inclusive: a paint
// inside an update request counts in both), while BV_BENCH_COSTS is set.
class EventCosts : public QObject {
public:
    EventCosts() {
        if (qEnvironmentVariableIsSet("BV_BENCH_COSTS")) qApp->installEventFilter(this);
    }
    ~EventCosts() override {
        std::vector<std::pair<double, QByteArray>> all;
        for (auto it = _ms.cbegin(); it != _ms.cend(); ++it) all.push_back({it.value(), it.key()});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < std::min<size_t>(25, all.size()); ++i)
            std::printf("    %8.1f ms  %6d  %s\n", all[i].first, _n.value(all[i].second),
                        all[i].second.constData());
    }

    // The monotonic clock at a point, for lining a profile up with a stretch of the run.
    void mark(const char* what) const {
        if (!qEnvironmentVariableIsSet("BV_BENCH_COSTS")) return;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("    mark %.6f %s\n", double(ts.tv_sec) + double(ts.tv_nsec) / 1e9, what);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (_busy.contains(e)) return false;
        const QByteArray key = QByteArray::number(int(e->type())) + " " + o->metaObject()->className();
        _busy.insert(e);
        QElapsedTimer t;
        t.start();
        const bool done = QCoreApplication::instance()->notify(o, e);
        _ms[key] += double(t.nsecsElapsed()) / 1e6;
        ++_n[key];
        _busy.remove(e);
        return done || true;
    }

private:
    QSet<QEvent*> _busy;
    QHash<QByteArray, double> _ms;
    QHash<QByteArray, int> _n;
};

struct IdleFigure {
    double app = 0, x = 0;
    double total() const { return app + x; }
};

// Percent of one core over `seconds` of leaving the program alone: `pid`'s CPU (this process
// when 0) and the X server's.
IdleFigure idle(const PrivateX& x, int seconds, const char* what, pid_t pid = 0) {
    spin(1500);
    Activity activity;
    // The floating cat's frames go past Qt's repaint and so are counted apart.
    const FloatingCat* cat = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!cat) cat = w->findChild<FloatingCat*>();
    const int catFrames0 = cat ? cat->directFrames() + cat->fullFrames() : 0;
    const auto cpu = [pid] { return pid ? processCpuSeconds(pid) : processCpuSeconds(getpid()); };
    const double app0 = cpu();
    const double x0 = x.cpuSeconds();
    QElapsedTimer t;
    t.start();
    spin(seconds * 1000);
    const double wall = double(t.nsecsElapsed()) / 1e9;
    IdleFigure f{100.0 * (cpu() - app0) / wall, 100.0 * (x.cpuSeconds() - x0) / wall};
    if (!pid)
        std::printf(
            "    %s: program %.3f %%, X server %.3f %%; floating cat %.1f frames/s; paints %s; timers %s\n",
            what, f.app, f.x, cat ? (cat->directFrames() + cat->fullFrames() - catFrames0) / wall : 0.0,
            Activity::top(activity.paints, wall).constData(),
            Activity::top(activity.timers, wall).constData());
    return f;
}

// ------------------------------------------------------------------------ input

void wheel(QWidget* port, int delta) {
    const QPointF at = QRectF(port->rect()).center();
    QWheelEvent e(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(port, &e);
}

// The biggest scroll area that can be seen (the page's own).
QAbstractScrollArea* biggestVisibleScroll(QWidget* window) {
    QAbstractScrollArea* best = nullptr;
    for (auto* s : window->findChildren<QAbstractScrollArea*>()) {
        if (!s->isVisible() || s->visibleRegion().isEmpty() || s->verticalScrollBar()->maximum() <= 0)
            continue;
        if (!best || s->width() * s->height() > best->width() * best->height()) best = s;
    }
    return best;
}

// The home cards in view, in reading order.
QList<QWidget*> cardsInView(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if ((qobject_cast<WaterCard*>(w) || qobject_cast<AppRow*>(w)) && w->isVisible() &&
            !w->visibleRegion().isEmpty())
            out.append(w);
    return out;
}

// Pops `nav` back to `depth` pages.
void back(Navigator* nav, int depth) {
    while (nav && nav->depth() > depth)
        if (!nav->pop()) break;
    spin(800);
}

// ------------------------------------------------------------------------ scrolling

struct Scrolled {
    bench::Stats frames;
    int notches = 0;
};

// Wheel notches down until the view has moved by ten screens (or reached the end), each
// notch's frames drawn before the next.
Scrolled scrollTenScreens(Frames& frames, QAbstractScrollArea* area) {
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(0);
    spin(400);
    const int goal = std::min(bar->maximum(), 10 * area->viewport()->height());
    Activity activity;
    frames.start();
    Scrolled s;
    while (bar->value() < goal && s.notches < 400) {
        const int before = bar->value();
        wheel(area->viewport(), -120);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        spin(20);
        ++s.notches;
        if (bar->value() == before && s.notches > 5) break;
    }
    frames.stop();
    std::vector<double> ms;
    for (const Frames::Frame& f : frames.frames) ms.push_back(f.ms);
    s.frames = bench::stats(ms);
    std::printf("    paints a notch: %s\n",
                Activity::top(activity.paints, std::max(1, s.notches)).constData());
    bar->setValue(0);
    spin(400);
    return s;
}

QByteArray framesFigure(const bench::Stats& s) {
    return "worst " + num(s.worst, 1) + " ms, " + QByteArray::number(s.over16) + "/" +
           QByteArray::number(qsizetype(s.n)) + " over 16";
}

// A window of the same size with a scroll area of plain content: what a frame of scrolling
// costs any Qt program here.
double bareScrollWorst(const QSize& size) {
    QScrollArea area;
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setMinimumHeight(12 * size.height());
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.resize(size);
    area.show();
    spin(800);
    Frames frames(&area);
    const Scrolled s = scrollTenScreens(frames, &area);
    return s.frames.worst;
}

// --------------------------------------------------------------- the big index run

// An index of `apps` cards as the backend serves it, and `changed` of them changed.
QJsonObject bigCard(int id, const QString& title) {
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"summary", QStringLiteral("一个开源应用，简介写得稍微长一点，好让列表排版。")},
                       {"icon", ""},
                       {"repo", QStringLiteral("owner/app-%1").arg(id)},
                       {"date", QStringLiteral("2025-%1-01 08:00:00").arg(1 + id % 12, 2, 10, QChar('0'))},
                       {"modified", "2025-12-10 08:00:00"},
                       {"downloads", id * 7 % 100000},
                       {"stars", id * 3 % 50000},
                       {"os", QJsonArray{"windows", "linux"}},
                       {"cats", QJsonArray{QStringLiteral("办公")}},
                       {"type", "app"}};
}

int bigIndexRun(int argc, char** argv, int apps, int changed, int warmup) {
    std::atomic<bool> bring{false};
    std::unique_ptr<dev::DevServer> made;
    ShellRun run(argc, argv, [&] {
        made = std::make_unique<dev::DevServer>();
        dev::DevServer& server = *made;
        server.enableDemo();
        QJsonArray index;
        for (int i = 1; i <= apps; ++i) index.append(bigCard(100000 + i, QStringLiteral("应用 %1").arg(i)));
        const QByteArray indexJson =
            QJsonDocument(QJsonObject{{"items", index}}).toJson(QJsonDocument::Compact);
        server.route("GET", "/apps/index", [indexJson](const dev::Request&) {
            return dev::Response::text(indexJson, 200, "application/json; charset=utf-8");
        });
        QJsonArray changes;
        const int stride = std::max(1, apps / std::max(1, changed));
        for (int i = 0; i < changed; ++i)
            changes.append(bigCard(100000 + 1 + i * stride, QStringLiteral("新版应用 %1").arg(i)));
        const QByteArray syncJson = QJsonDocument(QJsonObject{{"now", 4000000000LL}, {"changed", changes}})
                                        .toJson(QJsonDocument::Compact);
        server.route("GET", "/sync", [&bring, syncJson](const dev::Request&) {
            if (!bring.exchange(false))
                return dev::Response::text(R"({"now":4000000000,"changed":[]})", 200,
                                           "application/json; charset=utf-8");
            return dev::Response::text(syncJson, 200, "application/json; charset=utf-8");
        });
        server.start();
        return server.site();
    });

    if (!run.window) return 1;
    QWidget* window = run.window;
    spin(warmup * 1000);
    run.closeStartSheets();
    // The whole index, as a full refresh brings it.
    bool refreshed = false;
    [&]() -> QCoro::Task<void> { refreshed = co_await Api::I().syncAllApps(true); }();
    bench::spinUntil([&] { return refreshed; }, 60000);
    spin(2000);

    Frames frames(window);
    auto* home = biggestVisibleScroll(window);
    Navigator* nav = home ? Navigator::of(home) : nullptr;
    if (!nav) return 1;
    const int depth = nav->depth();
    {
        EventCosts costs;
        frames.start();
        openAppList(home, QStringLiteral("新上架"), {});
        spin(1500);
        frames.stop();
    }
    addRow("opening \"新上架\", " + QByteArray::number(apps) + " apps",
           "longest turn " + num(frames.longestTurn, 0) + " ms", "<= 16 ms", "", frames.longestTurn <= 16);

    bring = true;
    bool synced = false;
    frames.start();
    [&]() -> QCoro::Task<void> {
        co_await Api::I().sync(true);
        synced = true;
    }();
    bench::spinUntil([&] { return synced; }, 30000);
    spin(1500);
    frames.stop();
    addRow("sync of " + QByteArray::number(changed) + " changes, list open",
           "longest turn " + num(frames.longestTurn, 0) + " ms, " + QByteArray::number(frames.turnsOver16) +
               " over 16",
           "<= 16 ms", "", frames.longestTurn <= 16);
    back(nav, depth);
    made->stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 6, warmup = 8, apps = 50000, changed = 200, pages = 30;
    bool bigIndex = false;
    // Which measurements to run, all by default.
    QByteArray only = "idle,scroll,width,detail,memory,index";
    // Which idle screens to measure, by a part of their names; all when empty.
    QByteArray screens;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--big-index")) bigIndex = true;
        if (i + 1 >= argc) continue;
        if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        if (!std::strcmp(argv[i], "--screens")) screens = argv[i + 1];
        const int v = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, v);
        if (!std::strcmp(argv[i], "--warmup")) warmup = std::max(0, v);
        if (!std::strcmp(argv[i], "--apps")) apps = std::max(1, v);
        if (!std::strcmp(argv[i], "--changed")) changed = std::max(1, v);
        if (!std::strcmp(argv[i], "--pages")) pages = std::max(1, v);
    }
    // The second run shares the first one's X server.
    if (bigIndex) return bigIndexRun(argc, argv, apps, changed, warmup);

    PrivateX x;
    if (!x.running()) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    ShellRun run(argc, argv);
    if (!run.window) return 1;
    QWidget* window = run.window;
    spin(warmup * 1000);
    run.closeStartSheets();
    window->activateWindow();
    spin(1000);
    std::printf("window %dx%d on X display %s\n", window->width(), window->height(), x.display().constData());

    // The floor: a bare Qt window, a program of its own on the same X server, while the shell
    // is minimised (and so holds still) for the X server's share to be the bare window's.
    window->showMinimized();
    QProcess bare;
    bare.start(QStringLiteral(BV_BARE_WINDOW), {});
    bare.waitForStarted();
    spin(2500);
    const IdleFigure bareIdle = idle(x, seconds, "bare window", pid_t(bare.processId()));
    const double bareMb = residentMb(pid_t(bare.processId()));
    bare.terminate();
    bare.waitForFinished();
    window->showNormal();
    window->activateWindow();
    spin(1000);
    const QByteArray idleFloor = num(bareIdle.total(), 3) + " %";

    auto* home = biggestVisibleScroll(window);
    Navigator* nav = home ? Navigator::of(home) : nullptr;
    if (!home || !nav) {
        std::printf("no home page\n");
        return 1;
    }
    const int depth = nav->depth();
    auto* cat = window->findChild<FloatingCat*>();

    // Idle, each screen shown, minimised and behind another window.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(400, 300);
    const auto idleScreen = [&](const QByteArray& screen, bool targeted) {
        const QList<QByteArray> parts = screens.split(',');
        if (!screens.isEmpty() && std::none_of(parts.cbegin(), parts.cend(),
                                               [&](const QByteArray& p) { return screen.contains(p); }))
            return;
        std::printf("idle, %s:\n", screen.constData());
        std::fflush(stdout);
        const IdleFigure shown = idle(x, seconds, "shown");
        addRow("idle, " + screen + ", shown", num(shown.total(), 3) + " % (X " + num(shown.x, 3) + ")",
               targeted ? "< 0.5 %" : "", idleFloor, targeted ? shown.total() < 0.5 : -1);
        window->showMinimized();
        const IdleFigure minimised = idle(x, seconds, "minimised");
        addRow("idle, " + screen + ", minimised", num(minimised.total(), 3) + " %", "<= 0.05 %", idleFloor,
               minimised.total() <= 0.05);
        window->showNormal();
        window->activateWindow();
        spin(500);
        other.show();
        other.activateWindow();
        const IdleFigure inactive = idle(x, seconds, "inactive");
        addRow("idle, " + screen + ", inactive", num(inactive.total(), 3) + " %", "<= 0.05 %", idleFloor,
               inactive.total() <= 0.05);
        other.hide();
        window->activateWindow();
        spin(500);
    };
    const auto want = [&](const char* part) { return only.split(',').contains(part); };
    Frames frames(window);
    QList<QWidget*> cards;
    if (want("idle")) {
        idleScreen("home, cat awake", false);
        if (cat) {
            cat->logic().mood(CatMood::sleep, 10 * 60 * 1000);
            idleScreen("home, cat asleep", false);
            cat->logic().wake();
        }

        openAppList(home, QStringLiteral("新上架"), {});
        spin(2000);
        idleScreen("a list (新上架)", false);
        back(nav, depth);

        cards = cardsInView(window);
        if (!cards.isEmpty()) {
            click(cards.first());
            spin(2500);
            idleScreen("detail page", true);
            back(nav, depth);
        }

        AiOptions assistant;
        assistant.desktopSidePanel = true;
        openAi(home, assistant);
        spin(2500);
        idleScreen("assistant", true);
        back(Navigator::rootOf(home), 1);
        back(nav, depth);

        showUpdateSheet(home, UpdateOffer{.current = QString::fromUtf8(BV_PRODUCT_VERSION),
                                          .latest = QStringLiteral("9.9.0"),
                                          .url = run.backend + QStringLiteral("/update/brivane-9.9.0.tar.gz"),
                                          .notes = QStringLiteral("修复了若干问题，下载更稳定。"),
                                          .sha256 = {}});
        spin(2000);
        idleScreen("update sheet", true);
        run.closeStartSheets();
        back(nav, depth);
    }

    // Scrolling by ten screens.
    const double bareScroll = bareScrollWorst(window->size());
    window->activateWindow();
    spin(500);
    const QByteArray scrollFloor = "worst " + num(bareScroll, 1) + " ms";
    if (want("scroll")) {
        const auto scrollRow = [&](const QByteArray& what, QAbstractScrollArea* area) {
            if (!area) return;
            const Scrolled s = scrollTenScreens(frames, area);
            addRow("scrolling " + what + ", " + QByteArray::number(s.notches) + " notches",
                   framesFigure(s.frames), "none over 16 ms", scrollFloor, s.frames.over16 == 0);
        };
        scrollRow("home, cat shown", home);
        CatTalk::hide();
        spin(500);
        scrollRow("home, cat hidden", home);
        CatTalk::unhide();
        spin(500);
        openAppList(home, QStringLiteral("新上架"), {});
        spin(2000);
        scrollRow("a list", biggestVisibleScroll(window));
        back(nav, depth);
        cards = cardsInView(window);
        if (!cards.isEmpty()) {
            click(cards.first());
            spin(2500);
            scrollRow("a detail page", biggestVisibleScroll(window));
            back(nav, depth);
        }
    }

    // Eight width changes, each into another layout.
    if (want("width")) {
        const int widths[] = {1600, 1000, 1180, 1400, 1000, 1600, 1280, 1180};
        const int height = window->height();
        double worst = 0;
        int over = 0;
        EventCosts costs;
        costs.mark("width changes start");
        for (const int w : widths) {
            frames.start();
            window->resize(w, height);
            spin(800);
            frames.stop();
            double worstFrame = 0, worstCpu = 0;
            for (const auto& f : frames.frames) {
                worstFrame = std::max(worstFrame, f.ms);
                worstCpu = std::max(worstCpu, f.cpuMs);
            }
            std::printf(
                "  width %d: %zu frames, worst %.1f ms (%.1f ms of CPU); longest turn %.1f ms, %d over 16\n",
                w, frames.frames.size(), worstFrame, worstCpu, frames.longestTurn, frames.turnsOver16);
            worst = std::max(worst, frames.longestTurn);
            over += frames.turnsOver16;
        }
        costs.mark("width changes end");
        addRow("8 width changes at home",
               "longest turn " + num(worst, 0) + " ms, " + QByteArray::number(over) + " over 16",
               "none over 16 ms", "", over == 0);
        spin(1000);
    }

    // Ten detail pages, one after another.
    if (want("detail")) {
        std::vector<double> clicks, first, slide;
        for (int i = 0; i < 10; ++i) {
            cards = cardsInView(window);
            if (cards.isEmpty()) break;
            QWidget* card = cards.at(i % cards.size());
            frames.start();
            const double t0 = frames.nowMs();
            click(card);
            clicks.push_back(frames.nowMs() - t0);
            bench::spinUntil([&] { return nav->depth() > depth; }, 3000);
            QWidget* page = nav->top();
            // The first frame that shows the page.
            const size_t seen = frames.frames.size();
            bench::spinUntil([&] { return frames.frames.size() > seen && page->isVisible(); }, 3000);
            first.push_back(frames.frames.empty() ? 0 : frames.frames.back().endMs - t0);
            spin(700);
            frames.stop();
            double worstSlide = 0;
            for (size_t f = seen + 1; f < frames.frames.size(); ++f)
                worstSlide = std::max(worstSlide, frames.frames[f].ms);
            slide.push_back(worstSlide);
            back(nav, depth);
        }
        const bench::Stats c = bench::stats(clicks), f = bench::stats(first), s = bench::stats(slide);
        addRow("10 detail pages: the click", "median " + num(c.median, 0) + " ms, worst " + num(c.worst, 0),
               "", "", -1);
        addRow("10 detail pages: first frame", "median " + num(f.median, 0) + " ms, worst " + num(f.worst, 0),
               "<= 50 ms", "", f.worst <= 50);
        addRow("10 detail pages: slide frames", "worst " + num(s.worst, 1) + " ms", "<= 16 ms", scrollFloor,
               s.worst <= 16);
    }

    // Memory after thirty detail pages, back home and left alone.
    if (want("memory")) {
        const double before = residentMb(getpid());
        for (int i = 0; i < pages; ++i) {
            cards = cardsInView(window);
            if (cards.isEmpty()) break;
            click(cards.at(i % cards.size()));
            spin(1200);
            back(nav, depth);
        }
        spin(5000);
        const double after = residentMb(getpid());
        addRow("memory, home", num(before, 0) + " MB", "", num(bareMb, 0) + " MB", -1);
        addRow("memory, " + QByteArray::number(pages) + " detail pages later, home", num(after, 0) + " MB",
               "<= 200 MB", num(bareMb, 0) + " MB", after <= 200);
    }

    // The big index, in a second run sharing this X server.
    if (want("index")) {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BV_BENCH_ROWS"), QStringLiteral("1"));
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--big-index"), QStringLiteral("--apps"), QString::number(apps),
                      QStringLiteral("--changed"), QString::number(changed), QStringLiteral("--warmup"),
                      QString::number(warmup)});
        second.waitForStarted();
        bench::spinUntil([&] { return second.state() == QProcess::NotRunning; }, 10 * 60 * 1000);
        for (const QByteArray& line : second.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 6 && f[0] == "ROW")
                addRow(f[1], f[2], f[3], f[4], f[5].toInt());
            else if (!line.isEmpty())
                std::printf("%s\n", line.constData());
        }
    }

    printTable();
    return 0;
}
