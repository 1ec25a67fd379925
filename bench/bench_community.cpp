// Community feed timings with many topics: the feed is filled through its own paging from
// a loopback backend serving --topics topics (a third of them with pictures, bodies from a
// line to many, some with projects and references), then
//  - relayout at a width change: the window's width changes and the feed is laid out again
//    (columns measured and placed, the cards near the view moved), at the top of the feed
//    and deep inside it; the first frame painted after it, separately;
//  - scrolling the feed by ten screens, 60 px (one wheel notch) a frame: each frame laid out
//    (cards coming near the view placed and shown, the others hidden) and painted: through the
//    window's own repaint, as a frame reaches the screen (the feed's backdrop is opaque, so the
//    strip that comes into view is painted and the rest moved); and into an image offscreen,
//    as the strip alone and as the whole window (QWidget::render first walks every widget of
//    the page, the hidden cards' included, so these two grow with the feed's length).
// Medians and worst cases. bench_community [--topics 1000] [--width 1100] [--runs 5]
#include "bench_support.h"
#include "community/community.h"
#include "community/topic_feed.h"
#include "community/topic_feed_state.h"
#include "core/api.h"
#include "lib/dev_server.h"
#include "shell/feature_routes.h"
#include "ui/masonry_view.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"
#include "ui/theme_apply.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>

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
constexpr int kPerPage = 20;

// How a scroll frame is painted.
enum class Frame { Repaint, Strip, Whole };

const QStringList kBoards = {"notice", "project", "help", "exp", "chat", "feedback"};
const QStringList kSentences = {
    "装好就能用，界面比我想的清爽，老电脑上也不卡。",
    "之前一直用收费的同类软件，换过来以后完全够用。",
    "开源、没广告、更新勤快，这三点就值得装。",
    "请问 Windows 7 还能装吗？我这台是公司的旧电脑。",
    "官方下载有点慢，用高速下载两分钟就下完了。",
    "建议第一次用先看看官方文档，设置里有很多好用的小功能。",
    "详细说明见 https://docs.example.org/guide ，有问题欢迎在评论区反馈。",
    "#效率工具 真的能省不少时间。",
};

