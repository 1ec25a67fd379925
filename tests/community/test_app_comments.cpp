/*
 * Runs an app's comment block against a test backend and checks what it shows, what it sends and
 * which toasts appear. Tests that need handmade answers set up backend, gateway, pane and block
 * themselves on small app ids, while those on demo data take all of it from one fixture. Either
 * way the backend comes first, then the gateway, then the block, which is already loading once it
 * is made. Answers arrive through the event loop, so a test waits for loading to end before it
 * taps or types, and the backend's request log shows what was really sent.
 */
#include "community/app_comments.h"

#include "account/auth.h"
#include "core/time_scale.h"
#include "demo/demo.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/folded_text.h"
#include "ui/sheet.h"
#include "ui/toast.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

namespace {

using bvtest::tap;
using bvtest::Toasts;

// A new gateway on the backend of the test (made after the backend, so it talks to it).
void startApi() {
    apitest::freshApi();
    QVERIFY(apitest::initApi());
}

constexpr qint64 kApp = 1102;  // seeded with comments and replies

// Goes by object name: "comment" gives the top-level entries, "commentReply" the replies of every
// depth. Each widget found must hold a commentAuthor label, as its text is read without a null
// check.
QStringList authors(AppComments* block, const char* kind = "comment") {
    // A list built again shows its parts with the next posted events.
    QCoreApplication::sendPostedEvents();
    QStringList out;
    // isVisibleTo() asks whether the widget would show if the block did, so the result doesn't
    // hang on the window itself being on screen.
    for (QWidget* c : block->findChildren<QWidget*>(QString::fromLatin1(kind)))
        if (c->isVisibleTo(block)) out << c->findChild<ElidedLabel*>(QStringLiteral("commentAuthor"))->text();
    return out;
}

// Gives the link of the first visible comment, or null when no comment is shown.
QWidget* firstReplyLink(AppComments* block) {
    QCoreApplication::sendPostedEvents();
    for (QWidget* c : block->findChildren<QWidget*>(QStringLiteral("comment")))
        if (c->isVisibleTo(block)) return c->findChild<QWidget*>(QStringLiteral("commentReplyLink"));
    return nullptr;
}

// Replaces the whole text in one go, with no key events; a test about keys has to type into the
// inner editor instead.
void type(Field* field, const QString& text) {
    field->setText(text);
}

// The pane's root is the block's parent and so deletes it; callers only borrow the pointer. No
// layout places the block here, so its size is set by hand, and a child made after its parent was
// shown stays hidden until show().
AppComments* shownBlock(qint64 appId, bvtest::Pane& pane) {
    auto* block = new AppComments(appId, pane.root);
    block->resize(600, 1000);
    block->show();
    return block;
}

// The block of an app with seeded comments on the demo backend; signed in unless told not.
struct Seeded {
    // Tests unpack this struct with structured bindings, which go by declaration order and need a
    // name for every member: adding or moving a member means changing each of those lines. The
    // order also has the backend built first and destroyed last, after the pane and the block in
    // it.
    bvtest::TestBackend backend{bvtest::TestBackend::WithDemo};
    bvtest::Pane pane;
    Toasts toasts;
    AppComments* block = nullptr;
    explicit Seeded(bool signedIn = true) {
        startApi();
        // Signing in comes before the block is made, so the block's first load already runs under
        // that account.
        if (signedIn) apitest::signInDemo(backend);
        block = shownBlock(kApp, pane);
    }
};

}  // namespace

// The tests share only the environment and time scale set up once at the start; each one that
// needs a backend, gateway or pane makes its own, so they don't depend on each other's comments.
class TestAppComments : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void showsTheTreeAsItComes();
    void avatarLetters_data();
    void avatarLetters();
    void emptyAndFailedLoads();
    void longBodiesFold();
    void tooShortIsRefused();
    void sendPostsAndReloads();
    void enterSendsShiftEnterBreaks();
    void replyFlow();
    void failedReloadStillToasts();
    void sendFailureKeepsTheText();
    void guestWhoDeclinesSendsNothing();
};

