// App list timings over a catalogue index of many apps: the local filter and sort of one
// list change for each sort key (the whole index, then one category), and the first screen
// of an app list page (its state built from the index in memory, 30 rows laid out and
// painted once). Medians of many runs. Then the page pushed onto a shown window and a sync of
// 200 changed cards while it is open, with the stalls of the UI thread they cause (the shell,
// the cat and the home page below are left out: bench_shell has them).
// bench_lists [--apps 10000] [--runs 50] [--width 1180]
#include "bench_support.h"
#include "catalog/lists.h"
#include "catalog/lists_logic.h"
#include "catalog/lists_state.h"
#include "core/api.h"
#include "core/workers.h"
#include "lib/dev_server.h"
#include "ui/navigator.h"
#include "ui/theme_apply.h"
#include "ui/ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const QStringList kCats = {"办公", "影音", "图像", "开发", "网络", "系统工具", "安全", "AI", "游戏", "教育"};
const QStringList kOs = {"windows", "macos", "linux", "android", "ios", "web"};

// Realistic cards: dates spread over five years, counts over several magnitudes, a few
// categories and platforms each, some with their counts as text.
QJsonArray makeIndex(int apps) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 5 * 365), cat(0, int(kCats.size()) - 1),
        os(0, int(kOs.size()) - 1);
    std::lognormal_distribution<double> downloads(9, 2), stars(7, 1.8);
    const QDateTime base(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC);
    QJsonArray index;
    for (int id = 1; id <= apps; ++id) {
        const QDateTime date = base.addDays(day(rng)).addSecs(id % 86400);
        QJsonArray cats{kCats.at(cat(rng))};
        if (id % 3 == 0) cats.append(kCats.at(cat(rng)));
        QJsonArray platforms{kOs.at(os(rng)), kOs.at(os(rng))};
        const bool game = cats.contains("游戏") || cats.contains("AI");
        QJsonObject card{{"id", id},
                         {"title", QStringLiteral("开源应用 %1").arg(id)},
                         {"summary", QStringLiteral("一个开源应用的简介，说明它能做什么、适合谁用。")},
                         {"icon", ""},
                         {"repo", QStringLiteral("owner%1/app-%2").arg(id % 97).arg(id)},
                         {"date", date.toString("yyyy-MM-dd HH:mm:ss")},
                         {"modified", date.addDays(id % 40).toString("yyyy-MM-dd HH:mm:ss")},
                         {"os", platforms},
                         {"cats", cats},
                         {"type", game ? "game" : "app"}};
        card.insert("downloads", double(qint64(downloads(rng))));
        // Some backends send counts as text; the comparison must cope with both.
        const qint64 s = qint64(stars(rng));
        card.insert("stars", id % 50 == 0 ? QJsonValue(QString::number(s)) : QJsonValue(double(s)));
        index.append(card);
    }
    return index;
}

