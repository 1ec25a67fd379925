// Long backend texts on the screens that show them: a 5 MB comment on an app's page, a
// 5 MB title in a list card, a 5 MB description on an app's page and a repository of the
// trends named and described in 5 MB, each beside the same screen with ordinary texts. Each screen is opened
// (slid in, its answer awaited, laid out and painted) and then resized three times; printed is the longest
// stall of the UI thread over the opening and over the resizes, the worst of --runs runs, with the part of it
// the UI thread spent running (the rest it waited for a core). Target: under 50 ms. bench_text [--mb 5]
// [--runs 3] [--width 1180]
#include "bench_support.h"
#include "catalog/lists.h"
#include "catalog/trend.h"
#include "catalog/trend_logic.h"
#include "core/api.h"
#include "detail/detail.h"
#include "lib/dev_server.h"
#include "shell/feature_routes.h"
#include "ui/elided_label.h"
#include "ui/folded_text.h"
#include "ui/navigator.h"
#include "ui/theme_apply.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>

namespace {

using bench::spin;
using bench::spinUntil;
using bench::StallWatch;

constexpr int kHeight = 760;
constexpr qint64 kCommentApp = 880001;
constexpr qint64 kDescriptionApp = 880002;
// Paints and animations after an answer are over by then.
constexpr int kSettleMs = 700;

// Words and CJK sentences of a real comment, repeated to `bytes` of UTF-8 or more.
QString longText(qsizetype bytes) {
    const QString unit =
        QStringLiteral("用了半年，播放 4K 也不卡，字幕设置藏得有点深。VLC works with every format. ");
    const qsizetype unitBytes = unit.toUtf8().size();
    QString out;
    out.reserve((bytes / unitBytes + 1) * unit.size());
    for (qsizetype n = 0; n < bytes; n += unitBytes) out += unit;
    return out;
}

QJsonObject record(qint64 id, const QString& title, const QString& summary) {
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"summary", summary},
                       {"icon", ""},
                       {"date", "2026-01-02 08:00:00"},
                       {"modified", "2026-01-02 08:00:00"},
                       {"downloads", 12800},
                       {"stars", 2300},
                       {"os", QJsonArray{"windows", "linux"}},
                       {"cats", QJsonArray{"影音"}},
                       {"type", "app"}};
}

QJsonObject comment(int id, const QString& content) {
    return QJsonObject{{"id", id},
                       {"author", QStringLiteral("读者%1").arg(id)},
                       {"content", content},
                       {"date", "2026-01-01 08:00:00"},
                       {"replies", QJsonArray{}}};
}

struct Figures {
    StallWatch::Stall open;
    StallWatch::Stall resize;
    bool shown = true;
};

