/*
 * Runs the admin submissions page against a demo backend and checks both sides of each review:
 * what the page shows and what reached the server. A test usually opens the page in a pane, waits
 * for its list, taps a tab or a card button, then compares the cards, the toasts, the logged
 * requests and the demo store. Taps start work that finishes later, so results are polled with the
 * QTRY macros before anything that depends on them is read. Tests that need special answers
 * replace or script a backend route before the request goes out.
 */
#include "admin/admin_review.h"
#include "admin/admin_subs.h"
#include "admin/admin_tabs.h"

#include "admin_fixture.h"
#include "catalog/cards.h"
#include "demo/admin.h"
#include "demo/catalog.h"
#include "ui/fields.h"
#include "ui/routes.h"

#include <QScopeGuard>

#include <QJsonArray>

#include <atomic>

using admintest::labels;
using bvtest::child;
using bvtest::tap;

namespace {

// Collects the labels of the chips found anywhere below the card, so a card without chips gives an
// empty list.
QStringList chipLabels(QWidget* card) {
    QStringList out;
    for (auto* c : card->findChildren<OsChip*>()) out << c->label();
    return out;
}

}  // namespace

// The gateway is started before and stopped after each test function. Tests rely on that when they
// compare absolute request counts or address requests by position, such as value(1) for the second
// list request.
class TestAdminSubs : public QObject {
    Q_OBJECT

    admintest::AdminGateway _g;
    dev::DevServer& backend() { return _g.backend(); }

