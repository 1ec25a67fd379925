/*
 * Opens the submissions and comments pages against a demo backend and checks what reaches the
 * screen, the cache and the server's request log. A page test sets its routes or scripted answers
 * first and then constructs a ListPane, since opening the page starts the load. It then waits for
 * the list to settle and reads the texts and tags that are visible. The helpers in me:: are
 * checked directly, without a page. Panes opened in one test share Api::I() and server(), so a
 * later pane sees the state an earlier one left, and request counts add up across both.
 */
#include "account/my_lists.h"

#include "account/me_logic.h"
#include "account/remote_list.h"
#include "core/api.h"
#include "core/theme.h"
#include "demo/demo.h"
#include "support/api_support.h"
#include "support/demo_screen.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/pull_refresh.h"

#include <QJsonArray>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using bvtest::child;
using bvtest::obj;
using bvtest::tap;
using dev::Request;
using dev::Response;

using bvtest::shownTexts;

// A hidden tag counts as absent, because isVisibleTo asks whether the tag would show if root were
// shown. Root itself therefore need not be on screen. Posted events go out first so that pending
// layout and child changes are in place before the search.
QStringList tagTexts(QWidget* root, const char* name) {
    QCoreApplication::sendPostedEvents();
    QStringList out;
    for (Tag* t : root->findChildren<Tag*>(QLatin1String(name)))
        if (t->isVisibleTo(root)) out << t->text();
    return out;
}

// Wraps the entries in a one-page answer. Empty braces make an empty array, so items({}) is a
// valid answer without entries, not a missing one.
QJsonObject items(QJsonArray list) {
    return QJsonObject{{"items", list}, {"pages", 1}};
}

// The list's cards once they are shown.
int shownCards(RemoteList* list) {
    QCoreApplication::sendPostedEvents();
    // -1 means that nothing has loaded yet, which keeps it apart from a loaded list with no cards.
    // A wait for 0 therefore cannot pass before an answer is there.
    return list->items() ? int(list->cards().size()) : -1;
}

}  // namespace

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus _data. QFETCH finds a column by name and type, so both must match its addColumn call.
class TestMyLists : public bvtest::DemoScreenTest {
    Q_OBJECT

    template <class Page>
    struct ListPane : bvtest::PagePane<Page> {
        // The base class depends on Page, so page is found only through this->; the bare name
        // would not compile.
        RemoteList* list() const { return this->page->list(); }
    };

private Q_SLOTS:

    // --- submissions

    void submissionParts_data() {
        QTest::addColumn<QJsonObject>("submission");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<quint32>("fill");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("note");
        // With both links given, repo_url wins over homepage.
        QTest::newRow("pending")
            << obj("{'status':'pending','repo_url':'https://github.com/a/b','homepage':'h'}") << "审核中"
            << 0xFFFFC93Cu << "https://github.com/a/b"
            << "";
        QTest::newRow("approved, homepage only") << obj("{'status':'approved','homepage':'https://a.cn'}")
                                                 << "已通过" << 0xFF00BFA6u << "https://a.cn"
                                                 << "";
        // An empty repo_url counts as none, and with no homepage either the link is empty. The
        // note gets its prefix only when there is text to show, as the next row's empty admin_note
        // proves.
        QTest::newRow("rejected with a note")
            << obj("{'status':'rejected','repo_url':'','admin_note':'不是开源项目'}") << "未通过"
            << 0xFFFF6B5Bu << ""
            << "站长回复：不是开源项目";
        // A status without wording of its own is shown as it came, with fill 0 in place of a
        // colour.
        QTest::newRow("another status") << obj("{'status':'hold','admin_note':''}") << "hold" << 0u << ""
                                        << "";
    }
    void submissionParts() {
        QFETCH(QJsonObject, submission);
        QFETCH(QString, tag);
        QFETCH(quint32, fill);
        QFETCH(QString, link);
        QFETCH(QString, note);
        const me::StatusTag t = me::submissionTag(submission.value("status").toString());
        QCOMPARE(t.text, tag);
        QCOMPARE(quint32(t.fill), fill);
        QCOMPARE(me::submissionLink(submission), link);
        QCOMPARE(me::adminNote(submission), note);
    }

    void tagsReadOnTheirFill() {
        // Every fixed fill of the lists gets an ink of at least 4.5:1.
        for (QRgb fill : {0xFFFFC93Cu, 0xFF00BFA6u, 0xFFFF6B5Bu, 0xFF8A8F98u, 0xFF0B6BD8u}) {
            // This is the WCAG contrast ratio, which adds 0.05 to both luminances. Dividing the
            // larger by the smaller makes it work for light and dark ink alike: white on black
            // gives 1.05 / 0.05 = 21.
            const double a = C::luminance(QColor::fromRgba(fill)) + 0.05;
            const double b = C::luminance(QColor::fromRgba(me::inkOn(fill))) + 0.05;
            QVERIFY2(std::max(a, b) / std::min(a, b) >= 4.5, qPrintable(QString::number(fill, 16)));
        }
        // White on this blue comes to about 1.05 / 0.205 = 5.1, while black would reach only about
        // 4.1 and miss the limit.
        QCOMPARE(me::inkOn(0xFF0B6BD8), QRgb(0xFFFFFFFF));
    }

