/*
 * Checks the comment threading functions on plain JSON lists, then the comment sheet and the topic
 * page as widgets talking to a test server. Threading groups comments by walking up their parents;
 * the sheet loads a list, sends new comments and reports its count through a callback; the page
 * ties that count back to its card. Routes are registered before the widget that needs them is
 * shown, since loading then starts without a further call.
 */
#include "community/comments_logic.h"
#include "community/topic_body.h"
#include "community/topic_card.h"
#include "community/topic_comments.h"
#include "community/topic_page.h"
#include "core/json.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/fields.h"
#include "ui/routes.h"

#include <QJsonArray>
#include <QTest>

#include <atomic>

using bvtest::child;
using bvtest::obj;
using bvtest::tap;

namespace {

// A parent of 0 marks a top-level comment. The user id equals the comment id, so comments with
// different ids also come from different users.
QJsonObject comment(qint64 id, qint64 parent, const QString& author, const QString& content = "好") {
    return QJsonObject{
        {"id", id}, {"parent", parent}, {"author", author}, {"content", content}, {"user_id", id}};
}

QList<qint64> ids(const QList<QJsonObject>& list) {
    QList<qint64> out;
    for (const QJsonObject& c : list) out << comments::idOf(c);
    return out;
}

}  // namespace

class TestTopicComments : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