void TestAppComments::showsTheTreeAsItComes() {
    bvtest::TestBackend backend;
    startApi();
    // The flag comes in four shapes: false, true, absent, and the string "true". Only id 2 carries
    // a real true, which is where the single badge counted below comes from.
    backend->route("GET", "/apps/7/comments", [](const dev::Request&) {
        return dev::Response::json(QJsonDocument::fromJson(R"({"items":[
            {"id":1,"author":"甲","avatar":"","is_admin":false,"content":"第一条","date":"2024-01-01 08:00:00",
             "replies":[{"id":2,"author":"乙","is_admin":true,"content":"回一","date":"2024-01-01 09:00:00",
                         "replies":[{"id":3,"author":"","content":"回二","date":"2024-01-01 10:00:00",
                                     "replies":[{"id":5,"author":"丁","content":"回三","date":"2024-01-01 11:00:00"}]}]}]},
            {"id":4,"author":"丙","is_admin":"true","content":"第二条","date":"2024-01-02 08:00:00"}],
            "pages":1})")
                                       .object());
    });
    bvtest::Pane pane;
    AppComments* block = shownBlock(7, pane);
    // Checked before anything waits, while the answer can't have been handled yet: the block
    // starts its load by itself.
    QVERIFY(block->loading());
    QTRY_VERIFY(!block->loading());
    QTRY_COMPARE(authors(block), QStringList({"甲", "丙"}));
    // Thread order, parent before child: ids 2, 3 and 5. The empty author of id 3 still makes a
    // reply, and the indexes used below rest on this order.
    QTRY_COMPARE(authors(block, "commentReply"), QStringList({"乙", "", "丁"}));
    // The official badge only for a flag that is exactly true.
    QCOMPARE(block->findChildren<QWidget*>(QStringLiteral("commentOfficial")).size(), 1);
    // A reply steps right under its comment, a reply of a reply once more under that reply's
    // text, and deeper ones stay on that step, in thread order.
    const auto replies = block->findChildren<QWidget*>(QStringLiteral("commentReply"));
    const auto top = block->findChildren<QWidget*>(QStringLiteral("comment")).first();
    // Positions mean something only once the parts are laid out, so the deepest reply has to be
    // visible before any is measured.
    QTRY_VERIFY(replies[2]->isVisible());
    // The step is measured from the author's name, not from the comment's left edge. With the name
    // at x = 60, the first reply would have to start at 108.
    const int x0 = top->findChild<ElidedLabel*>(QStringLiteral("commentAuthor"))->mapTo(block, QPoint()).x();
    const int x1 = replies[0]->mapTo(block, QPoint()).x();
    const int x2 = replies[1]->mapTo(block, QPoint()).x();
    QCOMPARE(x1 - x0, 48);
    QCOMPARE(
        x2, replies[0]->findChild<ElidedLabel*>(QStringLiteral("commentAuthor"))->mapTo(block, QPoint()).x());
    QCOMPARE(replies[2]->mapTo(block, QPoint()).x(), x2);
    QVERIFY(replies[2]->mapTo(block, QPoint()).y() > replies[1]->mapTo(block, QPoint()).y());
    // Read without the cache.
    QVERIFY(!apitest::await(Api::I()._row(QStringLiteral("/apps/7/comments"))));
}

void TestAppComments::avatarLetters_data() {
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("letter");
    QTest::newRow("chinese") << "小蓝鲸"
                             << "小";
    QTest::newRow("latin") << "momo"
                           << "m";
    QTest::newRow("empty") << ""
                           << "?";
    // Spaces alone count as no name, so the result is the same as for an empty author.
    QTest::newRow("blank") << "   "
                           << "?";
    // This emoji is one visible character but three code points (woman, joiner, laptop) in five
    // UTF-16 units. Taking the first QChar, or even the first code point, would break it.
    QTest::newRow("emoji") << "👩‍💻dev"
                           << "👩‍💻";
}

void TestAppComments::avatarLetters() {
    QFETCH(QString, author);
    QFETCH(QString, letter);
    QCOMPARE(AppComments::avatarLetter(author), letter);
}

// An answer with no "items" at all and a 500 must look alike to the reader: loading ends and the
// invitation to write the first comment shows.
void TestAppComments::emptyAndFailedLoads() {
    bvtest::TestBackend backend;
    startApi();
    backend->route("GET", "/apps/8/comments", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"pages", 1}});
    });
    backend->route("GET", "/apps/9/comments",
                   [](const dev::Request&) { return dev::Response::error(500, QStringLiteral("坏了")); });
    bvtest::Pane pane;
    Toasts toasts;
    for (qint64 id : {8, 9}) {
        AppComments* block = shownBlock(id, pane);
        QTRY_VERIFY(!block->loading());
        auto* empty = block->findChild<ElidedLabel*>(QStringLiteral("commentsEmpty"));
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("还没人评论，来当第一个吧"));
    }
    // Covers both blocks, as the toasts are gathered over the whole loop: a failed load stays
    // silent.
    QVERIFY(toasts.texts.isEmpty());
}