    void submissionsFromTheBackend() {
        ListPane<MySubsPage> pane;
        QTRY_VERIFY(shownCards(pane.list()) > 0);
        QCOMPARE(pane.list()->path(), QString("/me/submissions"));
        const QStringList shown = shownTexts(pane.page);
        QVERIFY(shown.contains("我的提交"));
        QVERIFY(shown.contains("站长回复：不是开源项目，也涉及盗版，不能收录"));
        const QStringList tags = tagTexts(pane.page, "statusTag");
        QVERIFY(tags.contains("未通过"));
        QVERIFY(tags.contains("审核中"));
        // There must be one visible status tag per card, so a missing or hidden one makes the
        // counts differ.
        QCOMPARE(tags.size(), pane.list()->cards().size());
    }

    void emptySubmissions() {
        server().route("GET", "/me/submissions", [](const Request&) { return Response::json(items({})); });
        ListPane<MySubsPage> pane;
        QTRY_COMPARE(shownCards(pane.list()), 0);
        QVERIFY(shownTexts(pane.page).contains("还没有分享过项目，点底部的「提交」分享一个吧"));
    }

    // --- the list itself

    void failedLoadShowsWhy() {
        server().script("GET", "/me/comments", Response::error(500, "服务器开小差了"));
        ListPane<MyCommentsPage> pane;
        QTRY_VERIFY(pane.list()->failure().has_value());
        QVERIFY(shownTexts(pane.page).contains("服务器开小差了"));
        // Comments that never appeared must not be marked read. Running the event loop gives a
        // wrongly queued mark the chance to go out before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(server().count("POST", "/me/comments/read"), 0);
    }

    void cachedCopyStaysWhenTheNetworkFails() {
        apitest::await(
            Api::I()._save("/me/submissions", items({obj("{'name':'缓存里的','status':'pending'}")})));
        server().script("GET", "/me/submissions", Response::error(500, "服务器开小差了"));
        ListPane<MySubsPage> pane;
        QTRY_COMPARE(shownCards(pane.list()), 1);
        // The card can come from the cache before the network is asked, so the request is waited
        // for before checking that the error text stays away.
        QTRY_COMPARE(server().count("GET", "/me/submissions"), 1);
        QVERIFY(shownTexts(pane.page).contains("缓存里的"));
        QVERIFY(!shownTexts(pane.page).contains("服务器开小差了"));
    }

    // The list loads when it opens and when pulled, not on every rebuild; the answer of a
    // load that a newer one replaced is dropped.
    void lateAnswerAfterARefreshIsDropped() {
        // The handler holds its own reference, so the counter lives as long as the route does. It
        // is atomic so that the count also holds if handlers run on another thread.
        auto calls = std::make_shared<std::atomic<int>>(0);
        server().route("GET", "/me/submissions", [calls](const Request&) {
            // The first request gets the old entry after 400 ms and later ones the new entry at
            // once, so the two answers arrive in reverse order.
            if (++*calls == 1)
                return Response::json(items({obj("{'name':'旧的','status':'pending'}")})).withDelay(400);
            return Response::json(items({obj("{'name':'新的','status':'approved'}")}));
        });
        ListPane<MySubsPage> pane;
        // The opening load must reach the server before the pull; otherwise the pull could become
        // call 1 and get the delayed answer.
        QVERIFY(server().waitForRequest("GET", "/me/submissions"));
        apitest::await(pane.list()->scroll()->refresh());
        QTRY_VERIFY(shownTexts(pane.page).contains("新的"));
        // The slow answer lands in the cache, but not on the screen.
        QTRY_VERIFY(apitest::await(Api::I()._row("/me/submissions"))
                        ->value.toObject()
                        .value("items")
                        .toArray()
                        .at(0)
                        .toObject()
                        .value("name") == QJsonValue("旧的"));
        // The old entry is in the cache by now, so its answer has arrived. One more turn of the
        // event loop lets any late redraw happen before the screen is read.
        QCoreApplication::processEvents();
        QVERIFY(shownTexts(pane.page).contains("新的"));
        QVERIFY(!shownTexts(pane.page).contains("旧的"));
        QCOMPARE(server().count("GET", "/me/submissions"), 2);
    }

    // --- comments and the read mark