private Q_SLOTS:

    void initTestCase() { bvtest::initTestEnvironment(); }

    void threading() {
        // A, B replies A, C replies B, D; E's parent is unknown; F has no parent key.
        QJsonObject f{{"id", 6}, {"author", "F"}};
        // Comment 5 points at a parent that is not in the list and F has no parent at all. Both
        // must become threads of their own, so that no comment vanishes.
        const QList<QJsonObject> list = {comment(1, 0, "A"), comment(2, 1, "B"),  comment(3, 2, "C"),
                                         comment(4, 0, "D"), comment(5, 99, "E"), f};
        const QList<comments::Thread> t = comments::threads(list);
        QCOMPARE(t.size(), 4);
        QCOMPARE(comments::idOf(t.at(0).top), 1);
        QCOMPARE(t.at(0).floor, 1);
        // Replies are flat: C answers B, yet both sit directly under A's thread in list order.
        QCOMPARE(ids(t.at(0).replies), QList<qint64>({2, 3}));
        QCOMPARE(comments::idOf(t.at(1).top), 4);
        QCOMPARE(t.at(1).floor, 2);
        QCOMPARE(comments::idOf(t.at(2).top), 5);
        QCOMPARE(comments::idOf(t.at(3).top), 6);
        const auto index = comments::indexOf(list);
        // A reply to the thread's top names nobody, since its place already shows whom it answers.
        // C answers another reply, so it carries B's name.
        QCOMPARE(comments::repliedTo(list.at(1), index, 1), QString());
        QCOMPARE(comments::repliedTo(list.at(2), index, 1), QString("B"));
    }

    void deepChainsAndCycles() {
        QList<QJsonObject> chain{comment(1, 0, "top")};
        for (int i = 2; i <= 23; ++i) chain.append(comment(i, i - 1, "r"));
        const auto index = comments::indexOf(chain);
        // The chain runs from id 1 to 23, each answering the one before. Index 20 is id 21,
        // exactly 20 steps below id 1; index 22 is id 23, whose walk ends at id 3.
        QCOMPARE(comments::rootOf(chain.at(20), index), 1);  // 20 steps up
        QCOMPARE(comments::rootOf(chain.at(22), index), 3);  // stops 20 steps up
        const QList<comments::Thread> t = comments::threads(chain);
        QCOMPARE(t.size(), 1);
        // Ids 2 to 21 reach the top within 20 steps. Ids 22 and 23 stop at 2 and 3, which are
        // replies and head no thread, so those two are not listed.
        QCOMPARE(t.at(0).replies.size(), 20);
        // A cycle ends too.
        const QList<QJsonObject> cycle = {comment(1, 2, "a"), comment(2, 1, "b")};
        // Twenty steps around a loop of two end where they began, at id 1.
        QCOMPARE(comments::rootOf(cycle.at(0), comments::indexOf(cycle)), 1);
        // Merging drops the second copy of id 1 and appends the new id 9, keeping the order.
        QCOMPARE(ids(comments::merged({comment(1, 0, "a")}, {comment(1, 0, "a"), comment(9, 0, "n")})),
                 QList<qint64>({1, 9}));
    }

    void loadSendAndCount() {
        backend().route("GET", "/topics/3/comments", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{
                {"items", QJsonArray{comment(1, 0, "A"), comment(2, 1, "B"), comment(4, 0, "D")}}});
        });
        std::atomic<int> posts{0};
        backend().route("POST", "/topics/3/comments", [&posts](const dev::Request& r) {
            ++posts;
            const QJsonObject b = r.json().toObject();
            return dev::Response::json(QJsonObject{{"id", 50},
                                                   {"parent", b.value("parent")},
                                                   {"author", "我"},
                                                   {"content", b.value("content")}})
                .withDelay(150);
        });
        bvtest::ToastPane pane;
        QList<int> counts;
        // The sheet is made outside the builder so that the test keeps its pointer, and so that
        // count() can be read before loading begins.
        auto* sheet = new CommentSheet(obj("{'id': 3, 'comments': 7, 'author': {'id': 2}}"),
                                       [&](int n) { counts << n; });
        QCOMPARE(sheet->count(), 7);
        showSheet(pane.root, [sheet](QWidget*) { return sheet; },
                  {.managesScroll = true, .bottomSheet = true});
        QTRY_VERIFY(sheet->loaded());
        // Once loaded, the count is that of the comments received, not the topic's 7. Comment 2
        // sits under 1, so three comments make two threads.
        QCOMPARE(sheet->count(), 3);
        QCOMPARE(sheet->findChildren<QWidget*>("commentThread").size(), 2);
        // Reply to B: the request carries B's id; sent twice quickly, it goes once.
        tap(sheet->findChildren<QWidget*>("commentReplyLine").first());
        QCOMPARE(comments::idOf(*sheet->replyTarget()), 2);
        sheet->input()->setText("  说得对  ");
        // The reply is delayed by 150 ms, so the second call comes while the first is still in
        // flight and must be dropped.
        sheet->send();
        sheet->send();
        QTRY_COMPARE(counts, QList<int>({4}));
        QCOMPARE(posts.load(), 1);
        QCOMPARE(backend().last("POST", "/topics/3/comments")->json().toObject(),
                 obj("{'content': '说得对', 'parent': 2}"));
        // A successful send clears both the target and the input, so the next comment does not go
        // to B by mistake.
        QVERIFY(!sheet->replyTarget());
        QVERIFY(sheet->input()->text().isEmpty());
        QTRY_COMPARE(pane.toasts.value(pane.toasts.size() - 1), QString("回复成功"));
        // Blank input sends nothing.
        sheet->input()->setText("   ");
        // Waiting for send() to finish makes the unchanged number of posts below meaningful.
        QCoro::waitFor(sheet->send());
        QCOMPARE(posts.load(), 1);
    }

    // After a failed load the heading keeps the topic's own count, and what is sent adds to it.
    void aFailedLoad() {
        backend().route("GET", "/topics/3/comments",
                        [](const dev::Request&) { return dev::Response::error(500, "评论加载失败"); });
        backend().route("POST", "/topics/3/comments", [](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"id", 50}, {"parent", 0}, {"author", "我"}, {"content", "第一"}});
        });
        bvtest::ToastPane pane;
        QList<int> counts;
        auto* sheet = new CommentSheet(obj("{'id': 3, 'comments': 7}"), [&](int n) { counts << n; });
        showSheet(pane.root, [sheet](QWidget*) { return sheet; },
                  {.managesScroll = true, .bottomSheet = true});
        QTRY_COMPARE(sheet->error().value_or(""), QString("评论加载失败"));
        QCOMPARE(sheet->count(), 7);
        sheet->input()->setText("第一");
        QCoro::waitFor(sheet->send());
        // The 7 from the topic plus the one just sent. The list itself holds only the sent
        // comment, hence one thread.
        QCOMPARE(counts, QList<int>({8}));
        QCOMPARE(sheet->findChildren<QWidget*>("commentThread").size(), 1);
    }

    void theTopicPage() {
        backend().route("GET", "/topics/8", [](const dev::Request&) {
            return dev::Response::error(404, "帖子不存在或已被删除");
        });
        backend().route("GET", "/topics/9", [](const dev::Request&) {
            return dev::Response::json(
                obj("{'id': 9, 'title': '单独一页', 'content': '正文', 'comments': 2}"));
        });
        bvtest::Pane pane;
        auto* missing = new TopicPage(8);
        pane.nav->push(missing, noTransition());
        QTRY_COMPARE(missing->error().value_or(""), QString("帖子不存在或已被删除"));
        QVERIFY(!child<QWidget>(missing, "topicPageReplies"));
        auto* page = new TopicPage(9);
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->card());
        QVERIFY(child<QWidget>(page, "topicPageReplies"));
        // On its own page the body is either unfolded or short enough not to fold, so the reader
        // has no second tap to make.
        QVERIFY(page->card()->body()->isExpanded() ||
                !page->card()->body()->isFoldable(page->card()->body()->width()));
        // A comment sent from its sheet raises the card's count without loading the topic again.
        backend().route("GET", "/topics/9/comments", [](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"items", QJsonArray{comment(1, 0, "A"), comment(2, 0, "B")}}});
        });
        backend().route("POST", "/topics/9/comments", [](const dev::Request&) {
            return dev::Response::json(
                QJsonObject{{"id", 51}, {"parent", 0}, {"author", "我"}, {"content", "顶"}});
        });
        page->openComments();
        CommentSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = pane.nav->findChild<CommentSheet*>()));
        QTRY_VERIFY(sheet->loaded());
        sheet->input()->setText("顶");
        QCoro::waitFor(sheet->send());
        // Both numbers must agree after sending, and the single GET below shows that the card took
        // its count from the sheet's callback and not from a fresh load.
        QCOMPARE(json::integer(page->card()->topic(), "comments"), sheet->count());
        QCOMPARE(backend().count("GET", "/topics/9"), 1);
        // Other features reach the page through the routes.
        std::unique_ptr<QWidget> routed(routes::topicPage(9));
        QVERIFY(qobject_cast<TopicPage*>(routed.get()));
    }
};

QTEST_MAIN(TestTopicComments)
#include "test_topic_comments.moc"