// A comment body shows whole up to the fold; a longer one shows its start with "展开", and
// opened, a long page at most with a note for the rest. No body lays out more than that,
// whatever its length.
void TestAppComments::longBodiesFold() {
    bvtest::TestBackend backend;
    startApi();
    const qsizetype fold = FoldedText::kFoldUnits;
    const QString ordinary = QStringLiteral("界面清爽，播放 4K 也不卡。\n\n就是字幕设置藏得有点深。");
    // One unit over the limit, the shortest body that folds. For a fold of 100 it would be 99 + 2
    // = 101 units, of which the first 100 and an ellipsis show.
    const QString justOver = QString(fold - 1, QChar(u'好')) + QStringLiteral("用！");
    QString huge;
    while (huge.size() < 512 * 1024) huge += QStringLiteral("very long words without end ");
    // The same bulk without a single space, so the layout finds no word boundary to break at; the
    // body before it has one every few letters.
    const QString word(512 * 1024, QChar(u'w'));
    const QList<QString> bodies = {ordinary, justOver, huge, word};
    QJsonArray items;
    for (int i = 0; i < bodies.size(); ++i)
        items.append(
            QJsonObject{{"id", i + 1}, {"author", "读者"}, {"content", bodies[i]}, {"date", "2024-05-01"}});
    backend->route("GET", "/apps/7/comments", [items](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"items", items}});
    });
    bvtest::Pane pane;
    AppComments* block = shownBlock(7, pane);
    QTRY_VERIFY(!block->loading());
    QCoreApplication::sendPostedEvents();
    QList<FoldedText*> shown;
    for (auto* body : block->findChildren<FoldedText*>(QStringLiteral("commentContent")))
        if (body->isVisibleTo(block)) shown << body;
    // From here shown[i] is taken to be the body of bodies[i], which needs every body present and
    // in the order of the answer.
    QCOMPARE(shown.size(), bodies.size());
    const auto more = [](FoldedText* body) {
        return body->findChild<QWidget*>(QStringLiteral("foldedMore"));
    };
    const auto note = [](FoldedText* body) {
        return body->findChild<QWidget*>(QStringLiteral("foldedNote"));
    };
    // Painting into a pixmap makes the labels lay out their text, so the lengths read below come
    // from a real layout.
    block->grab();

    QCOMPARE(shown[0]->label()->text(), ordinary);
    QVERIFY(!shown[0]->isFolded() && !more(shown[0])->isVisibleTo(block));
    for (int i = 1; i < bodies.size(); ++i) {
        FoldedText* body = shown[i];
        QVERIFY(body->isFolded());
        QVERIFY(more(body)->isVisibleTo(block));
        QCOMPARE(body->label()->text(), bodies[i].left(fold) + QChar(0x2026));
        // The extra unit is the ellipsis added after the cut.
        QVERIFY(body->label()->longestLaidOut() <= fold + 1);
    }
    // Opening shows the rest of a body that fits, and the next page of a huge one.
    tap(more(shown[1]));
    QCOMPARE(shown[1]->label()->text(), justOver);
    QVERIFY(!more(shown[1])->isVisibleTo(block) && !note(shown[1])->isVisibleTo(block));
    for (int i = 2; i < bodies.size(); ++i) {
        FoldedText* body = shown[i];
        tap(more(body));
        QCOMPARE(body->label()->text(), bodies[i].left(FoldedText::kOpenUnits) + QChar(0x2026));
        QVERIFY(!more(body)->isVisibleTo(block));
        QVERIFY(note(body)->isVisibleTo(block));
    }
    // A narrower block has to wrap all texts again; the limit must hold for that layout too, not
    // only for the first.
    block->resize(420, 1000);
    block->grab();
    for (FoldedText* body : shown) QVERIFY(body->label()->longestLaidOut() <= FoldedText::kOpenUnits + 1);
}

