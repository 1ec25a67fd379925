// Notification timings over a large inbox: a loopback backend answers --items messages of
// every type (a third of them unread, some without a date), then
//  - the unread count: the store counted again as a refresh or a switch change does, and the
//    list the messages page shows (filtered by the switches), each on the whole inbox;
//  - the messages page's first screen: the page made in a navigator of the given width from
//    the store, laid out and its first frame painted.
// Medians of many runs. bench_notify [--items 10000] [--runs 50] [--width 1180]
#include "bench_support.h"
#include "community/notifications.h"
#include "community/notifications_logic.h"
#include "community/notifier.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "lib/dev_server.h"
#include "shell/feature_routes.h"
#include "ui/navigator.h"
#include "ui/theme_apply.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <vector>

namespace {

const char* const kTypes[] = {"reply", "like", "review", "vip", "system", "favup", "fixed", "party"};

// Newest first, a minute apart; one in fifty without a date.
QJsonArray makeInbox(int n, const QDateTime& newest) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> type(0, int(std::size(kTypes)) - 1), id(0, 3);
    QJsonArray items;
    for (int i = 0; i < n; ++i) {
        const char* t = kTypes[type(rng)];
        QJsonObject item{{"type", t},
                         {"title", QStringLiteral("第 %1 条消息：有人回复了你的帖子").arg(i)},
                         {"text", QStringLiteral("这里是消息的正文，说一说发生了什么事情，长短不一。")},
                         {"sub", QStringLiteral("帖子的标题 %1").arg(i % 97)}};
        if (i % 50 != 7) item.insert("date", newest.addSecs(-60LL * i).toString("yyyy-MM-dd HH:mm:ss"));
        if (id(rng) == 0) item.insert("topic_id", 5000 + i % 300);
        if (id(rng) == 1) item.insert("app_id", 1101 + i % 40);
        items.append(item);
    }
    return items;
}

QCoro::Task<bool> openGateway() {
    try {
        co_await Api::I().init();
        const QJsonObject auth{{"token", QStringLiteral("bench")}, {"user", QJsonObject{{"id", 1}}}};
        // Awaited apart.
        QCoro::Task<void> signIn = Api::I().setAuth(auth);
        co_await std::move(signIn);
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

template <class F>
double medianOf(int runs, F&& f) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return bench::stats(ms).median;
}

}  // namespace

int main(int argc, char** argv) {
    int items = 10000, runs = 50, width = 1180;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int v = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--items")) items = v;
        if (!std::strcmp(argv[i], "--runs")) runs = v;
        if (!std::strcmp(argv[i], "--width")) width = v;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::PrivateHome home;

    const QDateTime newest = QDateTime::currentDateTimeUtc();
    const QByteArray body =
        QJsonDocument(QJsonObject{{"items", makeInbox(items, newest)}}).toJson(QJsonDocument::Compact);
    dev::DevServer server;
    server.route("GET", "/me/notifications",
                 [&body](const dev::Request&) { return dev::Response::text(body, 200, "application/json"); });
    server.route("GET", "/me/comments/unread", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"unread", 0}});
    });
    server.start();
    bench::useBackend(server.site());

    try {
        if (!QCoro::waitFor(openGateway())) {
            std::fprintf(stderr, "the gateway did not open\n");
            return 1;
        }
        installFeatureRoutes();
        applyTheme();
        // Seen up to a third of the way down; likes switched off.
        Api::I().prefs().setString(prefkeys::notifySeen,
                                   newest.addSecs(-60LL * (items / 3)).toString("yyyy-MM-dd HH:mm:ss"));
        Api::I().prefs().setBool(prefkeys::notifyTypePrefix + QStringLiteral("like"), false);
        bench::await(Notifier::refresh(true));
        if (Notifier::items().size() != items) {
            std::fprintf(stderr, "the inbox did not load\n");
            return 1;
        }

        std::printf("inbox of %d messages, %d unread of enabled types; medians of %d runs:\n", items,
                    Notifier::unread().value(), runs);
        const double count = medianOf(runs, [] { Notifier::_recount(); });
        std::printf("  unread count: %.3f ms (target under 5 ms)\n", count);
        qsizetype shown = 0;
        const double list = medianOf(runs, [&shown] { shown = notices::shown(Notifier::items()).size(); });
        std::printf("  the page's list of enabled types (%lld messages): %.3f ms\n",
                    static_cast<long long>(shown), list);

        QWidget window;
        window.resize(width, 760);
        auto* nav = new Navigator(&window);
        nav->setGeometry(0, 0, width, 760);
        nav->push(new QWidget, noTransition());
        window.show();
        QImage canvas(window.size(), QImage::Format_ARGB32_Premultiplied);
        std::vector<double> ms;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            auto* page = new NotificationsPage;
            nav->push(page, noTransition());
            QCoreApplication::sendPostedEvents();
            page->layout()->activate();
            QPainter p(&canvas);
            window.render(&p);
            p.end();
            ms.push_back(t.nsecsElapsed() / 1e6);
            // Each run opens the page anew, as a visit does.
            nav->pop();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double first = bench::stats(ms).median;
        std::printf(
            "  first screen of the messages page at %d wide (the rows in view made, laid out, first frame "
            "painted): %.2f ms (target under 50 ms)\n",
            width, first);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