    void commentCards_data() {
        QTest::addColumn<QJsonObject>("comment");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<bool>("pending");
        // A fractional count is cut, not rounded: 2.7 shows as 2.
        QTest::newRow("fraction") << obj("{'post_title':'甲','unread_count':2.7}")
                                  << QStringList{"2 条新回复"} << false;
        QTest::newRow("none") << obj("{'post_title':'乙','unread_count':0,'approved':true}") << QStringList{}
                              << false;
        // With both keys absent the comment counts as approved and without new replies.
        QTest::newRow("absent") << obj("{'post_title':'丙'}") << QStringList{} << false;
        QTest::newRow("waiting for review")
            << obj("{'post_title':'丁','approved':false}") << QStringList{} << true;
        // The number 0 is not the JSON value false, so this comment does not count as waiting.
        QTest::newRow("approved as 0") << obj("{'post_title':'戊','approved':0}") << QStringList{} << false;
    }
    void commentCards() {
        QFETCH(QJsonObject, comment);
        QFETCH(QStringList, pills);
        QFETCH(bool, pending);
        server().route("GET", "/me/comments",
                       [comment](const Request&) { return Response::json(items({comment})); });
        ListPane<MyCommentsPage> pane;
        QTRY_COMPARE(shownCards(pane.list()), 1);
        QCOMPARE(tagTexts(pane.page, "unreadPill"), pills);
        QCOMPARE(tagTexts(pane.page, "pendingTag"), pending ? QStringList{"审核中"} : QStringList{});
    }

    void repliesAndTheirHighlight() {
        ListPane<MyCommentsPage> pane;
        QTRY_VERIFY(shownCards(pane.list()) > 0);
        QCoreApplication::sendPostedEvents();
        // The demo account has two unread replies and one read one.
        QCOMPARE(pane.page->findChildren<QWidget*>("replyUnread").size(), 2);
        // findChildren matches the whole object name, so "reply" does not also count the two
        // "replyUnread" widgets.
        QCOMPARE(pane.page->findChildren<QWidget*>("reply").size(), 1);
        QCOMPARE(tagTexts(pane.page, "unreadPill"), (QStringList{"1 条新回复", "1 条新回复"}));
        QCOMPARE(tagTexts(pane.page, "pendingTag"), QStringList{"审核中"});
        QVERIFY(shownTexts(pane.page).contains("程序员老王 回复了你"));
        // A tap on a card opens its app.
        tap(pane.list()->cards().at(0));
        QTRY_COMPARE(pane.nav->top()->objectName(), QString("detailPage"));
    }

    void commentsMarkedReadOnce() {
        // The count must have reached 2 before the page opens, or the later wait for 0 could pass
        // without any mark.
        QTRY_COMPARE(Api::I().commentUnread.value(), 2);
        ListPane<MyCommentsPage> pane;
        QTRY_VERIFY(shownCards(pane.list()) > 0);
        // The mark is scheduled once cards are shown, and the request follows on its own.
        QVERIFY(pane.page->markScheduled());
        QVERIFY(server().waitForRequest("POST", "/me/comments/read"));
        QTRY_COMPARE(Api::I().commentUnread.value(), 0);
        // Shown as loaded: the highlights stay until the page opens again.
        QCOMPARE(tagTexts(pane.page, "unreadPill").size(), 2);
        // Building the cards again (a pull) sends no second mark.
        apitest::await(pane.list()->scroll()->refresh());
        QCOMPARE(server().count("GET", "/me/comments"), 2);
        QCoreApplication::processEvents();
        QCOMPARE(server().count("POST", "/me/comments/read"), 1);
        // The next opening shows them read and marks again.
        ListPane<MyCommentsPage> again;
        QTRY_VERIFY(shownCards(again.list()) > 0);
        QCOMPARE(tagTexts(again.page, "unreadPill"), QStringList{});
        // The second opening marks again although no card has a pill, so the mark depends on cards
        // being shown and not on unread replies. The expected 2 includes the first pane's mark.
        QVERIFY(server().waitForRequests("POST", "/me/comments/read", 2));
    }

    void emptyCommentsNeverMark() {
        server().route("GET", "/me/comments", [](const Request&) { return Response::json(items({})); });
        ListPane<MyCommentsPage> pane;
        QTRY_COMPARE(shownCards(pane.list()), 0);
        QVERIFY(shownTexts(pane.page).contains("还没有写过评论"));
        // Without cards the mark is not even scheduled; the request count below confirms that none
        // is sent.
        QVERIFY(!pane.page->markScheduled());
        QCoreApplication::processEvents();
        QCOMPARE(server().count("POST", "/me/comments/read"), 0);
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output has to be included after it
// or the meta-object code would be missing at link time.
QTEST_MAIN(TestMyLists)
#include "test_my_lists.moc"