void TestAppComments::tooShortIsRefused() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());

    // Five units long but a single character once trimmed, so the minimum of two is counted on the
    // trimmed text. The field itself keeps what was typed, spaces included.
    type(block->input(), QStringLiteral("  好 \n"));
    tap(block->findChild<QWidget*>(QStringLiteral("commentSend")));
    QTRY_COMPARE(toasts.texts, QStringList{"至少写 2 个字"});
    QCOMPARE(block->input()->text(), QStringLiteral("  好 \n"));

    tap(firstReplyLink(block));
    QWidget* sheet = nullptr;
    // The assignment is the condition: the lookup runs again on each retry, and the sheet is kept
    // once found.
    QTRY_VERIFY((sheet = pane.nav->findChild<QWidget*>(QStringLiteral("replySheet"))));
    sheet->findChild<Field*>(QStringLiteral("replyInput"))->setText(QStringLiteral(" 嗯 "));
    tap(sheet->findChild<QWidget*>(QStringLiteral("replySend")));
    // The second refusal has the same words as the first, so the wait goes by the count; waiting
    // for the last text would succeed at once on the old toast.
    QTRY_COMPARE(toasts.texts.size(), 2);
    QCOMPARE(toasts.texts.last(), QStringLiteral("至少写 2 个字"));
    // The sheet stays for another try.
    QVERIFY(pane.nav->findChild<QWidget*>(QStringLiteral("replySheet")));
    // Replies are posted to the same path as comments, so this one count covers both attempts.
    QCOMPARE(backend->count("POST", "^/apps/.*/comments$"), 0);
}

void TestAppComments::sendPostsAndReloads() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());
    const int before = int(block->comments().size());

    type(block->input(), QStringLiteral("  界面很清爽，好用！ "));
    tap(block->findChild<QWidget*>(QStringLiteral("commentSend")));
    // The flag is up as soon as the tap returns, before any answer.
    QVERIFY(block->sending());
    QTRY_COMPARE(toasts.texts, QStringList{"已发布"});
    // From here on nothing waits: the toast must not come before the input is emptied, the list is
    // loaded again and the sending flag is down.
    QVERIFY(!block->sending());
    const auto post = backend->last("POST", QStringLiteral("^/apps/%1/comments$").arg(kApp));
    QVERIFY(post);
    // The whole object is compared, so an additional field would fail too. The text goes out
    // trimmed, and parent 0 marks a comment that answers no other.
    QCOMPARE(post->json().toObject(), QJsonObject({{"content", "界面很清爽，好用！"}, {"parent", 0}}));
    QCOMPARE(block->input()->text(), QString());
    QCOMPARE(block->comments().size(), before + 1);
    QCOMPARE(block->comments().first().toObject().value("content").toString(),
             QStringLiteral("界面很清爽，好用！"));
    // The list came again, without the cache.
    QCOMPARE(backend->count("GET", QStringLiteral("^/apps/%1/comments$").arg(kApp)), 2);
}

// Enter sends, as the send button does; Shift+Enter starts a new line, and the first
// line stays in sight.
void TestAppComments::enterSendsShiftEnterBreaks() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());
    QPlainTextEdit* edit = block->input()->textEdit();
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("first"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("second"));
    QCOMPARE(block->input()->text(), QStringLiteral("first\nsecond"));
    QCoreApplication::sendPostedEvents();
    // A maximum of 0 means there is nothing to scroll: the field has grown to hold both lines.
    QTRY_COMPARE(edit->verticalScrollBar()->maximum(), 0);
    QCOMPARE(edit->verticalScrollBar()->value(), 0);
    QCOMPARE(backend->count("POST", "^/apps/.*/comments$"), 0);

    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(toasts.texts, QStringList{"已发布"});
    const auto post = backend->last("POST", QStringLiteral("^/apps/%1/comments$").arg(kApp));
    QVERIFY(post);
    QCOMPARE(post->json().toObject().value("content").toString(), QStringLiteral("first\nsecond"));
    QCOMPARE(block->input()->text(), QString());
}