QCoro::Task<bool> openGateway() {
    try {
        co_await Api::I().init();
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

// The index refresh reports its failure instead of throwing.
bool loadIndex() {
    return QCoro::waitFor(Api::I().syncAllApps(true));
}

}  // namespace

int main(int argc, char** argv) {
    int apps = 10000, runs = 50, width = 1180;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--apps")) apps = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
        if (!std::strcmp(argv[i], "--width")) width = v;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::PrivateHome home;

    const QJsonArray index = makeIndex(apps);
    // The index is served only when the bench asks for it (two versions that differ in their
    // last app, as after a sync); the refreshes that every list page asks for are refused.
    QJsonArray other = index;
    QJsonObject last = other.last().toObject();
    last.insert("title", QStringLiteral("改过的应用"));
    other.replace(other.size() - 1, last);
    const QByteArray bodies[2] = {
        QJsonDocument(QJsonObject{{"items", index}}).toJson(QJsonDocument::Compact),
        QJsonDocument(QJsonObject{{"items", other}}).toJson(QJsonDocument::Compact)};
    std::atomic<int> serve = 0;  // 1 or 2: the version to send once
    dev::DevServer server;
    server.route("GET", "/apps/index", [&bodies, &serve](const dev::Request&) {
        const int version = serve.exchange(0);
        if (version == 0) return dev::Response::error(503, "busy");
        return dev::Response::text(bodies[version - 1], 200, "application/json");
    });
    server.start();
    bench::useBackend(server.site());

    try {
        serve = 1;
        if (!QCoro::waitFor(openGateway()) || !loadIndex() || Api::I().apps().size() != apps) {
            std::fprintf(stderr, "the index did not load\n");
            return 1;
        }
        applyTheme();

        std::printf("local filter + sort of %d apps, median of %d runs:\n", apps, runs);
        double worst = 0;
        for (const lists::SortChip& chip : lists::kSortChips) {
            const QString sort = QString::fromLatin1(chip.key);
            for (const bool category : {false, true}) {
                const QueryPairs query =
                    category ? QueryPairs{{"tax", "apps"}, {"term", "office"}} : QueryPairs{};
                const QString title = category ? QStringLiteral("办公") : QStringLiteral("新上架");
                std::vector<double> ms;
                qsizetype kept = 0;
                for (int r = 0; r < runs; ++r) {
                    QElapsedTimer t;
                    t.start();
                    const auto list = lists::localList(Api::I().apps(), query, title, sort);
                    ms.push_back(t.nsecsElapsed() / 1e6);
                    kept = list ? list->size() : -1;
                }
                const double m = median(ms);
                worst = std::max(worst, m);
                std::printf("  sort %-10s %-9s %6lld apps kept: %7.3f ms\n",
                            sort.isEmpty() ? "(newest)" : qPrintable(sort), category ? "category" : "all",
                            static_cast<long long>(kept), m);
            }
        }
        std::printf("  slowest filter change: %.3f ms (target under 10 ms)\n", worst);

        // When a list's index refresh brings a new index, the list reads ahead what it shows;
        // the next chip then needs one more column. Without that reading ahead, the first list
        // on a new index reads every column it needs.
        std::vector<double> ahead, nextChip, unprepared;
        for (int r = 0; r < std::min(runs, 20); ++r) {
            serve = r % 2 ? 1 : 2;
            loadIndex();
            QElapsedTimer t;
            t.start();
            lists::prepare(Api::I().apps(), {}, QString());
            ahead.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
            t.restart();
            lists::localList(Api::I().apps(), {}, QStringLiteral("新上架"), QStringLiteral("downloads"));
            nextChip.push_back(t.nsecsElapsed() / 1e6);
            serve = r % 2 ? 2 : 1;
            loadIndex();
            QCoreApplication::processEvents();
            t.restart();
            lists::localList(Api::I().apps(), {}, QStringLiteral("新上架"), QStringLiteral("stars"));
            unprepared.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf(
            "  a new index (after a refresh or sync): read ahead at its arrival %.3f ms, then the "
            "next chip %.3f ms; a list on it without reading ahead %.3f ms\n",
            median(ahead), median(nextChip), median(unprepared));

        // The first screen: a page in a navigator of the given width, built from the index in
        // memory, laid out and painted once.
        QWidget window;
        window.resize(width, 760);
        auto* nav = new Navigator(&window);
        nav->setGeometry(0, 0, width, 760);
        nav->push(new QWidget, noTransition());
        window.show();
        QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> firstScreen;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            auto* page = new AppListPage(QStringLiteral("新上架"), {});
            nav->push(page, noTransition());
            QCoreApplication::sendPostedEvents();
            page->layout()->activate();
            QPainter p(&canvas);
            window.render(&p);
            p.end();
            firstScreen.push_back(t.nsecsElapsed() / 1e6);
            nav->pop();
            // A closed page is deleted by an event loop, never by processing events outside one.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
        }
        std::printf(
            "first screen of \"新上架\" at %d wide (state from the index, the rows in view built, laid "
            "out, first frame painted): median %.2f ms (target under 50 ms)\n",
            width, median(firstScreen));

        // The same screen once its rows have come in, painted whole.
        auto* page = new AppListPage(QStringLiteral("新上架"), {});
        nav->push(page, noTransition());
        QElapsedTimer settle;
        settle.start();
        const auto animating = [page] {
            for (FadeSlide* f : page->findChildren<FadeSlide*>())
                if (!f->hasPlayed() || f->isAnimating()) return true;
            return false;
        };
        while (animating() && settle.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::vector<double> paint;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            QPainter p(&canvas);
            window.render(&p);
            p.end();
            paint.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("the first screen painted at rest: median %.2f ms\n", median(paint));
        nav->pop();
        QEventLoop settleLoop;
        QTimer::singleShot(300, &settleLoop, &QEventLoop::quit);
        settleLoop.exec();

        // The page as the user gets it: pushed with its slide onto a shown window, then a sync
        // of changed cards while it is open, each watched for stalls of the UI thread until the
        // rows are shown and the page has settled.
        const auto settled = [&] {
            auto* top = qobject_cast<AppListPage*>(nav->top());
            return top && !top->state()->loading() && top->rowWidgets().size() >= 30 &&
                   workers::pool().activeThreadCount() == 0;
        };
        const auto report = [](const char* what, const bench::StallWatch::Stall& s) {
            std::printf(
                "  %s: longest UI-thread stall %.1f ms (%.1f ms of it running), %d gaps over 16 ms "
                "(%d with over 16 ms running); target no stall over 16 ms\n",
                what, s.ms, s.busyMs, s.over16, s.busyOver16);
        };
        std::printf("\"新上架\" on %d apps, in a shown %d-wide window (the shell and its cat left out):\n",
                    apps, width);
        bench::StallWatch watch;
        for (int r = 0; r < 3; ++r) {
            // A new index that no list has read yet, as after a start or a sync; then the
            // index refresh that every list page asks for, until its copy has been laid over
            // the rows.
            serve = 1 + (r + 1) % 2;
            loadIndex();
            serve = 1 + r % 2;
            // The two versions differ in their last app's title.
            const bool second = r % 2 == 1;
            const auto refreshed = [second] {
                return (Api::I().apps().last().toObject().value("title").toString() ==
                        QStringLiteral("改过的应用")) == second;
            };
            watch.start();
            nav->push(new AppListPage(QStringLiteral("新上架"), {}));
            bench::spinUntil(
                [&] {
                    return settled() && serve == 0 && refreshed() && workers::pool().activeThreadCount() == 0;
                },
                20000);
            bench::spin(600);
            report(r == 0 ? "opening (first)" : "opening again", watch.stop());
            if (r < 2) {
                nav->pop();
                QEventLoop loop;
                QTimer::singleShot(700, &loop, &QEventLoop::quit);
                loop.exec();
            }
        }
        QJsonArray changed;
        const int step = std::max(1, apps / 200);
        for (int i = 0; i < std::min(200, apps); ++i) {
            QJsonObject card = index.at(i * step).toObject();
            card.insert("title", QStringLiteral("同步改过 %1").arg(i));
            changed.append(card);
        }
        const QByteArray syncJson =
            QJsonDocument(QJsonObject{{"now", 1000}, {"changed", changed}}).toJson(QJsonDocument::Compact);
        server.route("GET", "/sync", [syncJson](const dev::Request&) {
            return dev::Response::text(syncJson, 200, "application/json; charset=utf-8");
        });
        for (int r = 0; r < 3; ++r) {
            const int version = Api::I().dataVersion.value();
            watch.start();
            bench::await(Api::I().sync(true));
            bench::spinUntil([&] { return Api::I().dataVersion.value() != version && settled(); }, 10000);
            bench::spin(800);
            report("a sync of 200 changed cards", watch.stop());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
