// The whole shell as the host starts it, driven by input sent to its widgets: wheel-scrolling
// the home page notch by notch, each notch painted at once, with the cat shown and hidden
// (each notch timed from the wheel event to the window's painted frame, the widgets painted
// for it counted); then a card clicked open and the detail page left idle: shown, minimised
// and behind another window, beside a bare window's floor. It leaves out the X server's CPU,
// the screen's frame pacing, lists, the assistant, the update sheet, width changes, a big
// index's syncs and memory. Run under Xvfb with the X surface:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb bench_shell [--notches 40] [--warmup 8] [--seconds 10]
#include "catalog/cards.h"
#include "mascot/cat_talk.h"
#include "shell_run.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace {

// Counts every widget's paint events.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    int paints = 0;
    QHash<QByteArray, int> byClass;
    // The three most painted classes.
    QByteArray busiest() const {
        QList<QPair<int, QByteArray>> all;
        for (auto it = byClass.cbegin(); it != byClass.cend(); ++it) all.append({it.value(), it.key()});
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QByteArray out;
        for (qsizetype i = 0; i < std::min<qsizetype>(3, all.size()); ++i)
            out += all[i].second + " " + QByteArray::number(all[i].first) + "  ";
        return out.isEmpty() ? QByteArray("none") : out;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            ++byClass[o->metaObject()->className()];
        }
        return false;
    }
};

PageScroll* biggestVisibleScroll(QWidget* window) {
    PageScroll* best = nullptr;
    for (PageScroll* s : window->findChildren<PageScroll*>()) {
        if (!s->isVisible() || s->visibleRegion().isEmpty()) continue;
        if (!best || s->width() * s->height() > best->width() * best->height()) best = s;
    }
    return best;
}

struct Notches {
    bench::Stats ms;
    double paintsPerNotch = 0;
};

Notches scroll(QWidget* window, PageScroll* page, int notches) {
    PaintCount count;
    std::vector<double> ms;
    QWidget* port = page->viewport();
    const QPointF at = QRectF(port->rect()).center();
    for (int i = 0; i < notches; ++i) {
        // Down through the first half, back up through the second.
        const int delta = i < notches / 2 ? -120 : 120;
        QWheelEvent wheel(at, port->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(port, &wheel);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        spin(30);
    }
    Notches n;
    n.ms = bench::stats(ms);
    n.paintsPerNotch = double(count.paints) / notches;
    return n;
}

void report(const char* what, const Notches& n) {
    std::printf("%-26s median %6.2f ms  p95 %6.2f  worst %6.2f  over 16 ms %3d  paints/notch %6.1f\n", what,
                n.ms.median, n.ms.p95, n.ms.worst, n.ms.over16, n.paintsPerNotch);
}

// Percent of one core this process uses over `seconds` of leaving it alone.
void idle(const char* what, int seconds) {
    spin(1000);
    PaintCount count;
    const double before = cpuSeconds();
    QElapsedTimer t;
    t.start();
    spin(seconds * 1000);
    const double cpu = 100.0 * (cpuSeconds() - before) / (double(t.elapsed()) / 1000.0);
    std::printf("%-30s %6.3f %% of one core; paints: %s\n", what, cpu, count.busiest().constData());
}

void click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

// The first card of the home page in view.
QWidget* cardInView(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<WaterCard*>(w) && !qobject_cast<AppRow*>(w)) continue;
        if (w->isVisible() && !w->visibleRegion().isEmpty()) return w;
    }
    return nullptr;
}

// A Qt window of the same size with nothing in it.
class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

}  // namespace

int main(int argc, char** argv) {
    int notches = 40;
    int warmup = 8;
    int seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--notches")) notches = std::max(2, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--warmup")) warmup = std::max(0, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[i + 1]));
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

    PageScroll* home = biggestVisibleScroll(window);
    if (!home) {
        std::printf("no home page to scroll\n");
        return 1;
    }
    std::printf("home: %d px of content in a view of %d\n", home->verticalScrollBar()->maximum(),
                home->viewport()->height());
    report("home, cat shown", scroll(window, home, notches));
    CatTalk::hide();
    spin(500);
    report("home, cat hidden", scroll(window, home, notches));
    CatTalk::unhide();
    spin(500);
    report("home, cat shown again", scroll(window, home, notches));

    home->verticalScrollBar()->setValue(0);
    spin(500);
    QWidget* card = cardInView(window);
    if (!card) {
        std::printf("no card in view to open\n");
        return 1;
    }
    click(card);
    spin(2000);
    idle("detail page idle, shown", seconds);
    window->showMinimized();
    idle("detail page idle, minimised", seconds);
    window->showNormal();
    window->activateWindow();
    spin(500);
    QWidget other;
    other.resize(400, 300);
    other.show();
    other.activateWindow();
    idle("detail page idle, inactive", seconds);
    other.hide();
    BareWindow bare;
    bare.resize(window->size());
    bare.show();
    bare.activateWindow();
    idle("bare window idle (the floor)", seconds);
    return 0;
}
