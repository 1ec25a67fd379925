// Home page timings with a feed of many cards: the page is filled through its own paging
// from a loopback backend (the demo sections plus a catalogue of --apps apps), then
//  - relayout at a width change: the window's width changes and the page is laid out
//    again (the feed's columns measured and placed, the cards near the view moved), at the
//    top of the feed and deep inside it; the first frame painted after it, separately;
//  - scrolling the feed by ten screens, 60 px (one wheel notch) a frame: each frame laid out
//    (cards coming near the view placed and shown, the others hidden) and painted into an
//    image offscreen, once as the strip that comes into view (the page's backdrop is opaque,
//    so the rest is moved, not painted) and once as the whole window.
// Medians and worst cases. bench_home [--apps 1000] [--width 990] [--runs 5]
#include "bench_support.h"
#include "catalog/home.h"
#include "catalog/home_state.h"
#include "core/api.h"
#include "lib/dev_server.h"
#include "shell/feature_routes.h"
#include "ui/masonry_view.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/theme_apply.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <vector>

namespace {

using bench::spin;
using bench::spinUntil;
using bench::Stats;
using bench::stats;

constexpr int kHeight = 760;
constexpr int kStep = 60;

const QStringList kCats = {"办公", "影音", "图像", "开发", "网络", "系统工具", "安全", "AI", "游戏", "教育"};
const QStringList kOs = {"windows", "macos", "linux", "android"};
const QStringList kWords = {"开源",     "轻量",     "跨平台",   "免费",   "好用的",   "小巧",        "高效",
                            "插件丰富", "离线可用", "界面清爽", "命令行", "图形界面", "老电脑也流畅"};

// Cards like the catalogue's: titles of one or two lines, summaries of different lengths,
// a few categories and platforms, counts over several magnitudes.
QJsonArray catalogue(int apps) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> word(0, int(kWords.size()) - 1), cat(0, int(kCats.size()) - 1),
        os(0, int(kOs.size()) - 1), len(1, 6);
    QJsonArray out;
    for (int i = 0; i < apps; ++i) {
        QString summary;
        for (int w = len(rng) * 3; w > 0; --w) summary += kWords.at(word(rng)) + (w % 3 ? "、" : "，");
        summary.chop(1);
        summary += QStringLiteral("。");
        const QString title = i % 4 == 0 ? QStringLiteral("Open Source Studio %1 Community Edition").arg(i)
                                         : QStringLiteral("开源应用 %1").arg(i);
        out.append(QJsonObject{{"id", 100000 + i},
                               {"title", title},
                               {"summary", summary},
                               {"cats", QJsonArray{kCats.at(cat(rng))}},
                               {"os", QJsonArray{kOs.at(os(rng)), kOs.at(os(rng))}},
                               {"stars", 50 + (i * 7919) % 90000},
                               {"downloads", double(2000000 - i * 1000)}});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_home leaves out the shell, the cat's layer, the X server and input: the page alone, painted "
        "offscreen (bench_shell scrolls the whole window)\n");
    int apps = 1000, width = 990, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--apps")) apps = v;
        if (!std::strcmp(argv[i], "--width")) width = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::PrivateHome home;

    const QJsonArray cards = catalogue(apps);
    dev::DevServer server;
    server.enableDemo();
    server.route("GET", "/apps", [&cards](const dev::Request& r) {
        const int page = std::max(1, r.queryValue("page").toInt());
        const int per = std::max(1, r.queryValue("per_page").toInt());
        QJsonArray items;
        for (int i = (page - 1) * per; i < cards.size() && i < page * per; ++i) items.append(cards.at(i));
        const int pages = int((cards.size() + per - 1) / per);
        return dev::Response::json(QJsonObject{{"items", items}, {"pages", pages}});
    });
    server.start();
    bench::useBackend(server.site());
    installFeatureRoutes();

