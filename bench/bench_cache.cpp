// Cache and sync timings: the first value of a watch over a cached 200 KB "/home" row,
// 1,000 saves of 20 KB rows, and syncs that patch changed cards into an index of many apps
// with many cached list pages: the first (cold: the index is read from the file) apart from
// the median of the later ones, each with the longest stall of the UI thread, and a full
// index refresh. bench_cache [--apps 10000] [--pages 500] [--changed 200] [--runs 7]
#include "bench_support.h"
#include "core/api.h"
#include "core/prefs.h"
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bench::StallWatch;

QCoro::Task<void> firstValue(QString path) {
    auto stream = Api::I().watch(path, 24h);
    auto it = co_await stream.begin();
    if (it == stream.end()) throw ApiError(QStringLiteral("no value"));
}

QCoro::Task<void> refresh(bool& ok) {
    ok = co_await Api::I().syncAllApps(true);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QJsonObject card(int id, const QString& title) {
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"summary", QStringLiteral("一个用来测试缓存速度的开源应用，简介写得稍微长一点。")},
                       {"icon", ""},
                       {"repo", QStringLiteral("owner/app-%1").arg(id)},
                       {"date", "2025-12-01 08:00:00"},
                       {"modified", "2025-12-10 08:00:00"},
                       {"downloads", id * 7},
                       {"stars", id * 3},
                       {"os", QJsonArray{"windows", "linux"}},
                       {"cats", QJsonArray{QStringLiteral("办公")}},
                       {"type", "app"}};
}

// A list page of at least n bytes as JSON text.
QJsonObject blob(int bytes, int seed) {
    QJsonArray items;
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        const QJsonObject c = card(seed * 1000 + i, QStringLiteral("应用 %1").arg(i));
        items.append(c);
        size += QJsonDocument(c).toJson(QJsonDocument::Compact).size() + 1;
    }
    return QJsonObject{{"items", items}, {"pages", 9}};
}

}  // namespace

