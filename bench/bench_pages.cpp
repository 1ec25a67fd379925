// Pages as the user opens them, on the whole shell driven by input sent to its widgets: a
// home card clicked open (the click's own stall, the time to the detail page's first
// painted frame, the stalls of the UI thread while it slides in), eight width changes of
// the home page (the longest stall each), and the memory of the process at home, after
// thirty detail pages opened and closed one after another, and once the program has been
// left alone back home. It leaves out the X server's CPU, scrolling, idle CPU and syncs
// (bench_shell and bench_lists have them). Run under Xvfb with the X surface:
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb bench_pages [--warmup 8] [--pages 30]
#include "catalog/cards.h"
#include "core/memory_trim.h"
#include "shell_run.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <vector>

namespace {

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The home cards and rows in view.
QList<QWidget*> cardsInView(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<WaterCard*>(w) && !qobject_cast<AppRow*>(w)) continue;
        if (w->isVisible() && !w->visibleRegion().isEmpty()) out.append(w);
    }
    return out;
}

Navigator* detailNavigator(QWidget* window) {
    for (Navigator* nav : window->findChildren<Navigator*>())
        if (nav->depth() > 1 && nav->top() && nav->top()->objectName() == QLatin1String("detailPage"))
            return nav;
    return nullptr;
}

// The time of the first paint event a detail page receives.
class FirstDetailPaint : public QObject {
public:
    explicit FirstDetailPaint(QElapsedTimer& clock) : _clock(clock) { qApp->installEventFilter(this); }
    double ms = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (ms < 0 && e->type() == QEvent::Paint && o->objectName() == QLatin1String("detailPage"))
            ms = double(_clock.nsecsElapsed()) / 1e6;
        return false;
    }

private:
    QElapsedTimer& _clock;
};

struct Opening {
    double clickMs = 0;       // the click's handling, the page's building included
    double firstFrameMs = 0;  // the click to the page's first paint
    bench::StallWatch::Stall slide;
};

// Opens the card and leaves the page up until its slide has ended.
Opening open(QWidget* card) {
    Opening o;
    bench::StallWatch watch;
    QElapsedTimer clock;
    FirstDetailPaint first(clock);
    watch.start();
    clock.start();
    click(card);
    o.clickMs = double(clock.nsecsElapsed()) / 1e6;
    bench::spinUntil([&] { return first.ms >= 0; }, 3000);
    o.firstFrameMs = first.ms;
    spin(600);
    o.slide = watch.stop();
    return o;
}

void closeDetail(QWidget* window) {
    if (Navigator* nav = detailNavigator(window)) nav->pop();
    spin(700);
}

}  // namespace

int main(int argc, char** argv) {
    int warmup = 8;
    int pages = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--warmup")) warmup = std::max(0, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--pages")) pages = std::max(1, std::atoi(argv[i + 1]));
    }
    ShellRun run(argc, argv);
    if (!run.window) return 1;
    QWidget* window = run.window;
    spin(warmup * 1000);
    for (Navigator* nav : window->findChildren<Navigator*>(QStringLiteral("rootNavigator")))
        while (nav->depth() > 1 && nav->top()->objectName() == QLatin1String("sheetPage"))
            if (!nav->pop()) break;
    spin(1000);
    window->activateWindow();

    // 1. Opening detail pages from home cards.
    QList<QWidget*> cards = cardsInView(window);
    if (cards.isEmpty()) {
        std::printf("no card in view to open\n");
        return 1;
    }
    std::printf("a home card clicked open (targets: first frame <= 50 ms, no stall over 16 ms):\n");
    for (int i = 0; i < 5; ++i) {
        cards = cardsInView(window);
        const Opening o = open(cards.at(i % cards.size()));
        std::printf(
            "  card %d: click %.1f ms, first frame %.1f ms; longest stall %.1f ms (%.1f running), "
            "%d over 16 ms (%d running)\n",
            i + 1, o.clickMs, o.firstFrameMs, o.slide.ms, o.slide.busyMs, o.slide.over16, o.slide.busyOver16);
        closeDetail(window);
    }

    // 2. Width changes at home, each into a layout of another width.
    std::printf("home, width changes (target: no stall over 16 ms):\n");
    const int widths[] = {1600, 1000, 1180, 1400, 1000, 1600, 1280, 1180};
    const int height = window->height();
    int over = 0;
    double worst = 0;
    for (const int w : widths) {
        bench::StallWatch watch;
        watch.start();
        window->resize(w, height);
        spin(800);
        const bench::StallWatch::Stall s = watch.stop();
        over += s.over16;
        worst = std::max(worst, s.ms);
        std::printf("  to %4d wide: longest stall %.1f ms (%.1f running), %d over 16 ms (%d running)\n", w,
                    s.ms, s.busyMs, s.over16, s.busyOver16);
    }
    std::printf("  all: %d stalls over 16 ms, worst %.1f ms\n", over, worst);

    // 3. Memory.
    spin(3000);
    const double home = residentMb();
    for (int i = 0; i < pages; ++i) {
        cards = cardsInView(window);
        if (cards.isEmpty()) break;
        click(cards.at(i % cards.size()));
        spin(1200);
        closeDetail(window);
    }
    const double after = residentMb();
    spin(5000);
    const double rested = residentMb();
    double trimmed = rested;
#ifdef __GLIBC__
    malloc_trim(0);
    trimmed = residentMb();
#endif
    std::printf(
        "memory: home %.0f MB; after %d detail pages %.0f MB; left alone back home %.0f MB (target <= 200 "
        "MB, "
        "%d trims); what the allocator still held: %.0f MB\n",
        home, pages, after, rested, memtrim::trims(), rested - trimmed);
    return 0;
}