    try {
        bench::await(Api::I().init());
        applyTheme();
        QWidget window;
        window.resize(width, kHeight);
        auto* nav = new Navigator(&window);
        nav->setGeometry(0, 0, width, kHeight);
        window.show();
        auto* page = new HomePage;
        nav->push(page, noTransition());
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        MasonryView* feed = page->feed();

        // Filled as a reader would: to the end of the page until the feed has every app.
        QElapsedTimer filling;
        filling.start();
        while (feed->count() < apps && filling.elapsed() < 120000) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        const double fillMs = filling.elapsed();
        if (feed->count() < apps) {
            std::fprintf(stderr, "the feed stopped at %d cards\n", feed->count());
            return 1;
        }
        QElapsedTimer learning;
        learning.start();
        spinUntil([feed] { return feed->unlearned() == 0; }, 120000);
        std::printf(
            "feed of %d cards at %d wide: pages loaded in %.0f ms; card heights learned %.0f ms later\n",
            feed->count(), width, fillMs, double(learning.elapsed()));

        QImage canvas(QSize(1400, kHeight), QImage::Format_ARGB32_Premultiplied);
        const auto paintFrame = [&] {
            QPainter p(&canvas);
            window.render(&p);
        };
        const auto placeAt = [&](int offset) {
            bar->setValue(offset);
            spin(700);  // the entrance of cards first shown is over
        };

        // Relayout at width changes, at the top of the feed and deep inside it.
        const QList<int> widths = {width, 1180, 900, 899, 700, 560, width + 37, 1100};
        const int feedTop = feed->mapTo(page->scroll()->widget(), QPoint(0, 0)).y();
        {
            placeAt(feedTop);
            std::vector<double> rest;
            for (int r = 0; r < 20; ++r) {
                QElapsedTimer t;
                t.start();
                paintFrame();
                rest.push_back(t.nsecsElapsed() / 1e6);
            }
            const Stats rs = stats(rest);
            std::printf("the whole window painted at rest (%zu times): median %.2f ms, worst %.2f ms\n", rs.n,
                        rs.median, rs.worst);
        }
        for (const bool deep : {false, true}) {
            std::vector<double> layout, frame;
            for (int r = 0; r < runs; ++r) {
                for (int w : widths) {
                    placeAt(deep ? feedTop + int(feed->height() * 0.8) : feedTop);
                    QElapsedTimer t;
                    t.start();
                    window.resize(w, kHeight);
                    nav->setGeometry(0, 0, w, kHeight);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    layout.push_back(t.nsecsElapsed() / 1e6);
                    t.restart();
                    QCoreApplication::sendPostedEvents();
                    paintFrame();
                    frame.push_back(t.nsecsElapsed() / 1e6);
                }
            }
            const Stats l = stats(layout), f = stats(frame);
            std::printf(
                "relayout at a width change, %s of the feed (%zu changes over %d widths 560-1180):\n"
                "  layout median %.2f ms, worst %.2f ms (target under 16 ms)\n"
                "  then the first frame painted: median %.2f ms, worst %.2f ms\n",
                deep ? "80 % down" : "top", l.n, int(widths.size()), l.median, l.worst, f.median, f.worst);
        }

        // Ten screens of scrolling from the top of the feed, a wheel notch a frame. The page's
        // view is opaque, so a scroll step moves what was painted and paints the strip that
        // comes into view; that strip is painted here (and, for comparison, the whole window).
        window.resize(width, kHeight);
        nav->setGeometry(0, 0, width, kHeight);
        QCoreApplication::sendPostedEvents();
        for (int r = 0; r < std::max(1, runs / 2); ++r) {
            placeAt(feedTop);
            for (const bool whole : {false, true}) {
                placeAt(feedTop);
                std::vector<double> frames;
                const int end = feedTop + 10 * kHeight;
                QWidget* view = page->scroll()->viewport();
                for (int v = feedTop + kStep; v <= end; v += kStep) {
                    QElapsedTimer t;
                    t.start();
                    bar->setValue(v);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QPainter p(&canvas);
                    if (whole) {
                        window.render(&p);
                    } else {
                        const QRect strip(0, view->height() - kStep, view->width(), kStep);
                        view->render(&p, QPoint(), QRegion(strip));
                    }
                    p.end();
                    frames.push_back(t.nsecsElapsed() / 1e6);
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                }
                const Stats s = stats(frames);
                std::printf(
                    "scrolling ten screens, %zu frames of %d px (%s painted): median %.2f ms, p95 %.2f ms, "
                    "worst %.2f ms, %d frames over 16 ms\n",
                    s.n, kStep, whole ? "the whole window" : "the strip coming into view", s.median, s.p95,
                    s.worst, s.over16);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