void TestAppComments::replyFlow() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());
    const QJsonObject first = block->comments().first().toObject();
    // A draft left in the main input, so that finding it empty at the end proves something.
    type(block->input(), QStringLiteral("还没写完的草稿"));

    tap(firstReplyLink(block));
    QWidget* sheet = nullptr;
    QTRY_VERIFY((sheet = pane.nav->findChild<QWidget*>(QStringLiteral("replySheet"))));
    QCOMPARE(sheet->findChild<ElidedLabel*>(QStringLiteral("replyTitle"))->text(),
             QStringLiteral("回复 ") + first.value("author").toString());
    QCOMPARE(sheet->findChild<ElidedLabel*>(QStringLiteral("replyQuote"))->text(),
             first.value("content").toString());
    auto* input = sheet->findChild<Field*>(QStringLiteral("replyInput"));
    QTRY_VERIFY(input->editor()->hasFocus());
    input->setText(QStringLiteral(" 我也这么觉得 "));
    tap(sheet->findChild<QWidget*>(QStringLiteral("replySend")));

    QTRY_COMPARE(toasts.texts, QStringList{"已发布"});
    // Depth 1 is the pane without the sheet: a sent reply closes it.
    QTRY_COMPARE(pane.nav->depth(), 1);
    const auto post = backend->last("POST", QStringLiteral("^/apps/%1/comments$").arg(kApp));
    QVERIFY(post);
    // The parent is the id of the comment whose link was tapped. It is read as a double because
    // that is how JSON numbers compare here.
    QCOMPARE(post->json().toObject(),
             QJsonObject({{"content", "我也这么觉得"}, {"parent", first.value("id").toDouble()}}));
    // The main input is emptied after a reply too.
    QCOMPARE(block->input()->text(), QString());
    // A new reply lands at the end of its comment's replies, whereas a new top-level comment comes
    // first in the list.
    const QJsonArray replies = block->comments().first().toObject().value("replies").toArray();
    QCOMPARE(replies.last().toObject().value("content").toString(), QStringLiteral("我也这么觉得"));
    QCOMPARE(replies.last().toObject().value("author").toString(), Api::I().user()->value("name").toString());
}

void TestAppComments::failedReloadStillToasts() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());
    const QJsonArray before = block->comments();
    // Set only after the first load has ended, so that the error meets the reload that follows the
    // post.
    backend->script("GET", QStringLiteral("^/apps/%1/comments$").arg(kApp),
                    dev::Response::error(500, "坏了"));
    type(block->input(), QStringLiteral("第二次加载会失败"));
    tap(block->findChild<QWidget*>(QStringLiteral("commentSend")));
    QTRY_COMPARE(toasts.texts, QStringList{"已发布"});
    // The comment was accepted but couldn't be fetched, so the old list stays as it was rather
    // than being emptied.
    QCOMPARE(block->comments(), before);
    QCOMPARE(block->input()->text(), QString());
    QVERIFY(!block->sending());
}

void TestAppComments::sendFailureKeepsTheText() {
    Seeded f;
    auto& [backend, pane, toasts, block] = f;
    backend->script("POST", QStringLiteral("^/apps/%1/comments$").arg(kApp),
                    dev::Response::error(429, QStringLiteral("评论太频繁了，歇一会儿")));
    QTRY_VERIFY(!block->loading());
    type(block->input(), QStringLiteral("发不出去的评论"));
    tap(block->findChild<QWidget*>(QStringLiteral("commentSend")));
    // The toast carries the server's own message, and the text stays in the field for another try.
    QTRY_COMPARE(toasts.texts, QStringList{"评论太频繁了，歇一会儿"});
    QCOMPARE(block->input()->text(), QStringLiteral("发不出去的评论"));
    QVERIFY(!block->sending());
}

void TestAppComments::guestWhoDeclinesSendsNothing() {
    Seeded f(false);
    auto& [backend, pane, toasts, block] = f;
    QTRY_VERIFY(!block->loading());
    type(block->input(), QStringLiteral("游客的评论"));
    tap(block->findChild<QWidget*>(QStringLiteral("commentSend")));
    LoginSheet* login = nullptr;
    QTRY_VERIFY((login = pane.nav->findChild<LoginSheet*>()));
    QCOMPARE(login->title(), QStringLiteral("登录后才能发表评论哦"));
    pane.nav->maybePop();
    QTRY_COMPARE(pane.nav->depth(), 1);
    // Closing the login sheet has to end the pending send as well, or the block would stay in its
    // sending state.
    QTRY_VERIFY(!block->sending());
    QCOMPARE(backend->count("POST", "^/apps/.*/comments$"), 0);
    QCOMPARE(block->input()->text(), QStringLiteral("游客的评论"));

    tap(firstReplyLink(block));
    // Goes through all login sheets by title instead of taking the first, so one left over from
    // the declined comment can't pass for the reply's.
    const auto replyLogin = [&pane] {
        for (LoginSheet* l : pane.nav->findChildren<LoginSheet*>())
            if (l->title() == QStringLiteral("登录后才能回复评论哦")) return true;
        return false;
    };
    QTRY_VERIFY(replyLogin());
    pane.nav->maybePop();
    QTRY_COMPARE(pane.nav->depth(), 1);
    // Login is asked for before the reply sheet opens, so a guest who declines never gets to see
    // it.
    QVERIFY(!pane.nav->findChild<QWidget*>(QStringLiteral("replySheet")));
}

QTEST_MAIN(TestAppComments)
#include "test_app_comments.moc"
