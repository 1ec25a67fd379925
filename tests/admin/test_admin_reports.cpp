/*
 * Drives two administrator lists, reported posts and broken links, and judges them by their cards,
 * their toasts and the requests the backend logged. The gateway is started before each test and
 * stopped after it, so request counts and demo data do not carry over. Tests either work on the
 * demo's own records or lay a fixed list over a path with serve(). Pages load when pushed, so a
 * test waits for the list before it touches a card. Handling a card posts an action to that item's
 * path, and the card leaves once the backend has accepted it.
 */
#include "admin/admin_broken.h"
#include "admin/admin_reports.h"
#include "admin/admin_review.h"

#include "admin_fixture.h"
#include "downloads/disk_glyph.h"
#include "ui/pull_refresh.h"
#include "ui/routes.h"

#include <QJsonArray>
#include <QScopeGuard>

using admintest::labels;
using bvtest::child;
using bvtest::tap;

namespace {

// Gives an empty string while the page has no empty state, so a polling comparison can call it
// repeatedly until the state appears without touching a null pointer.
QString emptyText(QWidget* page) {
    auto* e = child<Empty>(page, "adminListEmpty");
    return e ? e->textLabel()->text() : QString();
}

}  // namespace

// The gateway is a member here and not a base class, so the slots below start and stop it
// themselves. That also lets a test restart it under another account.
class TestAdminReports : public QObject {
    Q_OBJECT

    admintest::AdminGateway _g;
    dev::DevServer& backend() { return _g.backend(); }

