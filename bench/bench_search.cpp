// Search timings per keystroke over a 10,000-app catalogue index: the offline fallback
// (matching every record's title and summary) and the merge of the server's pages with
// the local top-up, then a platform filter and a sort chosen on the result. Medians over
// 200 queries typed letter by letter, with the one-time cost of making the index ready apart.
// Then the overlay's state over the gateway with the store search failing: the longest stall
// of the UI thread at its first search (the one that makes the index ready) and at a later one.
#include "bench_support.h"
#include "catalog/search_logic.h"
#include "catalog/search_state.h"
#include "core/api.h"
#include "lib/dev_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kApps = 10000;
constexpr int kQueries = 200;

const QStringList kNames = {"VLC",       "OBS Studio",  "GIMP",      "Krita",     "LibreOffice", "Notepad++",
                            "KeePassXC", "qBittorrent", "LocalSend", "Syncthing", "Audacity",    "HandBrake",
                            "Logseq",    "Joplin",      "calibre",   "Ventoy",    "Umi-OCR",     "Scrcpy",
                            "DBeaver",   "Godot",       "Ollama",    "ComfyUI",   "Flameshot",   "Motrix"};
const QStringList kWords = {"播放器", "截图", "下载器", "密码管理", "录屏", "PDF",  "笔记", "同步", "翻译",
                            "剪辑",   "压缩", "远程",   "终端",     "绘图", "阅读", "备份", "文件", "聊天"};
const QStringList kOs = {"windows", "macos", "linux", "android", "ios", "web"};

QJsonObject card(int id, std::mt19937& rng) {
    const QString name = kNames.at(id % kNames.size());
    const QString w1 = kWords.at(rng() % kWords.size());
    const QString w2 = kWords.at(rng() % kWords.size());
    QJsonArray os;
    for (const QString& o : kOs)
        if (rng() % 2) os.append(o);
    return QJsonObject{
        {"id", id},
        {"title", QStringLiteral("%1 %2").arg(name).arg(id)},
        {"summary", QStringLiteral("一款开源的%1工具，也能%2，界面简洁，完全免费。").arg(w1, w2)},
        {"icon", ""},
        {"downloads", int(rng() % 1000000)},
        {"modified", QStringLiteral("2025-%1-%2 08:00:00")
                         .arg(1 + rng() % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + rng() % 28, 2, 10, QLatin1Char('0'))},
        {"os", os},
        {"type", "app"}};
}

// What a user types: every prefix of a word, word after word.
QStringList keystrokes() {
    QStringList words;
    for (const QString& n : kNames) words << n.toLower();
    words << kWords;
    QStringList out;
    for (int i = 0; out.size() < kQueries; ++i) {
        const QString w = words.at(i % words.size());
        for (int k = 1; k <= w.size() && out.size() < kQueries; ++k) out << w.left(k);
    }
    return out;
}

// The server's answer for a query: up to two pages of 50 matching records.
QList<QJsonArray> serverPages(const QJsonArray& index, const QString& q) {
    QList<QJsonArray> pages{QJsonArray()};
    const QString needle = q.toLower();
    for (const QJsonValue& v : index) {
        const QJsonObject o = v.toObject();
        if (!o.value("title").toString().toLower().contains(needle)) continue;
        if (pages.last().size() == search::kPerPage) {
            if (pages.size() == 2) break;
            pages.append(QJsonArray());
        }
        pages.last().append(o);
    }
    return pages;
}

struct Figures {
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

void report(const char* what, const Figures& f) {
    std::printf("%-44s median %7.3f ms   p95 %7.3f ms   max %7.3f ms\n", what, f.median, f.p95, f.max);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf(
        "bench_search leaves out the overlay's widgets and painting: the search logic alone over the "
        "index\n");
    QCoreApplication app(argc, argv);
    std::mt19937 rng(20250601);
    QJsonArray index;
    for (int i = 1; i <= kApps; ++i) index.append(card(i, rng));
    const QStringList queries = keystrokes();

    // The index is made ready once per overlay, at its first search that needs it.
    std::vector<double> prepare;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const search::LocalIndex made(index);
        prepare.push_back(t.nsecsElapsed() / 1e6);
    }
    const search::LocalIndex local(index);

    std::vector<double> offline, merged, sorted;
    qsizetype sink = 0;
    for (const QString& q : queries) {
        const QList<QJsonArray> pages = serverPages(index, q);
        QElapsedTimer t;

        t.start();
        const QList<search::Entry> found = search::offlineMatches(local, q);
        offline.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        search::Collected c;
        for (const QJsonArray& page : pages) c.addPage(page);
        // The server reports more than it sent, as it does for a broad word.
        c.topUp(local, q);
        merged.push_back(t.nsecsElapsed() / 1e6);

        t.start();
        const QList<QJsonObject> shown =
            search::filterSort(c.entries(), QStringLiteral("linux"), search::Sort::Downloads);
        const QStringList platforms = search::platforms(c.entries());
        sorted.push_back(t.nsecsElapsed() / 1e6);
        sink += found.size() + shown.size() + platforms.size();
    }
    std::printf("index: %d apps, %d queries (sink %lld)\n", kApps, int(queries.size()), qint64(sink));
    report("making the index ready (once per overlay)", figures(prepare));
    report("offline fallback", figures(offline));
    report("server pages + local top-up", figures(merged));
    report("filter (linux) + sort (downloads)", figures(sorted));

    const bench::PrivateHome home;
    const QByteArray body = QJsonDocument(QJsonObject{{"items", index}}).toJson(QJsonDocument::Compact);
    dev::DevServer server;
    server.route("GET", "/apps/index",
                 [body](const dev::Request&) { return dev::Response::text(body, 200, "application/json"); });
    server.route("GET", "/apps", [](const dev::Request&) { return dev::Response::error(503, "busy"); });
    server.start();
    bench::useBackend(server.site());
    try {
        bench::await(Api::I().init());
        if (!QCoro::waitFor(Api::I().syncAllApps(true))) throw ApiError(QStringLiteral("no index"));
        bench::StallWatch watch;
        std::vector<double> first, later;
        for (int r = 0; r < 10; ++r) {
            SearchOverlayState state;
            state.open();
            for (const char* q : {"player", "vlc"}) {
                watch.start();
                bench::await(state.go(QString::fromLatin1(q)));
                (q[0] == 'p' ? first : later).push_back(watch.stop().ms);
            }
        }
        std::printf(
            "overlay, store search failing, longest UI-thread stall: first search (index made) median "
            "%.2f ms, a later search %.2f ms (target: no index preparation on the UI thread)\n",
            figures(first).median, figures(later).median);
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
