/*
 * Checks the admin home page at two levels. The first cases call the plain functions that turn the
 * overview answer into texts, tiles and log rows. The later ones push an AdminHome onto a pane,
 * let it load from the test backend, and read the result from its widgets by object name. Answers
 * that a case wants for the first load must be set before the push, since the page asks by itself.
 * Figures arrive asynchronously, so cases poll for overview() or error() before looking at the
 * page.
 */
#include "admin/admin_home.h"
#include "admin/admin_overview.h"
#include "admin/admin_pages.h"

#include "admin_fixture.h"
#include "demo/admin.h"
#include "ui/small_controls.h"

#include <QJsonArray>
#include <QPointer>

#include <atomic>

using bvtest::child;
using bvtest::tap;

namespace {

// The texts of the labels under `in` with that object name, in order.
QStringList texts(QWidget* in, const char* name) {
    QStringList out;
    // isVisibleTo() asks whether a label would show if `in` did, so labels hidden on purpose are
    // left out whether or not the pane itself is on screen.
    for (auto* l : in->findChildren<ElidedLabel*>(QLatin1String(name)))
        if (l->isVisibleTo(in)) out << l->text();
    return out;
}

// Takes the labels from the object names: "tile_举报处理" without its five leading characters gives
// "举报处理".
QStringList tileLabels(QWidget* home) {
    QStringList out;
    for (auto* w : home->findChildren<Brutal*>())
        if (w->objectName().startsWith("tile_") && w->isVisibleTo(home)) out << w->objectName().mid(5);
    return out;
}

// Null when the home shows no such tile or the tile has no badge.
NBadge* badgeOf(QWidget* home, const QString& tile) {
    auto* card = home->findChild<Brutal*>("tile_" + tile);
    return card ? card->findChild<NBadge*>() : nullptr;
}

}  // namespace

class TestAdminHome : public QObject {
    Q_OBJECT

    admintest::AdminGateway _g;
    dev::DevServer& backend() { return _g.backend(); }

    // Also sets off the first load, so no case calls _load() for it.
    AdminHome* pushHome(bvtest::Pane& pane) {
        auto* home = new AdminHome;
        pane.nav->push(home, noTransition());
        return home;
    }

