// Cache and sync timings: the first value of a watch over a cached 200 KB "/home" row,
// 1,000 saves of 20 KB rows, and a sync that patches 200 changed cards into a 10,000-app
// index with 500 cached list pages.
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
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, QEventLoop& loop, bool& done, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

template <typename T>
void await(QCoro::Task<T>&& task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = drive<T>(std::move(task), loop, done, error);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> firstValue(QString path) {
    auto stream = Api::I().watch(path, 24h);
    auto it = co_await stream.begin();
    if (it == stream.end()) throw ApiError(QStringLiteral("no value"));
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
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();

    dev::DevServer server;
    server.start();
    qputenv("BRIVSTORE_SITE", server.site().toUtf8());

    try {
        await(Api::I().init());

        // 1. watch: first value from a cached 200 KB "/home".
        QJsonObject homeRow = blob(200 * 1024, 1);
        homeRow.insert("specials", QJsonArray{QJsonObject{{"id", 1}, {"slug", "brivane-ai"}}});
        await(Api::I()._save("/home", homeRow));
        std::vector<double> watchMs;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            await(firstValue("/home"));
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
            await(Api::I()._save(QStringLiteral("/topics?page=%1").arg(i + 1), rows[i]));
        const double totalMs = saves.nsecsElapsed() / 1e6;
        std::printf("1000 saves of 20 KB rows: %.1f ms total, %.3f ms each\n", totalMs, totalMs / 1000);

        // 3. Sync of 200 changed cards: 10,000-app index, 500 cached list pages.
        QJsonArray index;
        for (int i = 1; i <= 10000; ++i) index.append(card(i, QStringLiteral("应用 %1").arg(i)));
        await(Api::I()._save("__all_apps", index));
        for (int p = 1; p <= 500; ++p) {
            QJsonArray items;
            for (int j = 0; j < 20; ++j) items.append(card(((p * 20 + j) % 10000) + 1, "x"));
            await(Api::I()._save(QStringLiteral("/apps?page=%1").arg(p), QJsonObject{{"items", items}}));
        }
        QJsonArray changed;
        for (int i = 0; i < 200; ++i) changed.append(card(i * 50 + 1, QStringLiteral("新 %1").arg(i)));
        for (int i = 0; i < 200; ++i)
            await(Api::I()._save(QStringLiteral("/apps/%1").arg(i * 50 + 1), card(i * 50 + 1, "d")));

        std::vector<double> patchMs;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer t;
            t.start();
            await(Api::I()._patchCachedCards(changed));
            patchMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf(
            "patch 200 cards into 500 pages + 200 details, one transaction: median %.1f ms (7 runs)\n",
            median(patchMs));

        server.route("GET", "/sync", [changed](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"now", 1000}, {"changed", changed}});
        });
        std::vector<double> syncMs;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            await(Api::I().sync(true));
            syncMs.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("whole sync (request, index merge, patch, index save): median %.1f ms (5 runs)\n",
                    median(syncMs));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    server.stop();
    return 0;
}