int main(int argc, char** argv) {
    int apps = 10000, pages = 500, changedCount = 200, runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--apps")) apps = v;
        if (!std::strcmp(argv[i], "--pages")) pages = v;
        if (!std::strcmp(argv[i], "--changed")) changedCount = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
    }
    changedCount = std::min(changedCount, apps);
    QCoreApplication app(argc, argv);
    const bench::PrivateHome home;

    dev::DevServer server;
    server.start();
    bench::useBackend(server.site());

    try {
        bench::await(Api::I().init());

        // 1. watch: first value from a cached 200 KB "/home".
        QJsonObject homeRow = blob(200 * 1024, 1);
        homeRow.insert("specials", QJsonArray{QJsonObject{{"id", 1}, {"slug", "brivane-ai"}}});
        bench::await(Api::I()._save("/home", homeRow));
        std::vector<double> watchMs;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            bench::await(firstValue("/home"));
            watchMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("watch first value, cached 200 KB /home: median %.3f ms (200 runs, %d requests)\n",
                    median(watchMs), server.count("*", ".*"));

        // 2. 1,000 saves of 20 KB rows, each awaited.
        std::vector<QJsonObject> rows;
        for (int i = 0; i < 1000; ++i) rows.push_back(blob(20 * 1024, i));
        QElapsedTimer saves;
        saves.start();
        // Rows that are no card pages, so the sync below scans exactly its 500 list pages.
        for (int i = 0; i < 1000; ++i)
            bench::await(Api::I()._save(QStringLiteral("/topics?page=%1").arg(i + 1), rows[i]));
        const double totalMs = saves.nsecsElapsed() / 1e6;
        std::printf("1000 saves of 20 KB rows: %.1f ms total, %.3f ms each\n", totalMs, totalMs / 1000);

        // 3. Syncs of changed cards into the index and the cached list pages.
        QJsonArray index;
        for (int i = 1; i <= apps; ++i) index.append(card(i, QStringLiteral("应用 %1").arg(i)));
        bench::await(Api::I()._save("__all_apps", index));
        for (int p = 1; p <= pages; ++p) {
            QJsonArray items;
            for (int j = 0; j < 20; ++j) items.append(card(((p * 20 + j) % apps) + 1, "x"));
            bench::await(
                Api::I()._save(QStringLiteral("/apps?page=%1").arg(p), QJsonObject{{"items", items}}));
        }
        // Spread over the index, each with a cached detail row.
        QJsonArray changed;
        const int step = std::max(1, apps / changedCount);
        for (int i = 0; i < changedCount; ++i) {
            const int id = i * step + 1;
            changed.append(card(id, QStringLiteral("新 %1").arg(i)));
            bench::await(Api::I()._save(QStringLiteral("/apps/%1").arg(id), card(id, "d")));
        }
        // Answers are sent as they are: the server's compressor is not what is measured here
        // (a content type with a parameter keeps it from compressing).
        const QByteArray syncJson =
            QJsonDocument(QJsonObject{{"now", 1000}, {"changed", changed}}).toJson(QJsonDocument::Compact);
        server.route("GET", "/sync", [syncJson](const dev::Request&) {
            return dev::Response::text(syncJson, 200, "application/json; charset=utf-8");
        });

        bench::StallWatch watch;
        const auto timedSync = [&](bench::StallWatch::Stall& stall) {
            QElapsedTimer t;
            t.start();
            watch.start();
            bench::await(Api::I().sync(true));
            stall = watch.stop();
            return t.nsecsElapsed() / 1e6;
        };
        bench::StallWatch::Stall coldStall;
        const double coldMs = timedSync(coldStall);
        std::vector<double> syncMs, stallMs, busyMs;
        for (int run = 0; run < runs; ++run) {
            bench::StallWatch::Stall stall;
            syncMs.push_back(timedSync(stall));
            stallMs.push_back(stall.ms);
            busyMs.push_back(stall.busyMs);
        }
        std::printf("sync of %d changed cards, %d-app index, %d cached list pages + %d details:\n",
                    changedCount, apps, pages, changedCount);
        std::printf("  first (cold) sync: %.1f ms, longest UI-thread stall %.1f ms (%.1f ms of it running)\n",
                    coldMs, coldStall.ms, coldStall.busyMs);
        std::printf(
            "  later syncs: median %.1f ms, longest UI-thread stall: median %.1f ms, worst %.1f ms; "
            "running in it: median %.1f ms, worst %.1f ms (%d runs)\n",
            median(syncMs), median(stallMs), *std::max_element(stallMs.begin(), stallMs.end()),
            median(busyMs), *std::max_element(busyMs.begin(), busyMs.end()), runs);

        std::vector<double> patchMs;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            bench::await(Api::I()._patchCachedCards(changed));
            patchMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("  patch alone, one transaction: median %.1f ms (%d runs)\n", median(patchMs), runs);

        // 4. A full index refresh of the same size.
        const QByteArray indexJson =
            QJsonDocument(QJsonObject{{"items", index}}).toJson(QJsonDocument::Compact);
        server.route("GET", "/apps/index", [indexJson](const dev::Request&) {
            return dev::Response::text(indexJson, 200, "application/json; charset=utf-8");
        });
        std::vector<double> refreshMs, refreshStall, refreshBusy;
        for (int run = 0; run < std::min(runs, 3); ++run) {
            QElapsedTimer t;
            t.start();
            watch.start();
            bool ok = false;
            bench::await(refresh(ok));
            const bench::StallWatch::Stall stall = watch.stop();
            refreshStall.push_back(stall.ms);
            refreshBusy.push_back(stall.busyMs);
            refreshMs.push_back(t.nsecsElapsed() / 1e6);
            if (!ok) throw ApiError(QStringLiteral("index refresh failed"));
        }
        std::printf(
            "full index refresh of %d apps: median %.1f ms, longest UI-thread stall median %.1f ms "
            "(%.1f ms of it running) (%d runs)\n",
            apps, median(refreshMs), median(refreshStall), median(refreshBusy), int(refreshMs.size()));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    server.stop();
    return 0;
}