    // Pushes the page without a transition. Nothing here asks for the list: the page starts its
    // first load by itself, so a route that should answer that load must be set before this call.
    AdminSubsPage* open(bvtest::Pane& pane) {
        auto* page = new AdminSubsPage;
        pane.nav->push(page, noTransition());
        return page;
    }
    // Waits until the optional list has a value. An empty list counts as loaded, and so does a
    // failed load, which leaves an empty list behind; tests that care must check the content too.
    static bool loaded(AdminSubsPage* page) {
        return bvtest::waitFor([page] { return page->items().has_value(); });
    }
    // The submission list the backend answers, whatever the status.
    void serve(QJsonArray items) {
        // The array is captured by value because the handler runs after this function has
        // returned.
        backend().route("GET", "/admin/submissions", [items](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", items}});
        });
    }
    // The demo store is also used by the backend while it answers, so the count is taken under the
    // store's mutex. Each comparison adds 0 or 1.
    int pendingInDemo() {
        std::lock_guard g(_g.demo().mutex());
        int n = 0;
        for (const QJsonObject& s : dev::adminOf(_g.demo()).submissions) n += s.value("status") == "pending";
        return n;
    }
    QJsonObject lastReview() {
        // Needs at least one review request in the log, since last() must not be called on an
        // empty list. Call it after the effect of a review has been waited for.
        return backend().requests("POST", "/admin/submissions/[0-9]+").last().json().toObject();
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() { QVERIFY(_g.start()); }
    void cleanup() { _g.stop(); }
    void cleanupTestCase() { Api::resetForTests(); }

    void bodiesAndTexts() {
        using admin::Review;
        // An approval drops the note: "x" goes in and "" comes out. The publish flag is sent as
        // the number 1 or 0, which QJsonValue does not treat as equal to true or false.
        QCOMPARE(admin::reviewBody(Review::Approve, "x", true),
                 (QJsonObject{{"action", "approve"}, {"note", ""}, {"publish", 1}}));
        QCOMPARE(admin::reviewBody(Review::Approve, "", false),
                 (QJsonObject{{"action", "approve"}, {"note", ""}, {"publish", 0}}));
        QCOMPARE(admin::reviewBody(Review::Reject, "", false),
                 (QJsonObject{{"action", "reject"}, {"note", ""}, {"publish", 0}}));
        QCOMPARE(admin::submissionsPath("approved"), QString("/admin/submissions?status=approved"));
        // The category comes first, then the platforms split at commas with empty parts left out:
        // ",windows,,linux" gives "", "windows", "", "linux", of which two remain.
        QCOMPARE(admin::submissionChips(QJsonObject{{"category", "效率"}, {"platforms", ",windows,,linux"}}),
                 (QStringList{"效率", "windows", "linux"}));
        // Parts are not trimmed, so the space before "windows" stays in the chip text.
        QCOMPARE(admin::submissionChips(QJsonObject{{"platforms", " windows, android"}}),
                 (QStringList{" windows", " android"}));
        QVERIFY(admin::submissionChips(QJsonObject{{"category", ""}, {"platforms", ""}}).isEmpty());
    }

    void theTabsListEachStatus() {
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        // Looked up before waiting for the list, as the ring belongs to the time before the first
        // answer.
        QVERIFY(child(page, "adminRing"));
        QVERIFY(loaded(page));
        QCOMPARE(backend().requests("GET", "/admin/submissions").value(0).rawQuery,
                 QString("status=pending"));
        QCOMPARE(page->cards().size(), pendingInDemo());
        QVERIFY(bvtest::pill(page->cards().value(0), "通过并上架"));

        // The tabs are addressed by position: 1 is approved and 2 is rejected, while pending is
        // the one the page opens with.
        tap(page->tabs()->chips()[1]);
        QCOMPARE(page->status(), QString("approved"));
        QVERIFY(page->tabs()->chips()[1]->isSelected());
        QTRY_COMPARE(backend().requests("GET", "/admin/submissions").size(), 2);
        QVERIFY(loaded(page));
        QCOMPARE(backend().requests("GET", "/admin/submissions").value(1).rawQuery,
                 QString("status=approved"));
        QVERIFY(!page->cards().isEmpty());
        for (QWidget* card : page->cards()) QVERIFY(!bvtest::pill(card, "驳回"));
        // The selected tab reloads as well.
        tap(page->tabs()->chips()[1]);
        QTRY_COMPARE(backend().requests("GET", "/admin/submissions").size(), 3);
    }

    // The tab decides whether a card has buttons, not the record.
    void noButtonsOutsideThePendingTab() {
        // The same record is served under each tab and stays "pending", so after the switch only
        // the tab differs.
        serve(QJsonArray{QJsonObject{{"id", 1}, {"name", "A"}, {"status", "pending"}}});
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        QVERIFY(bvtest::pill(page->cards().value(0), "存草稿"));
        tap(page->tabs()->chips()[2]);
        QTRY_VERIFY(page->items() && page->status() == "rejected");
        // Shows that a card is really there; without it the missing button below could just mean
        // an empty list.
        QCOMPARE(page->cards().size(), 1);
        QVERIFY(!bvtest::pill(page->cards().value(0), "存草稿"));
    }

    void theCardShowsWhatIsThere() {
        // The first record mixes filled and empty fields, the second leaves several keys out
        // altogether. Both an empty and an absent value must produce no widget, not a blank one.
        serve(QJsonArray{
            bvtest::obj("{'id':1,'name':'PicGo','user':'小林','created_at':'2020-01-01 00:00:00',"
                        "'repo_url':'https://github.com/Molunerfinn/PicGo','homepage':'','category':'',"
                        "'platforms':',windows,,linux','description':'图床工具','reason':'好用',"
                        "'admin_note':'看过了'}"),
            bvtest::obj("{'id':2,'name':'空的','category':'','platforms':'','description':''}")});
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        QWidget* full = page->cards().value(0);
        QCOMPARE(labels(full, "subName"), QStringList{"PicGo"});
        // The card shows display names, so "windows" becomes "Win" here, unlike the raw values
        // from submissionChips.
        QCOMPARE(chipLabels(full), (QStringList{"Win", "Linux"}));
        QVERIFY(child(full, "subRepo"));
        QVERIFY(!child(full, "subHomepage"));
        QCOMPARE(labels(full, "subReason"), QStringList{"推荐理由：好用"});
        QCOMPARE(labels(full, "subNote"), QStringList{"备注：看过了"});
        QWidget* bare = page->cards().value(1);
        QVERIFY(!child(bare, "subChips"));
        QVERIFY(!child(bare, "subRepo") && !child(bare, "subHomepage"));
        QVERIFY(!child(bare, "subDescription") && !child(bare, "subReason") && !child(bare, "subNote"));

        // A link asks before it leaves the app.
        QStringList opened;
        // Resets the hook even when a failed check returns early. It is declared after the list,
        // so it runs before the list is destroyed and the hook never outlives what it refers to.
        const auto restore = qScopeGuard([] { routes::setOpenUrl({}); });
        // Records the address in place of opening it. This lambda is not a coroutine itself: it
        // appends during the call, then returns the task of an inner coroutine that captures
        // nothing and ends at once.
        routes::setOpenUrl([&opened](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            opened << url;
            return []() -> QCoro::Task<> { co_return; }();
        });
        tap(child(full, "subRepo"));
        QCOMPARE(opened, QStringList{"https://github.com/Molunerfinn/PicGo"});
    }

    void publishingAddsTheAppAndSyncs() {
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int before = page->cards().size();
        // Read before the tap, because the reviewed record leaves the list and first() would then
        // be a different one.
        const QString name = page->items()->first().value("name").toString();
        const int syncs = backend().count("GET", "/sync");
        PillBtn* publish = bvtest::pill(page->cards().value(0), "通过并上架");
        tap(publish);
        tap(publish);  // ignored while the review runs
        // With three pending cards at the start, two must remain. The vanished card also tells
        // that the review has been answered, so the request count and the body can be checked
        // next.
        QTRY_COMPARE(page->cards().size(), before - 1);
        QCOMPARE(backend().count("POST", "/admin/submissions/[0-9]+"), 1);
        QCOMPARE(lastReview(), (QJsonObject{{"action", "approve"}, {"note", ""}, {"publish", 1}}));
        QTRY_COMPARE(pane.toasts, QStringList{"已通过并上架，GitHub 数据会自动补齐"});
        // Compared with the count taken before the tap, so only a sync that follows the
        // publication satisfies it.
        QTRY_VERIFY(backend().count("GET", "/sync") > syncs);
        bool listed = false;
        for (const QJsonValue& v : dev::catalogOf(_g.demo()).index()) listed |= v["title"].toString() == name;
        QVERIFY(listed);
        // The page and the store must agree: the submission is no longer pending on the backend
        // either.
        QCOMPARE(pendingInDemo(), before - 1);
    }

    void aDraftNeverSyncs() {
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int before = page->cards().size();
        const QString name = page->items()->first().value("name").toString();
        tap(bvtest::pill(page->cards().value(0), "存草稿"));
        QTRY_COMPARE(page->cards().size(), before - 1);
        QCOMPARE(lastReview().value("publish"), QJsonValue(0));
        QTRY_COMPARE(pane.toasts, QStringList{"已通过，已存为草稿，到网站后台补充图标和介绍后发布"});
        // Checked after the toast has appeared; straight after the tap the review could still be
        // running and a zero would prove little.
        QCOMPARE(backend().count("GET", "/sync"), 0);
        QCOMPARE(dev::adminOf(_g.demo()).drafts.first().value("status").toString(), QString("draft"));
        QCOMPARE(dev::adminOf(_g.demo()).drafts.first().value("title").toString(), name);
    }

    // A publication the backend made no app for starts no sync.
    void noSyncWithoutAnApp_data() {
        // Each row is a successful answer without a usable post_id: missing, 0 or -4. Only a
        // positive id may lead to a sync.
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("absent") << QJsonObject{{"ok", true}};
        QTest::newRow("zero") << QJsonObject{{"post_id", 0}};
        QTest::newRow("negative") << QJsonObject{{"post_id", -4}};
    }
    void noSyncWithoutAnApp() {
        QFETCH(QJsonObject, answer);
        backend().route("POST", "/admin/submissions/[0-9]+",
                        [answer](const dev::Request&) { return dev::Response::json(answer); });
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int before = page->cards().size();
        tap(bvtest::pill(page->cards().value(0), "通过并上架"));
        // The review itself succeeded, so the card leaves the list whatever the post_id says.
        QTRY_COMPARE(page->cards().size(), before - 1);
        QCOMPARE(backend().count("GET", "/sync"), 0);
    }

    void rejectingAsksForTheReason() {
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int before = page->cards().size();
        const QJsonObject first = page->items()->first();
        tap(bvtest::pill(page->cards().value(0), "驳回"));
        QTRY_VERIFY(pane.inSheet("adminAsk"));
        QCOMPARE(labels(pane.sheet(), "adminAskTitle"), QStringList{"驳回原因（会告诉投稿人）"});
        // Dismissed: nothing is sent.
        pane.nav->pop();
        QTRY_VERIFY(!pane.sheet());
        // Closing the sheet cancels the review, whereas confirming an empty field, as done next,
        // sends a rejection with an empty note.
        QCOMPARE(backend().count("POST", "/admin/submissions/[0-9]+"), 0);
        QCOMPARE(page->cards().size(), before);

        // Confirmed empty: an empty note.
        QTRY_VERIFY(!page->rowBusy(first));
        tap(bvtest::pill(page->cards().value(0), "驳回"));
        QTRY_VERIFY(pane.inSheet("adminAsk"));
        tap(bvtest::pill(pane.sheet(), "确定"));
        QTRY_COMPARE(page->cards().size(), before - 1);
        QCOMPARE(lastReview(), (QJsonObject{{"action", "reject"}, {"note", ""}, {"publish", 0}}));
        QTRY_COMPARE(pane.toasts, QStringList{"已驳回"});

        // With a note, which the rejected tab then shows.
        tap(bvtest::pill(page->cards().value(0), "驳回"));
        QTRY_VERIFY(pane.inSheet("adminAskField"));
        // The note is trimmed before it is sent: the spaces at both ends are missing from the body
        // checked below. The cast relies on the widget of this name being a Field.
        static_cast<Field*>(pane.inSheet("adminAskField"))->setText("  已经收录过  ");
        const QString second = page->items()->first().value("name").toString();
        tap(bvtest::pill(pane.sheet(), "确定"));
        // Two rejections have gone through by now, the first with an empty note and this one with
        // text.
        QTRY_COMPARE(page->cards().size(), before - 2);
        QCOMPARE(lastReview().value("note"), QJsonValue("已经收录过"));
        tap(page->tabs()->chips()[2]);
        QTRY_VERIFY(page->items() && page->status() == "rejected");
        QVERIFY(labels(page, "subNote").contains("备注：已经收录过"));
        QVERIFY(labels(page, "subName").contains(second));
        QVERIFY(labels(page, "subName").contains(first.value("name").toString()));
    }

    void failuresKeepTheCard() {
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        const int before = page->cards().size();
        // A refused review shows the backend's own message as the toast and leaves the list as it
        // was.
        backend().script("POST", "/admin/submissions/[0-9]+",
                         dev::Response::error(409, "这条投稿已经审核过了"));
        tap(bvtest::pill(page->cards().value(0), "通过并上架"));
        QTRY_COMPARE(pane.toasts, QStringList{"这条投稿已经审核过了"});
        QCOMPARE(page->cards().size(), before);
        // An answer that is no map counts as a failure.
        backend().script("POST", "/admin/submissions/[0-9]+", dev::Response::json(QJsonArray{}));
        // This tap only works if the 409 before it has released the row. The empty array arrives
        // as a successful response, so the failure comes from its shape alone.
        tap(bvtest::pill(page->cards().value(0), "存草稿"));
        QTRY_COMPARE(pane.toasts.size(), 2);
        QCOMPARE(page->cards().size(), before);
        // The row is free again.
        QVERIFY(!page->rowBusy(page->items()->first()));
    }

    void aFailedListShowsTheEmptyStateAndTheError() {
        backend().script("GET", "/admin/submissions", dev::Response::error(500, "服务器开小差了"));
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        // Passes although the request failed, because the page stores an empty list instead of
        // staying in the loading state.
        QVERIFY(loaded(page));
        QVERIFY(page->items()->isEmpty());
        QCOMPARE(child<Empty>(page, "adminListEmpty")->textLabel()->text(), QString("这里没有投稿"));
        QTRY_COMPARE(pane.toasts, QStringList{"服务器开小差了"});
    }

    void aSignedInUserIsRefused() {
        // The gateway from init() is replaced by one signed in as an ordinary user; cleanup()
        // stops this second one as usual.
        _g.stop();
        QVERIFY(_g.start(dev::kDemoUser));
        bvtest::ToastPane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        QVERIFY(page->items()->isEmpty());
        QTRY_COMPARE(pane.toasts, QStringList{"需要管理员权限"});
    }

    // The pending list answers late, after the approved one: the approved list stays.
    void aLateTabAnswerIsDropped() {
        // Atomic, so the handler may count on a different thread from the one polling the value.
        std::atomic<int> calls = 0;
        backend().route("GET", "/admin/submissions", [&calls](const dev::Request& r) {
            ++calls;
            // The status is echoed as the record's name, which lets the checks below tell which
            // request filled the list.
            const QString status = r.queryValue("status");
            auto answer = dev::Response::json(
                QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 1}, {"name", status}}}}});
            return status == "pending" ? answer.withDelay(500) : answer;
        });
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        // Makes sure the first pending request has reached the backend before the tab changes, so
        // that its answer is truly outstanding.
        QTRY_COMPARE(calls.load(), 1);
        // A QCoro task starts running when it is called, so a second pending load is under way
        // before the tap. Keeping the task allows waiting for its end later.
        QCoro::Task<> late = page->_load();  // pending again, late as well
        tap(page->tabs()->chips()[1]);
        QTRY_VERIFY(page->items().has_value());
        QCOMPARE(page->items()->first().value("name").toString(), QString("approved"));
        // Waiting for the delayed load to finish gives its answer the chance to overwrite the
        // list; the checks before and after must see the same record.
        bvtest::await(std::move(late));
        QCOMPARE(page->items()->first().value("name").toString(), QString("approved"));
        QCOMPARE(page->cards().size(), 1);
    }

    // A user's recommendation reaches the reviewers.
    void aUsersRecommendationIsListed() {
        _g.stop();
        QVERIFY(_g.start(dev::kDemoUser));
        // Posted directly through the API as the user, without a page. The body names no user, so
        // the name checked at the end is filled in by the backend.
        QVERIFY(!apitest::failureOf(
            Api::I().post("/submissions", bvtest::obj("{'name':'Rnote 2','repo_url':'https://github.com/a/b',"
                                                      "'reason':'手写笔记很好用'}"))));
        // Switches the account on the same running backend; a restart in between could lose the
        // submission just made.
        QVERIFY(apitest::signInDemo(*_g.gateway.backend, dev::kDemoAdmin));
        bvtest::Pane pane;
        AdminSubsPage* page = open(pane);
        QVERIFY(loaded(page));
        // The newest submission is expected at the front of the pending list.
        QCOMPARE(page->items()->first().value("name").toString(), QString("Rnote 2"));
        QCOMPARE(page->items()->first().value("user").toString(), QString("演示用户"));
    }
};

QTEST_MAIN(TestAdminSubs)
#include "test_admin_subs.moc"