// Opens the page made by `make`, waits for `ready`, then resizes the window three times.
Figures measure(QWidget& window, Navigator* nav, int width, const std::function<QWidget*()>& make,
                const std::function<bool(QWidget*)>& ready) {
    Figures f;
    StallWatch watch;
    watch.start();
    QWidget* page = make();
    nav->push(page, slide());
    f.shown = spinUntil([&] { return ready(page); }, 60000);
    spin(kSettleMs);
    f.open = watch.stop();
    watch.start();
    for (const int w : {width - 280, width + 220, width}) {
        window.resize(w, kHeight);
        nav->setGeometry(0, 0, w, kHeight);
        spin(kSettleMs);
    }
    f.resize = watch.stop();
    nav->pop();
    spin(kSettleMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return f;
}

template <class T>
T* shownChild(QWidget* page, const QString& name) {
    for (T* c : page->findChildren<T*>(name))
        if (c->isVisible()) return c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    int mb = 5, runs = 3, width = 1180;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--mb")) mb = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
        if (!std::strcmp(argv[i], "--width")) width = v;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::PrivateHome home;

    const QString huge = longText(qsizetype(mb) << 20);
    const QString ordinary = longText(200);
    // Which of the two texts the pages are served with.
    bool big = false;
    const auto text = [&] { return big ? huge : ordinary; };

    dev::DevServer server;
    server.enableDemo();
    server.route("GET", "/apps/880001/comments", [&](const dev::Request&) {
        return dev::Response::json(QJsonObject{
            {"items", QJsonArray{comment(1, ordinary), comment(2, text()), comment(3, ordinary)}}});
    });
    server.route("GET", "/apps/880002/comments", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"items", QJsonArray{}}});
    });
    server.route("GET", "/apps/880001", [&](const dev::Request&) {
        return dev::Response::json(record(kCommentApp, QStringLiteral("评论很长的应用"), ordinary));
    });
    server.route("GET", "/apps/880002", [&](const dev::Request&) {
        return dev::Response::json(record(kDescriptionApp, QStringLiteral("介绍很长的应用"), text()));
    });
    // The catalogue's newest app carries the title.
    server.route("GET", "/apps/index", [&](const dev::Request&) {
        QJsonArray items;
        QJsonObject first = record(1, text(), ordinary);
        first.insert("date", "2026-02-01 08:00:00");
        items.append(first);
        for (int id = 2; id <= 40; ++id)
            items.append(record(id, QStringLiteral("开源应用 %1").arg(id), ordinary));
        return dev::Response::json(QJsonObject{{"items", items}});
    });
    // Today's GitHub list leads with the repository.
    const auto trending = [&] {
        QJsonArray items;
        for (int i = 0; i < 20; ++i) {
            const QString name = i == 0 ? text() : QStringLiteral("project-%1").arg(i);
            items.append(QJsonObject{{"repo", QStringLiteral("owner%1/project-%1").arg(i)},
                                     {"name", name},
                                     {"owner", QStringLiteral("owner%1").arg(i)},
                                     {"description", i == 0 ? text() : ordinary},
                                     {"language", "C++"},
                                     {"stars", 5000 - i * 100}});
        }
        return QJsonObject{{"items", items}, {"since", "daily"}};
    };
    server.route("GET", "/github/trending",
                 [&](const dev::Request&) { return dev::Response::json(trending()); });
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
        nav->push(new QWidget, noTransition());
        window.show();

        std::printf(
            "texts of %d MB beside ordinary ones (%lld units), %d wide, resized to %d, %d and %d; "
            "longest UI-thread stall, worst of %d runs:\n",
            mb, static_cast<long long>(ordinary.size()), width, width - 280, width + 220, width, runs);
        const auto report = [&](const char* what, const std::function<QWidget*()>& make,
                                const std::function<bool(QWidget*)>& ready,
                                const std::function<void()>& before = {}) {
            // The first opening of a screen also pays for what a program does once.
            big = false;
            if (before) before();
            measure(window, nav, width, make, ready);
            for (const bool b : {false, true}) {
                big = b;
                if (before) before();
                Figures worst;
                for (int r = 0; r < runs; ++r) {
                    const Figures f = measure(window, nav, width, make, ready);
                    if (f.open.ms > worst.open.ms) worst.open = f.open;
                    if (f.resize.ms > worst.resize.ms) worst.resize = f.resize;
                    worst.shown = worst.shown && f.shown;
                }
                std::printf(
                    "  %-29s %-9s opening %6.1f ms (%5.1f running), resizing %6.1f ms (%5.1f running)%s\n",
                    what, b ? "long" : "ordinary", worst.open.ms, worst.open.busyMs, worst.resize.ms,
                    worst.resize.busyMs, worst.shown ? "" : "  (the text never showed)");
            }
        };

        report(
            "a comment on an app page",
            [] {
                return new DetailPage(kCommentApp, QJsonObject{{"id", kCommentApp}});
            },
            [&](QWidget* page) {
                const auto bodies = page->findChildren<FoldedText*>(QStringLiteral("commentContent"));
                return bodies.size() == 3 && std::all_of(bodies.begin(), bodies.end(), [](FoldedText* b) {
                           return b->isVisible() && b->height() > 0;
                       });
            });
        report(
            "a title in a list card", [] { return new AppListPage(QStringLiteral("新上架"), {}); },
            [&](QWidget* page) {
                // Sizes only: comparing megabytes here would count as a stall.
                for (ElidedLabel* l : page->findChildren<ElidedLabel*>())
                    if (l->isVisible() && l->text().size() == text().size()) return true;
                return false;
            },
            [&] { QCoro::waitFor(Api::I().syncAllApps(true)); });
        report(
            "a description on an app page",
            [] {
                return new DetailPage(kDescriptionApp, QJsonObject{{"id", kDescriptionApp}});
            },
            [&](QWidget* page) {
                auto* l = shownChild<ElidedLabel>(page, QStringLiteral("introSummary"));
                const qsizetype fold = FoldedText::kFoldUnits;
                return l && l->text().size() == (text().size() > fold ? fold + 1 : text().size());
            },
            [&] {
                bench::await(
                    Api::I()._save(QStringLiteral("/apps/880002"),
                                   record(kDescriptionApp, QStringLiteral("介绍很长的应用"), text())));
            });
        // Each visit shows the list kept from the last one first.
        report(
            "a repository on the trends", [] { return new TrendPage; },
            [&](QWidget* page) {
                auto* l = shownChild<ElidedLabel>(page, QStringLiteral("repoName"));
                // The card shows the name trimmed.
                return l && l->text().size() >= text().trimmed().size();
            },
            [&] { bench::await(Api::I()._save(trend::path(trend::State{}), trending())); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