    // Returns the concrete page type, so tests can reach members that only one page has, such as
    // error() of the broken links. Opening a second page on the same pane gives a fresh load to
    // compare with the first.
    template <class Page>
    Page* open(bvtest::Pane& pane) {
        auto* page = new Page;
        pane.nav->push(page, noTransition());
        return page;
    }
    // A failed load ends this wait on the reports page, where items() becomes an empty list. The
    // broken links page leaves items() unset on a failed first load, so tests of that case wait
    // for error() instead.
    static bool loaded(admin::ListPage* page) {
        return bvtest::waitFor([page] { return page->items().has_value(); });
    }
    // The array is captured by value, so the route can answer any number of requests after the
    // caller's list is gone. It hides the demo's answer for this path until the routes are
    // cleared.
    void serve(const char* path, QJsonArray items) {
        backend().route("GET", path, [items](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", items}});
        });
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() { QVERIFY(_g.start()); }
    void cleanup() { _g.stop(); }
    void cleanupTestCase() { Api::resetForTests(); }

    // ---------------------------------------------------------------- reported posts

    void aReportedPostsCard() {
        serve("/admin/reports",
              QJsonArray{bvtest::obj(
                             "{'id':5,'reports':3,'date':'2020-01-01 00:00:00','title':'标题','content':''}"),
                         bvtest::obj("{'id':6,'reports':1,'author':{'name':'小明'},'title':'求推荐',"
                                     "'content':'截图工具'}")});
        bvtest::Pane pane;
        auto* page = open<AdminReportsPage>(pane);
        QVERIFY(child(page, "adminRing"));
        QVERIFY(loaded(page));
        QCOMPARE(page->cards().size(), 2);
        // The tag carries the number of reports, so 3 in the record becomes "被举报 3 次".
        auto* tag = child<Tag>(page->cards()[0], "reportTag");
        QCOMPARE(tag->text(), QString("被举报 3 次"));
        // No author: an empty name, everything else still there.
        QCOMPARE(labels(page->cards()[0], "reportAuthor"), QStringList{""});
        QCOMPARE(labels(page->cards()[0], "reportTitle"), QStringList{"标题"});
        QCOMPARE(labels(page->cards()[0], "reportContent"), QStringList{""});
        QCOMPARE(labels(page->cards()[1], "reportAuthor"), QStringList{"小明"});
    }

    void deletingAndDismissing() {
        bvtest::ToastPane pane;
        auto* page = open<AdminReportsPage>(pane);
        QVERIFY(loaded(page));
        // Later checks are relative to this number, so the demo may hold any amount of reports
        // from two up: one to delete and one to dismiss.
        const int before = page->cards().size();
        QVERIFY(before >= 2);
        // The id is read before the tap because the record leaves the list with its card, and the
        // request path is checked against it afterwards.
        const qint64 first = page->items()->first().value("id").toInteger();
        PillBtn* remove = bvtest::pill(page->cards()[0], "删除帖子");
        tap(remove);
        tap(remove);  // ignored while it runs
        QTRY_COMPARE(page->cards().size(), before - 1);
        // The pattern matches any id, so a count of one proves that the second tap sent nothing at
        // all, not even for another post.
        QCOMPARE(backend().count("POST", "/admin/reports/[0-9]+"), 1);
        const dev::Request sent = backend().requests("POST", "/admin/reports/[0-9]+").first();
        QCOMPARE(sent.apiPath(), QString("/admin/reports/%1").arg(first));
        QCOMPARE(sent.json(), QJsonValue(QJsonObject{{"action", "delete"}}));
        QTRY_COMPARE(pane.toasts, QStringList{"帖子已删除"});
        // The first card is gone by now, so index 0 is the post that was second before.
        tap(bvtest::pill(page->cards()[0], "没问题，忽略"));
        QTRY_COMPARE(page->cards().size(), before - 2);
        QCOMPARE(backend().requests("POST", "/admin/reports/[0-9]+").last().json(),
                 QJsonValue(QJsonObject{{"action", "ignore"}}));
        QTRY_COMPARE(pane.toasts, (QStringList{"帖子已删除", "已忽略"}));
        // The demo forgets them: a new screen lists the rest, and the overview counts them.
        auto* again = open<AdminReportsPage>(pane);
        QVERIFY(loaded(again));
        QCOMPARE(again->cards().size(), before - 2);
        const QJsonObject o = bvtest::await(Api::I().get("/admin/overview", false)).toObject();
        QCOMPARE(o.value("reports").toInt(), before - 2);
    }

    void theLastCardLeavesTheEmptyState() {
        // A single record means that one deletion empties the list. The POST gets its own route as
        // well, so the demo does not have to know post 9.
        serve("/admin/reports", QJsonArray{QJsonObject{{"id", 9}, {"reports", 1}, {"title", "唯一"}}});
        backend().route("POST", "/admin/reports/9",
                        [](const dev::Request&) { return dev::Response::json(QJsonObject()); });
        bvtest::Pane pane;
        auto* page = open<AdminReportsPage>(pane);
        QVERIFY(loaded(page));
        tap(bvtest::pill(page->cards()[0], "删除帖子"));
        QTRY_COMPARE(emptyText(page), QString("没有被举报的帖子，社区很和谐"));
    }

    void reportFailures() {
        // A failed list says why in the empty state, without a message.
        backend().script("GET", "/admin/reports", dev::Response::error(500, "服务器开小差了"));
        bvtest::ToastPane pane;
        auto* page = open<AdminReportsPage>(pane);
        QVERIFY(loaded(page));
        QVERIFY(page->items()->isEmpty());
        QCOMPARE(emptyText(page), QString("服务器开小差了"));
        // One request in total shows that the page does not retry a failed load by itself.
        QCOMPARE(backend().count("GET", "/admin/reports"), 1);
        QVERIFY(pane.toasts.isEmpty());

        // A failed action keeps its card.
        auto* second = open<AdminReportsPage>(pane);
        // The scripted error was used up by the first page, so this one gets the demo's list and
        // has cards to act on.
        QVERIFY(loaded(second));
        const int before = second->cards().size();
        backend().script("POST", "/admin/reports/[0-9]+", dev::Response::error(404, "这个帖子已经处理过了"));
        tap(bvtest::pill(second->cards()[0], "删除帖子"));
        QTRY_COMPARE(pane.toasts, QStringList{"这个帖子已经处理过了"});
        QCOMPARE(second->cards().size(), before);
    }

    // Rights are the backend's: a signed-in user sees its refusal, never a list.
    void aSignedInUserIsRefused() {
        // init() has already started the gateway with its default account, so it is stopped and
        // started again as an ordinary user.
        _g.stop();
        QVERIFY(_g.start(dev::kDemoUser));
        bvtest::Pane pane;
        auto* reports = open<AdminReportsPage>(pane);
        QVERIFY(loaded(reports));
        QCOMPARE(emptyText(reports), QString("需要管理员权限"));
        // The same refusal surfaces differently here: the reports page shows it as its empty text
        // with an empty list, while this page keeps it in error() and has no list at all.
        auto* broken = open<AdminBrokenPage>(pane);
        QTRY_VERIFY(broken->error());
        QCOMPARE(*broken->error(), QString("需要管理员权限"));
        QVERIFY(!broken->items());
    }

    // ---------------------------------------------------------------- broken links

    void aBrokenLinkCard() {
        // The first record mixes a disk with a known name and one without, so "quark" becomes
        // "夸克网盘" and "foo" stays as it is. Its edit address is empty on purpose for the tap
        // further down. The second record leaves out all the optional fields.
        serve("/admin/broken",
              QJsonArray{bvtest::obj("{'id':1110,'title':'7-Zip','reports':2,'disks':['quark','foo'],"
                                     "'notes':['链接打开是 404','提取码不对'],'edit_url':''}"),
                         bvtest::obj("{'id':1116,'title':'Everything','reports':1}")});
        bvtest::Pane pane;
        auto* page = open<AdminBrokenPage>(pane);
        QVERIFY(loaded(page));
        QWidget* card = page->cards()[0];
        QCOMPARE(labels(card, "brokenTitle"), QStringList{"7-Zip"});
        QList<DiskGlyph*> glyphs = card->findChildren<DiskGlyph*>();
        QCOMPARE(glyphs.size(), 2);
        QCOMPARE(glyphs[0]->id(), QString("quark"));
        QCOMPARE(glyphs[1]->id(), QString("foo"));
        QCOMPARE(labels(card, "brokenDiskName"), (QStringList{"夸克网盘", "foo"}));
        QCOMPARE(labels(card, "brokenNote"), (QStringList{"「链接打开是 404」", "「提取码不对」"}));
        // Without disks and notes the card simply has no glyphs and no quotes, but its three
        // buttons are still there.
        QWidget* bare = page->cards()[1];
        QVERIFY(bare->findChildren<DiskGlyph*>().isEmpty());
        QVERIFY(labels(bare, "brokenNote").isEmpty());
        QVERIFY(bvtest::pill(bare, "去改链接") && bvtest::pill(bare, "忽略") && bvtest::pill(bare, "已修复"));

        // An empty address does nothing; a given one asks before it leaves.
        QStringList opened;
        // QVERIFY and QCOMPARE return from the function when they fail, so the opener is reset by
        // a guard. Left in place, it would hold a reference to the local list after that list is
        // gone.
        const auto restore = qScopeGuard([] { routes::setOpenUrl({}); });
        routes::setOpenUrl([&opened](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            opened << url;
            // The recorder is a plain function that returns a finished task, so the address is
            // already noted when the call returns.
            return []() -> QCoro::Task<> { co_return; }();
        });
        tap(bvtest::pill(card, "去改链接"));
        QVERIFY(opened.isEmpty());
        // Dropping the fixed list brings the demo's records back, which carry a real edit address.
        backend().clearRoutes();
        auto* demo = open<AdminBrokenPage>(pane);
        QVERIFY(bvtest::waitFor([demo] { return demo->items() && !demo->items()->isEmpty(); }));
        tap(bvtest::pill(demo->cards()[0], "去改链接"));
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].contains("/wp-admin/post.php?post="));
    }

    void fixingTellsTheReporters() {
        serve("/admin/broken",
              QJsonArray{QJsonObject{{"id", 1110}, {"title", "7-Zip"}, {"reports", 3}},
                         QJsonObject{{"id", 1116}, {"title", "Everything"}, {"reports", 1}}});
        // The pattern answers for both cards. The 3 in "notified" is the number the repair toast
        // quotes; the later "忽略" gets the same answer, yet its toast names no number.
        backend().route("POST", "/admin/broken/[0-9]+", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}, {"notified", 3}});
        });
        bvtest::ToastPane pane;
        auto* page = open<AdminBrokenPage>(pane);
        QVERIFY(loaded(page));
        PillBtn* fixed = bvtest::pill(page->cards()[0], "已修复");
        tap(fixed);
        tap(fixed);
        QTRY_COMPARE(page->cards().size(), 1);
        // Two taps but one request: the button ignores a tap while its action is running.
        QCOMPARE(backend().count("POST", "/admin/broken/[0-9]+"), 1);
        const dev::Request sent = backend().requests("POST", "/admin/broken/[0-9]+").first();
        QCOMPARE(sent.apiPath(), QString("/admin/broken/1110"));
        QCOMPARE(sent.json(), QJsonValue(QJsonObject{{"action", "fixed"}}));
        QTRY_COMPARE(pane.toasts, QStringList{"已标记修复，通知了 3 位用户"});
        // The repaired card has left, so this is the remaining one, and ignoring it brings up the
        // empty text.
        tap(bvtest::pill(page->cards()[0], "忽略"));
        QTRY_COMPARE(emptyText(page), QString("没有失效反馈，链接都好好的"));
        QTRY_COMPARE(pane.toasts, (QStringList{"已标记修复，通知了 3 位用户", "已忽略"}));
    }

    void brokenLoadsAndRefreshes() {
        backend().script("GET", "/admin/broken", dev::Response::error(502, "网关超时"));
        bvtest::ToastPane pane;
        auto* page = open<AdminBrokenPage>(pane);
        QTRY_VERIFY(page->error());
        QVERIFY(!page->items());
        QCOMPARE(child<Empty>(page, "adminListError")->textLabel()->text(), QString("网关超时"));
        // Pulling down tries again.
        auto* scroll = qobject_cast<RefreshScroll*>(page->findChild<QScrollArea*>("adminScroll"));
        QVERIFY(scroll);
        // The scripted failure counted for one request only, so this refresh reaches the demo's
        // list.
        bvtest::await(scroll->refresh());
        QVERIFY(page->items() && !page->items()->isEmpty());
        const int shown = page->cards().size();
        // A failed refresh keeps the cards and shows nothing.
        backend().script("GET", "/admin/broken", dev::Response::error(502, "网关超时"));
        bvtest::await(scroll->refresh());
        QCOMPARE(page->cards().size(), shown);
        // An error takes the place of the list only when there is nothing to show yet; once cards
        // are there, a failed refresh leaves them alone.
        QVERIFY(!child(page, "adminListError"));
        QVERIFY(pane.toasts.isEmpty());
    }

    // A user's report from an app's page reaches the console, and a repair tells the user.
    void aUsersReportIsListed() {
        _g.stop();
        QVERIFY(_g.start(dev::kDemoUser));
        QVERIFY(!apitest::failureOf(
            Api::I().post("/apps/1101/broken", QJsonObject{{"disk", "quark"}, {"note", "打开是空的"}})));
        // Only the account changes here. The backend keeps running, so the report just posted is
        // still in it.
        QVERIFY(apitest::signInDemo(*_g.gateway.backend, dev::kDemoAdmin));
        const QJsonObject list = bvtest::await(Api::I().get("/admin/broken", false)).toObject();
        const QJsonObject first = list.value("items").toArray().first().toObject();
        QCOMPARE(first.value("id").toInt(), 1101);
        QCOMPARE(first.value("title").toString(), QString("VLC media player"));
        QCOMPARE(first.value("notes").toArray(), QJsonArray{"打开是空的"});
        const QJsonObject fixed =
            bvtest::await(Api::I().post("/admin/broken/1101", QJsonObject{{"action", "fixed"}})).toObject();
        // One user reported this app, so the repair notifies exactly one.
        QCOMPARE(fixed.value("notified").toInt(), 1);
    }
};

QTEST_MAIN(TestAdminReports)
#include "test_admin_reports.moc"