// Topics like the community's: bodies of one to a dozen sentences, a third with one to four
// pictures, some project shares and references, counts over several magnitudes.
QJsonArray board(int topics, const QString& site) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sentence(0, int(kSentences.size()) - 1), len(1, 12), pics(1, 4),
        boardOf(0, int(kBoards.size()) - 1);
    QJsonArray out;
    for (int i = 0; i < topics; ++i) {
        QString content;
        for (int n = len(rng); n > 0; --n) content += kSentences.at(sentence(rng));
        QJsonObject t{
            {"id", 200000 + i},
            {"title", i % 5 == 0 ? QStringLiteral("一个比较长的帖子标题，看看两行的时候排得怎么样 %1").arg(i)
                                 : QStringLiteral("帖子 %1").arg(i)},
            {"content", content},
            {"board", kBoards.at(boardOf(rng))},
            {"author", QJsonObject{{"id", 100 + i % 40}, {"name", QStringLiteral("成员%1").arg(i % 40)}}},
            {"likes", (i * 37) % 900},
            {"comments", (i * 13) % 80},
            {"views", (i * 7919) % 20000},
            {"date", "2026-01-01 08:00:00"},
            {"track_visible", true}};
        if (i % 3 == 0) {
            QJsonArray images;
            for (int n = pics(rng); n > 0; --n)
                images.append(site + QStringLiteral("/shots/%1-%2.png").arg(1101 + i % 40).arg(n));
            t.insert("images", images);
        }
        if (i % 7 == 0)
            t.insert("project", QJsonObject{{"name", QStringLiteral("项目 %1").arg(i)},
                                            {"repo", QStringLiteral("owner/project-%1").arg(i)},
                                            {"summary", kSentences.at(sentence(rng))},
                                            {"status", "pending"}});
        if (i % 11 == 0)
            t.insert("ref", QJsonObject{{"type", "article"},
                                        {"title", "GitHub资源下载攻略"},
                                        {"summary", kSentences.at(0)}});
        out.append(t);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_community leaves out the shell, the cat's layer, the X server and input: the feed alone, "
        "painted offscreen\n");
    int topics = 1000, width = 1100, runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--topics")) topics = v;
        if (!std::strcmp(argv[i], "--width")) width = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::PrivateHome home;

    dev::DevServer server;
    server.enableDemo();
    server.start();
    const QJsonArray all = board(topics, server.site());
    server.route("GET", "/topics", [&all](const dev::Request& r) {
        const int page = std::max(1, r.queryValue("page").toInt());
        QJsonArray items;
        for (int i = (page - 1) * kPerPage; i < all.size() && i < page * kPerPage; ++i)
            items.append(all.at(i));
        const int pages = int((all.size() + kPerPage - 1) / kPerPage);
        return dev::Response::json(QJsonObject{{"items", items}, {"pages", pages}});
    });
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
        auto* page = new CommunityPage;
        nav->push(page, noTransition());
        TopicFeed* feed = page->feed();
        QScrollBar* bar = feed->scroll()->verticalScrollBar();
        MasonryView* grid = feed->grid();

        QElapsedTimer filling;
        filling.start();
        while (grid->count() < topics && filling.elapsed() < 180000) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        const double fillMs = filling.elapsed();
        if (grid->count() < topics) {
            std::fprintf(stderr, "the feed stopped at %d cards\n", grid->count());
            return 1;
        }
        QElapsedTimer learning;
        learning.start();
        spinUntil([grid] { return grid->unlearned() == 0; }, 300000);
        std::printf(
            "feed of %d topics at %d wide: pages loaded in %.0f ms; card heights learned %.0f ms later\n",
            grid->count(), width, fillMs, double(learning.elapsed()));

        QImage canvas(QSize(1400, kHeight), QImage::Format_ARGB32_Premultiplied);
        const auto paintFrame = [&] {
            QPainter p(&canvas);
            window.render(&p);
        };
        const auto placeAt = [&](int offset) {
            bar->setValue(offset);
            spin(700);  // the entrance of cards first shown is over
        };

        const QList<int> widths = {width, 1180, 900, 899, 700, 1000, width + 37, 960};
        const int feedTop = grid->mapTo(feed->scroll()->widget(), QPoint(0, 0)).y();
        for (const bool deep : {false, true}) {
            std::vector<double> layout, frame;
            for (int r = 0; r < runs; ++r) {
                for (int w : widths) {
                    placeAt(deep ? feedTop + int(grid->height() * 0.8) : feedTop);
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
                "relayout at a width change, %s of the feed (%zu changes over %d widths 700-1180):\n"
                "  layout median %.2f ms, worst %.2f ms (target under 16 ms)\n"
                "  then the first frame painted: median %.2f ms, worst %.2f ms\n",
                deep ? "80 % down" : "top", l.n, int(widths.size()), l.median, l.worst, f.median, f.worst);
        }

        window.resize(width, kHeight);
        nav->setGeometry(0, 0, width, kHeight);
        QCoreApplication::sendPostedEvents();
        for (int r = 0; r < std::max(1, runs / 2); ++r) {
            for (const Frame how : {Frame::Repaint, Frame::Strip, Frame::Whole}) {
                placeAt(feedTop);
                std::vector<double> frames;
                const int end = feedTop + 10 * kHeight;
                QWidget* view = feed->scroll()->viewport();
                for (int v = feedTop + kStep; v <= end; v += kStep) {
                    QElapsedTimer t;
                    t.start();
                    bar->setValue(v);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    if (how == Frame::Repaint) {
                        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
                    } else {
                        QPainter p(&canvas);
                        if (how == Frame::Whole) {
                            window.render(&p);
                        } else {
                            const QRect strip(0, view->height() - kStep, view->width(), kStep);
                            view->render(&p, QPoint(), QRegion(strip));
                        }
                    }
                    frames.push_back(t.nsecsElapsed() / 1e6);
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                }
                const Stats s = stats(frames);
                std::printf(
                    "scrolling ten screens, %zu frames of %d px (%s): median %.2f ms, p95 %.2f ms, "
                    "worst %.2f ms, %d frames over 16 ms\n",
                    s.n, kStep,
                    how == Frame::Repaint ? "painted through the window's own repaint"
                    : how == Frame::Strip ? "the strip coming into view rendered offscreen"
                                          : "the whole window rendered offscreen",
                    s.median, s.p95, s.worst, s.over16);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