    // The handler keeps its own copy of the object and gives the same answer to each request, so
    // reloads see unchanged figures.
    void serveOverview(QJsonObject o) {
        backend().route("GET", "/admin/overview",
                        [o](const dev::Request&) { return dev::Response::json(o); });
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() { QVERIFY(_g.start()); }
    void cleanup() { _g.stop(); }
    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- texts

    void money_data() {
        QTest::addColumn<QJsonValue>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << QJsonValue(30) << "¥30";
        // Whole amounts have no decimals, even when given as a double; others have exactly two.
        QTest::newRow("whole double") << QJsonValue(30.0) << "¥30";
        QTest::newRow("half") << QJsonValue(12.5) << "¥12.50";
        QTest::newRow("tenth") << QJsonValue(0.1) << "¥0.10";
        QTest::newRow("cents") << QJsonValue(0.99) << "¥0.99";
        // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0.12.
        QTest::newRow("tie away from zero") << QJsonValue(0.125) << "¥0.13";
        QTest::newRow("absent") << QJsonValue() << "¥0";
        // An amount sent as text is read as a number.
        QTest::newRow("text") << QJsonValue("98") << "¥98";
        QTest::newRow("big") << QJsonValue(1234567.5) << "¥1234567.50";
    }
    void money() {
        QFETCH(QJsonValue, amount);
        QFETCH(QString, text);
        QCOMPARE(admin::money(amount), text);
    }

    void overviewRules() {
        using admin::HomeTile;
        const auto labels = [](const QJsonObject& o) {
            QStringList out;
            for (const HomeTile& t : admin::homeTiles(o)) out << t.label;
            return out;
        };
        const QStringList six = {"投稿审核", "举报处理", "GitHub 数据同步",
                                 "失效反馈", "会员订单", "运营设置"};
        QCOMPARE(labels({}), six);
        QCOMPARE(labels({{"owner", true}}), six);
        // Only the last of the six, the settings tile, depends on the owner flag; mid(0, 5) is the
        // list without it.
        QCOMPARE(labels({{"owner", false}}), six.mid(0, 5));
        // Only an explicit false counts.
        QCOMPARE(labels({{"owner", 0}}), six);

        // A missing list of channels warns just as an empty one does; a single channel is enough
        // to silence it.
        QVERIFY(admin::needsPayWarning({}));
        QVERIFY(admin::needsPayWarning({{"pay_channels", QJsonArray()}}));
        QVERIFY(!admin::needsPayWarning({{"pay_channels", QJsonArray{QJsonObject{{"key", "alipay"}}}}}));

        QVERIFY(!admin::donationLine({{"donate_month", 5}}));
        // The total decides, not the month: with a total of 0 there is no line, even though the
        // month says 5.
        QVERIFY(!admin::donationLine({{"donate_total", 0}, {"donate_month", 5}}));
        QCOMPARE(admin::donationLine({{"donate_total", 26.6}, {"donate_month", 6.6}}).value_or(""),
                 QString("其中赞赏：本月 ¥6.60 · 累计 ¥26.60"));

        const QList<HomeTile> tiles = admin::homeTiles({{"subs_pending", 120}, {"reports", 3}});
        QCOMPARE(tiles[0].count, 120);
        // The cap is a matter of the badge's text; the tile keeps the real count of 120.
        QCOMPARE(NBadge::text(tiles[0].count), QString("99+"));
        QCOMPARE(tiles[1].count, 3);
        QCOMPARE(tiles[3].count, 0);  // broken absent
        // With no screen set, a tap on this tile opens a sheet instead of pushing a page.
        QVERIFY(!tiles[2].screen);    // the sync sheet
    }

    void syncLogs_data() {
        QTest::addColumn<QJsonValue>("record");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QStringList>("rows");
        const QStringList none;
        // Undefined is a missing key and the next row's QJsonValue() is a null one; both must give
        // the same placeholder texts as a value of the wrong type.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "上次同步 暂无记录"
                                << "成功 0 · 失败 0 · 未匹配仓库 0" << none;
        QTest::newRow("null") << QJsonValue() << "上次同步 暂无记录"
                              << "成功 0 · 失败 0 · 未匹配仓库 0" << none;
        QTest::newRow("not a map") << QJsonValue("昨天") << "上次同步 暂无记录"
                                   << "成功 0 · 失败 0 · 未匹配仓库 0" << none;
        // Five errors give four rows. The first has no reason and gets the fallback, the empty map
        // gets both fallbacks, the bare text is skipped, and the numbers 7 and 404 are turned into
        // text.
        QTest::newRow("rows") << QJsonValue(bvtest::obj(
                                     "{'time':'2026-01-04 12:00:00','ok':40,'fail':3,'no_repo':2,"
                                     "'errors':[{'repo':'a/b'},{},'text',{'title':'画图','reason':'限流'},"
                                     "{'title':7,'reason':404}]}"))
                              << "上次同步 2026-01-04 12:00:00"
                              << "成功 40 · 失败 3 · 未匹配仓库 2"
                              << QStringList{"a/b|未记录原因", "项目|未记录原因", "画图|限流", "7|404"};
    }
    void syncLogs() {
        QFETCH(QJsonValue, record);
        QFETCH(QString, last);
        QFETCH(QString, counts);
        QFETCH(QStringList, rows);
        const admin::SyncLog log = admin::syncLogOf(record);
        QCOMPARE(log.lastLine, last);
        QCOMPARE(log.countsLine, counts);
        QStringList shown;
        // Joining title and reason lets one list comparison check the number of rows, their order
        // and both texts.
        for (const admin::SyncLogRow& r : log.rows) shown << r.title + '|' + r.reason;
        QCOMPARE(shown, rows);
    }

    // ---------------------------------------------------------------- screen

    void theFiguresOfTheDemoBackend() {
        bvtest::Pane pane(QSize(1000, 760));
        AdminHome* home = pushHome(pane);
        // Checked right after the push, before any answer can have been handled: the page starts
        // with its ring.
        QVERIFY(child(home, "adminRing"));
        QTRY_VERIFY(home->overview());
        QCOMPARE(backend().count("GET", "/admin/overview"), 1);
        // Console answers never reach the cache.
        QVERIFY(!bvtest::await(Api::I()._row("/admin/overview")));
        const QJsonObject& o = *home->overview();
        // Expected texts are built from the answer the page itself holds, so this checks which
        // figure goes where and in what order; fixed amounts follow below.
        QCOMPARE(texts(home, "revenueToday"), QStringList{admin::money(o.value("revenue_today"))});
        QCOMPARE(texts(home, "darkValue"),
                 (QStringList{admin::money(o.value("revenue_month")), admin::money(o.value("revenue_total")),
                              admin::figure(o, "orders_today"), admin::figure(o, "members")}));
        // Two paid orders today in the demo, one of them a donation.
        QCOMPARE(o.value("orders_today").toInt(), 2);
        QCOMPARE(admin::money(o.value("revenue_today")), QString("¥36.60"));
        QVERIFY(child(home, "donationLine"));
        QVERIFY(!child(home, "payWarning"));  // the demo has its channels
        // The two accounts and the user lists' 34 made-up users, two of whom joined today.
        QCOMPARE(texts(home, "statValue"),
                 (QStringList{"36", admin::figure(o, "apps"), admin::figure(o, "topics")}));
        // The third card has nothing to add and holds a single space, so its label still counts in
        // the list.
        QCOMPARE(texts(home, "statSub"), (QStringList{"今日 +2", "草稿 0", " "}));
        QTRY_COMPARE(tileLabels(home), (QStringList{"投稿审核", "举报处理", "GitHub 数据同步", "失效反馈",
                                                    "会员订单", "运营设置"}));
    }

    // One answer covers the edge cases together: a count above 99, a count of 0, a count left out,
    // a non-owner, no pay channels and a donation total of 0.
    void badgesWarningsAndTheOwnerTile() {
        serveOverview(
            bvtest::obj("{'revenue_today':0,'subs_pending':120,'reports':0,'owner':false,"
                        "'pay_channels':[],'donate_total':0,'donate_month':8}"));
        bvtest::Pane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        QCOMPARE(badgeOf(home, "投稿审核")->count(), 120);
        QCOMPARE(NBadge::text(badgeOf(home, "投稿审核")->count()), QString("99+"));
        // The badge widget exists for a tile without work too; only its inner part is hidden, here
        // for a count of 0 and below for a missing one.
        QVERIFY(badgeOf(home, "举报处理")->badge()->isHidden());
        QVERIFY(badgeOf(home, "失效反馈")->badge()->isHidden());
        // Tiles added to a shown page show once their queued show has run.
        QTRY_COMPARE(tileLabels(home).size(), 5);
        QVERIFY(!tileLabels(home).contains("运营设置"));
        QVERIFY(child(home, "payWarning"));
        QVERIFY(!child(home, "donationLine"));
        QCOMPARE(texts(home, "revenueToday"), QStringList{"¥0"});
    }

    void rightsAreTheBackends_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("text");
        QTest::newRow("a user") << QString(dev::kDemoUser) << "需要管理员权限";
        QTest::newRow("nobody") << QString() << "请先登录";
    }
    void rightsAreTheBackends() {
        QFETCH(QString, who);
        QFETCH(QString, text);
        // init() has already started the gateway with its default user, so it is stopped first and
        // started again as someone else, or as nobody when the name is empty.
        _g.stop();
        QVERIFY(_g.start(who.isEmpty() ? nullptr : qPrintable(who)));
        bvtest::Pane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->error());
        QVERIFY(!home->overview());
        auto* empty = child<Empty>(home, "adminHomeEmpty");
        QVERIFY(empty);
        // The page shows one text for a user without the right and another for a visitor who isn't
        // signed in, and builds no tiles in either case.
        QCOMPARE(empty->textLabel()->text(), text);
        QVERIFY(tileLabels(home).isEmpty());
    }

    void aLaterFailureKeepsTheFigures() {
        bvtest::Pane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        // Scripted only after the first load has succeeded, so the error meets a page that already
        // has figures. The page must keep them rather than switch to its empty state.
        backend().script("GET", "/admin/overview", dev::Response::error(500, "服务器开小差了"));
        bvtest::await(home->_load());
        QVERIFY(home->overview());
        QVERIFY(!child(home, "adminHomeEmpty"));
        QVERIFY(child(home, "revenueCard"));
    }

    void aLateAnswerIsDropped() {
        // The second load answers late; the third one, asked after it, wins.
        std::atomic<int> calls = 0;
        // The n-th request gets users = n * 111, so the number on the page tells which answer it
        // took: 111, 222 or 333. Only the second is held back, by half a second.
        backend().route("GET", "/admin/overview", [&calls](const dev::Request&) {
            const int n = ++calls;
            auto r = dev::Response::json(QJsonObject{{"users", n * 111}});
            return n == 2 ? r.withDelay(500) : r;
        });
        bvtest::Pane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        QCOMPARE(home->overview()->value("users").toInt(), 111);
        // Started but not awaited, so that another load can overtake it.
        QCoro::Task<> late = home->_load();
        // The third load may start only once the second request has reached the handler; otherwise
        // the two could swap numbers and the delay would hit the wrong one.
        QTRY_COMPARE(calls.load(), 2);
        bvtest::await(home->_load());
        QCOMPARE(home->overview()->value("users").toInt(), 333);
        // Waits the late load out. Its 222 has then arrived and must not have replaced 333.
        bvtest::await(std::move(late));
        QCOMPARE(home->overview()->value("users").toInt(), 333);
        // The dropped load must not leave the page marked as loading either.
        QVERIFY(!home->loading());
    }

    void aTileOpensItsPageAndTheReturnReloads() {
        int made = 0;
        // A stub page that counts how often it is built stands in for the reports page.
        admin::setPage(admin::Screen::Reports, [&made] {
            ++made;
            auto* w = new QWidget;
            w->setObjectName("reportsStub");
            return w;
        });
        bvtest::Pane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        auto* tile = home->findChild<Brutal*>("tile_举报处理");
        tap(tile);
        tap(tile);  // a second tap while it slides in
        QTRY_COMPARE(pane.nav->top()->objectName(), QString("reportsStub"));
        // Two quick taps build and push a single page.
        QCOMPARE(made, 1);
        pane.nav->pop();
        // The first request came from the push, the second from coming back to the page.
        QTRY_COMPARE(backend().count("GET", "/admin/overview"), 2);
        // The factory refers to the local counter, so it must not stay registered beyond this
        // case.
        admin::setPage(admin::Screen::Reports, {});
    }

    void theSyncSheetShowsTheLogAndStartsASync() {
        // The log has no no_repo count and its error has no reason, so the sheet has to show 0 and
        // the fallback text.
        QJsonObject o = bvtest::obj(
            "{'last_sync':{'time':'2026-01-04 08:00:00','ok':46,'fail':1,"
            "'errors':[{'repo':'a/b'}]}}");
        serveOverview(o);
        bvtest::ToastPane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        tap(home->findChild<Brutal*>("tile_GitHub 数据同步"));
        QTRY_VERIFY(pane.inSheet("adminSyncSheet"));
        QWidget* sheet = pane.inSheet("adminSyncSheet");
        QCOMPARE(texts(sheet, "syncLast"), QStringList{"上次同步 2026-01-04 08:00:00"});
        QCOMPARE(texts(sheet, "syncCounts"), QStringList{"成功 46 · 失败 1 · 未匹配仓库 0"});
        QCOMPARE(texts(sheet, "syncErrorTitle"), QStringList{"a/b"});
        QCOMPARE(texts(sheet, "syncErrorReason"), QStringList{"未记录原因"});
        // Opening the sheet asks for nothing.
        QCOMPARE(backend().count("GET", "/admin/overview"), 1);

        // The delay keeps the request under way during both taps and the check that the sheet is
        // still open; with an instant answer neither would prove much.
        backend().script("POST", "/admin/sync",
                         dev::Response::json(QJsonObject{{"ok", true}}).withDelay(300));
        auto* now = child(sheet, "syncNow");
        tap(now);
        tap(now);
        // The sheet stays until the server took the request.
        QVERIFY(pane.sheet());
        QTRY_VERIFY(!pane.sheet());
        // The second tap fell into the running request and sent nothing.
        QCOMPARE(backend().count("POST", "/admin/sync"), 1);
        // The request carries an empty JSON object as its body, not an empty body.
        QCOMPARE(backend().requests("POST", "/admin/sync").value(0).json(), QJsonValue(QJsonObject()));
        QTRY_COMPARE(pane.toasts, QStringList{"同步请求已提交，稍后重新打开查看日志"});
        // An accepted sync closes the sheet, shows a toast and loads the overview again, which
        // makes two requests with the first load.
        QTRY_COMPARE(backend().count("GET", "/admin/overview"), 2);
    }

    void aRefusedSyncKeepsTheSheet() {
        bvtest::ToastPane pane;
        AdminHome* home = pushHome(pane);
        QTRY_VERIFY(home->overview());
        backend().script("POST", "/admin/sync", dev::Response::error(409, "上一次同步还在进行，稍后再试"));
        tap(home->findChild<Brutal*>("tile_GitHub 数据同步"));
        QTRY_VERIFY(pane.inSheet("syncNow"));
        tap(pane.inSheet("syncNow"));
        // The toast is the server's own message. The sheet stays open for another try, and the
        // overview is not asked for again.
        QTRY_COMPARE(pane.toasts, QStringList{"上一次同步还在进行，稍后再试"});
        QVERIFY(pane.inSheet("adminSyncSheet"));
        QCOMPARE(backend().count("GET", "/admin/overview"), 1);
    }

    // The demo's sync runs on the server for a while and then leaves a fresh log.
    void theDemoSyncWritesItsLog() {
        dev::AdminDemo& d = dev::adminOf(_g.demo());
        const QString before = d.lastSync.value("time").toString();
        // No failure means the server accepted the sync, which is now running.
        QVERIFY(!apitest::failureOf(Api::I().post("/admin/sync")));
        // A second request while it runs is refused.
        QCOMPARE(apitest::failureOf(Api::I().post("/admin/sync"))->status, 409);
        {
            // The demo's state is shared with the server's handlers, so it is changed under their
            // mutex. Moving the end one second into the past lets the next request find the sync
            // finished without a real wait.
            std::lock_guard g(_g.demo().mutex());
            d.syncEndsAt = QDateTime::currentDateTimeUtc().addSecs(-1);
        }
        const QJsonObject o = bvtest::await(Api::I().get("/admin/overview", false)).toObject();
        const QJsonObject log = o.value("last_sync").toObject();
        // The log is compared with the time noted before the sync, which shows that it was
        // rewritten and not just read again.
        QVERIFY(log.value("time").toString() != before);
        QVERIFY(log.value("ok").toInt() > 0);
        // Each failure counted has its own entry in the error list.
        QCOMPARE(log.value("fail").toInt(), log.value("errors").toArray().size());
    }
};

QTEST_MAIN(TestAdminHome)
#include "test_admin_home.moc"
