/*
 * Drives TopicBody, TopicCard and PhotoStrip as real widgets against a test server and checks what
 * they show, which requests they send and which callbacks they fire. Body tests put a bare
 * TopicBody in a host widget. Most card tests build a topic from JSON, place it with show(), tap
 * named child widgets, then read the pane's sheets and toasts, the card's topic or the server's
 * request log. A test that needs a reply registers its route before the tap or call that sends the
 * request. Layout, sheets and replies arrive through the event loop, so they are polled with QTRY
 * macros or awaited through QCoro.
 */
#include "community/topic_attachments.h"
#include "community/topic_body.h"
#include "community/topic_card.h"
#include "core/api.h"
#include "core/json.h"
#include "shell/feature_routes.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/fields.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <atomic>

using bvtest::child;
using bvtest::obj;
using bvtest::tap;

namespace {

QString plainOf(const TopicBody* body) {
    return body->textView()->plainText();
}

// The rows of the actions sheet on top of the pane.
QStringList actionLabels(bvtest::ToastPane& pane) {
    QStringList out;
    // An empty list while no sheet is open lets QTRY_COMPARE call this again and again until the
    // sheet has appeared.
    if (!pane.sheet()) return out;
    for (auto* row : pane.sheet()->findChildren<Brutal*>(QStringLiteral("topicAction")))
        out << row->findChild<ElidedLabel*>()->text();
    return out;
}

// Matches on the visible label, so the topic's fields must fit it: a pinned topic offers "取消置顶".
// The sheet must already be open, because pane.sheet() is used here without a check; callers wait
// for it first.
void pickAction(bvtest::ToastPane& pane, const QString& label) {
    for (auto* row : pane.sheet()->findChildren<Brutal*>(QStringLiteral("topicAction")))
        if (row->findChild<ElidedLabel*>()->text() == label) return tap(row);
    // The return above leaves at the first match, so this point means that no row had the label.
    // QFAIL marks the test as failed but returns from this helper alone; the calling test runs on.
    QFAIL(qPrintable("no action " + label));
}

}  // namespace

// The tests count requests from zero. untrackedTopicsAreNeverReported expects 0 posts to the path
// that the test before it has hit once, so each test relies on starting with an empty request log.
class TestTopicCard : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // A card alone on a scrolling page of the pane.
    static TopicCard* show(bvtest::Pane& pane, TopicCardArgs args) {
        // The page's layout takes the card in, so the returned pointer is for looking only and
        // must not be deleted by the test. The stretch below the card absorbs spare height, which
        // keeps the card from being pulled to the full page.
        auto* page = new PageScroll;
        auto* card = new TopicCard(std::move(args));
        page->column()->addWidget(card);
        page->column()->addStretch(1);
        pane.nav->push(page, noTransition());
        return card;
    }

private Q_SLOTS:

    void initTestCase() { installFeatureRoutes(); }

    // Tests set a clock that captures a local variable by reference. It has to be dropped after
    // each test, or a card in a later test would read a variable that no longer exists.
    void cleanup() { TopicCard::setClockForTests({}); }

    // ---------------------------------------------------------------- the body

    void foldAtFiveLines() {
        QWidget host;
        host.resize(400, 600);
        auto* lay = new QVBoxLayout(&host);
        auto* five = new TopicBody({.text = "一\n二\n三\n四\n五"});
        auto* six = new TopicBody({.text = "一\n二\n三\n四\n五\n六"});
        lay->addWidget(five);
        lay->addWidget(six);
        host.show();
        // Where the text is cut depends on the width, so nothing about folding is checked until
        // the layout has given the body a real one.
        QTRY_VERIFY(five->width() > 100);
        QVERIFY(!five->isFoldable(five->width()));
        QCOMPARE(plainOf(five), QString("一\n二\n三\n四\n五"));
        // isVisibleTo asks whether the button would show if its parent did, so the answer does not
        // depend on the host being on screen.
        QVERIFY(!five->collapseButton()->isVisibleTo(five));
        QVERIFY(six->isFoldable(six->width()));
        // Six lines are one over the limit. The tail takes the place of the rest, so the sixth
        // line must be gone from the text altogether, not just hidden below the edge.
        QVERIFY(plainOf(six).endsWith(QStringLiteral("…\u00A0详情")));
        QVERIFY(!plainOf(six).contains(QStringLiteral("六")));
        // Unfolded, it shows all with "收起" after it; "收起" folds it again.
        QCoro::waitFor(six->unfold());
        QCOMPARE(plainOf(six), QString("一\n二\n三\n四\n五\n六"));
        QVERIFY(six->collapseButton()->isVisibleTo(six));
        tap(six->collapseButton());
        QVERIFY(plainOf(six).endsWith(QStringLiteral("详情")));
    }

    void aCutBodyFetchesBeforeItUnfolds() {
        QWidget host;
        host.resize(400, 300);
        auto* lay = new QVBoxLayout(&host);
        int loads = 0;
        int views = 0;
        bool answer = false;
        // The text is a single short line that would fit unfolded. It is folded because `more`
        // says that the server holds a longer version, so unfolding has to go through onLoad
        // first.
        auto* body = new TopicBody({.text = "短短一句。",
                                    .more = true,
                                    .onView = [&] { ++views; },
                                    .onLoad = [&]() -> QCoro::Task<bool> {
                                        ++loads;
                                        co_return answer;
                                    }});
        lay->addWidget(body);
        host.show();
        QTRY_VERIFY(body->width() > 100);
        QCOMPARE(plainOf(body), QStringLiteral("短短一句。…\u00A0详情"));
        // A failed fetch leaves it folded; the next tap tries again.
        QCoro::waitFor(body->unfold());
        QVERIFY(!body->isExpanded());
        // onLoad reads `answer` by reference, so the same body now gets a successful fetch. Two
        // loads in total show that the failed one was neither remembered as done nor repeated by
        // itself.
        answer = true;
        QCoro::waitFor(body->unfold());
        QCOMPARE(loads, 2);
        QVERIFY(body->isExpanded());
        // Calling unfold() directly does not report a view; onView stays untouched through both
        // attempts.
        QCOMPARE(views, 0);
    }

    void theCutNeverSplitsACharacter() {
        QWidget host;
        host.resize(300, 300);
        auto* lay = new QVBoxLayout(&host);
        // The emoji is one visible character made of three people and two joiners: 2+1+2+1+2 = 8
        // UTF-16 units. With 400 of them and no spaces, the cut has to fall somewhere inside the
        // run.
        auto* body = new TopicBody({.text = QString(QStringLiteral("👨‍👩‍👧")).repeated(400)});
        lay->addWidget(body);
        host.show();
        QTRY_VERIFY(body->width() > 100);
        QString shown = plainOf(body);
        QVERIFY(shown.endsWith(QStringLiteral("…\u00A0详情")));
        shown.chop(QStringLiteral("…\u00A0详情").size());
        QVERIFY(!shown.isEmpty());
        // With the tail removed, the length must be a multiple of 8. A cut after, say, 20 units
        // would leave a remainder of 4, meaning half a family.
        QCOMPARE(shown.size() % QStringLiteral("👨‍👩‍👧").size(), 0);
    }

    // What the body draws follows its cut whenever the width changes it, shown or not yet painted.
    void theDrawnTextFollowsTheCut() {
        QWidget host;
        host.resize(520, 600);
        auto* lay = new QVBoxLayout(&host);
        QString text;
        for (int i = 0; i < 12; ++i) text += QStringLiteral("开源、没广告、更新勤快，这三点就值得装。");
        auto* body = new TopicBody({.text = text});
        lay->addWidget(body);
        host.show();
        QTRY_VERIFY(body->width() > 100);
        // toRawText keeps the no-break space of the tail, which toPlainText would turn into an
        // ordinary space. It separates paragraphs with U+2029, so that is mapped to a newline
        // before comparing with plainOf.
        const auto drawn = [body] {
            QString raw = body->textView()->document()->toRawText();
            return raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        };
        QStringList cuts;
        // 260 comes twice, once after a wider and once after a narrower step, to show that the cut
        // depends on the current width and not on the widths before it.
        for (const int width : {520, 260, 400, 260, 700}) {
            host.resize(width, 600);
            // The body fills the host except for the layout's margins. Waiting for exactly this
            // width makes sure the resize has reached the body before its text is read.
            QTRY_COMPARE(body->width(), width - 2 * lay->contentsMargins().left());
            QCOMPARE(drawn(), plainOf(body));
            // The comparison runs before and after this grab because painting may itself bring the
            // document up to date; the first one proves that it was already right.
            bvtest::grab(&host);
            QCOMPARE(drawn(), plainOf(body));
            cuts << plainOf(body);
        }
        // Index 0 is width 520; 1 and 3 are both 260. Different widths give different cuts, and
        // equal widths give the same one.
        QVERIFY(cuts.at(0) != cuts.at(1));
        QCOMPARE(cuts.at(1), cuts.at(3));
    }

    // Links and tags stand out; other text, markup included, stays as it is.
    void linksOpenThroughTheLeaveSheet() {
        QStringList opened;
        QWidget host;
        host.resize(500, 300);
        auto* lay = new QVBoxLayout(&host);
        auto* body = new TopicBody({.text = "<b>看</b> https://a.example/x。 #标签",
                                    .onLink = [&](const QString& u) { opened << u; }});
        lay->addWidget(body);
        host.show();
        QTRY_VERIFY(body->width() > 100);
        QCOMPARE(plainOf(body), QString("<b>看</b> https://a.example/x。 #标签"));
        const QList<TopicText::Part> parts = body->textView()->parts();
        // The four parts are the markup with its space, the link, "。 " and the tag. The full stop
        // "。" ends the link, so it is not part of the address that gets opened.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts.at(1).kind, int(topic::Piece::Link));
        QCOMPARE(parts.at(3).kind, int(topic::Piece::Tag));
        // An anchor names a part by its index, as in "bv:1" for parts.at(1). Only that link
        // reaches onLink: part 3 is a tag, and the last URL is not in the bv form, so it is
        // ignored even though it is a valid address.
        Q_EMIT body->textView()->anchorClicked(QUrl("bv:1"));
        Q_EMIT body->textView()->anchorClicked(QUrl("bv:3"));
        Q_EMIT body->textView()->anchorClicked(QUrl("https://evil.example"));
        QCOMPARE(opened, QStringList({"https://a.example/x"}));
    }

    // ---------------------------------------------------------------- the card

    void whatACardShows() {
        bvtest::Pane pane(QSize(1000, 800));
        // A topic with odd data: an unknown board, a ref that is a plain string and a project id
        // given as text. The card must still build, and must keep the board value in its topic as
        // it came.
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 5, 'title': 'Umi-OCR', 'board': 'nope', "
                                     "'project': {'name': 'Umi-OCR', 'post_id': '12'}, 'ref': 'x', "
                                     "'author': {'name': '阿泽', 'is_admin': true}}")});
        // The title equals the project's name, so no separate title appears. There is no content
        // and there are no images either, so those widgets are not created at all.
        QVERIFY(!child<QWidget>(card, "topicTitle"));
        QVERIFY(!child<QWidget>(card, "topicBody"));
        QVERIFY(!child<QWidget>(card, "photoStrip"));
        QVERIFY(child<QWidget>(card, "projectListed"));
        QVERIFY(child<QWidget>(card, "topicAdmin"));
        // The topic has no `views` key, which counts as 0.
        QCOMPARE(child<ElidedLabel>(card, "topicFooterText")->text(), QString(" · 0 浏览"));
        QCOMPARE(json::str(card->topic(), "board"), QString("nope"));
    }

    void viewsAreReportedOnceAfterTwoWatchedSeconds() {
        // The card reads this variable as its clock, so time moves only when the test sets it.
        // Real waits serve just to let the card's own checks run.
        qint64 now = 0;
        TopicCard::setClockForTests([&now] { return now; });
        bvtest::Pane pane(QSize(1000, 800));
        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        backend().route("POST", "/topics/9/view",
                        [](const dev::Request&) { return dev::Response::json(obj("{'views': 101}")); });
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 9, 'title': '看看', 'track_visible': true, 'views': 100}")});
        QTRY_VERIFY(card->isWatched());
        // A sheet over the page: watched time does not count.
        showSheet(card, [](QWidget*) { return new QWidget; });
        QTRY_VERIFY(!card->isWatched());
        // Five seconds pass on the clock while the sheet covers the page. If they counted, the
        // two-second limit would be long past and a request would go out during the wait below.
        now = 5000;
        QTest::qWait(700);
        QCOMPARE(backend().count("POST", "/topics/9/view"), 0);
        pane.nav->pop();
        QTRY_VERIFY(card->isWatched());
        // Watching resumed at 5000, so this is 1000 ms of watched time, still too short. At 8100
        // it is 3100 ms and the report is sent.
        now = 6000;
        QTest::qWait(400);
        QCOMPARE(backend().count("POST", "/topics/9/view"), 0);
        now = 8100;
        QTRY_COMPARE(backend().count("POST", "/topics/9/view"), 1);
        // The new number comes from the reply (101), replacing the 100 the topic started with.
        QTRY_COMPARE(json::integer(card->topic(), "views"), 101);
        now = 20000;
        QTest::qWait(400);
        QCOMPARE(backend().count("POST", "/topics/9/view"), 1);
    }

    void untrackedTopicsAreNeverReported() {
        qint64 now = 0;
        TopicCard::setClockForTests([&now] { return now; });
        bvtest::Pane pane(QSize(1000, 800));
        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        // Without `track_visible` the card still knows that it is watched, but neither ten watched
        // seconds nor a direct view() call may send anything.
        TopicCard* card = show(pane, {.topic = obj("{'id': 9, 'title': '看看'}")});
        QTRY_VERIFY(card->isWatched());
        now = 10000;
        QTest::qWait(700);
        QCoro::waitFor(card->view());
        QCOMPARE(backend().count("POST", "/topics/9/view"), 0);
    }

    void theFullBodyIsMergedOnce() {
        // The delay keeps the first load in flight while the second is asked for; an instant reply
        // could finish before the overlap is tested.
        backend().route("GET", "/topics/4", [](const dev::Request&) {
            return dev::Response::json(obj("{'id': 4, 'content': '完整的正文。', 'views': 8}"))
                .withDelay(100);
        });
        bvtest::Pane pane(QSize(1000, 800));
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 4, 'title': 't', 'content': '被截', 'more': true}")});
        // A QCoro task starts running when it is called, so this request is already out when the
        // second call comes. That second call gives false and sends nothing, and the first still
        // ends with true.
        QCoro::Task<bool> first = card->loadBody();
        QVERIFY(!QCoro::waitFor(card->loadBody()));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QCOMPARE(backend().count("GET", "/topics/4"), 1);
        QCOMPARE(json::str(card->topic(), "content"), QString("完整的正文。"));
        // The reply has no `more` key. toBool gives false for a missing value too, so this holds
        // whether the key is cleared or removed.
        QCOMPARE(card->topic().value("more").toBool(), false);
        QCOMPARE(plainOf(card->body()), QString("完整的正文。"));
    }

    // ---------------------------------------------------------------- actions

    void actionsFollowRights_data() {
        QTest::addColumn<QJsonObject>("topic");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("guest") << obj("{'id': 3}") << QStringList{"复制帖子链接", "举报"};
        // The labels follow state as well as rights: `pinned` turns the pin action into "取消置顶",
        // while the missing featured mark leaves "设为精华". The order of the rows is compared too.
        QTest::newRow("moderator") << obj("{'id': 3, 'can_mod': true, 'pinned': true}")
                                   << QStringList{"复制帖子链接", "编辑帖子", "取消置顶",
                                                  "设为精华",     "删除帖子", "举报"};
    }
    void actionsFollowRights() {
        QFETCH(QJsonObject, topic);
        QFETCH(QStringList, labels);
        bvtest::ToastPane pane;
        TopicCard* card = show(pane, {.topic = topic});
        tap(child<QWidget>(card, "topicMore"));
        QTRY_COMPARE(actionLabels(pane), labels);
    }

    void reportNeedsAReason() {
        backend().route("POST", "/topics/3/report",
                        [](const dev::Request&) { return dev::Response::json(obj("{'ok': true}")); });
        bvtest::ToastPane pane;
        TopicCard* card = show(pane, {.topic = obj("{'id': 3}")});
        tap(child<QWidget>(card, "topicMore"));
        QTRY_VERIFY(pane.sheet());
        pickAction(pane, "举报");
        QTRY_VERIFY(pane.inSheet("topicReportSheet"));
        tap(pane.inSheet("reportSubmit"));
        // value(0) gives an empty string while there are no toasts yet, so it can be polled where
        // at(0) would assert.
        QTRY_COMPARE(pane.toasts.value(0), QString("先选一个举报原因"));
        for (auto* chip : pane.sheet()->findChildren<PickChip*>("reportReason"))
            if (chip->labelWidget()->text() == u"其他") tap(chip);
        auto* note = static_cast<Field*>(pane.inSheet("reportNote"));
        // 120 typed characters leave 100, which is the note's limit.
        QTest::keyClicks(note->editor(), QString("a").repeated(120));
        QCOMPARE(note->text().size(), 100);
        note->setText(" 标题党 ");
        tap(pane.inSheet("reportSubmit"));
        QVERIFY(backend().waitForRequests("POST", "/topics/3/report"));
        // The chosen reason and the trimmed note are joined with a full-width colon: "其他" and "
        // 标题党 " become "其他：标题党".
        QCOMPARE(backend().last("POST", "/topics/3/report")->json().toObject(),
                 obj("{'reason': '其他：标题党'}"));
        QTRY_COMPARE(pane.toasts.value(pane.toasts.size() - 1), QString("已收到举报，我们会尽快处理"));
    }

    void editChecksTheTitleAndSendsTheBoardForModerators() {
        backend().route("POST", "/topics/3",
                        [](const dev::Request&) { return dev::Response::json(obj("{'ok': true}")); });
        bvtest::ToastPane pane;
        int changed = 0;
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 3, 'can_mod': true, 'title': '旧标题', 'content': '正文', "
                                     "'images': ['https://i.example/a.png', 'https://i.example/b.png']}"),
                        .onChanged = [&] { ++changed; }});
        tap(child<QWidget>(card, "topicMore"));
        QTRY_VERIFY(pane.sheet());
        pickAction(pane, "编辑帖子");
        QTRY_VERIFY(pane.inSheet("topicEditSheet"));
        auto* title = static_cast<Field*>(pane.inSheet("editTitle"));
        auto* images = static_cast<Field*>(pane.inSheet("editImages"));
        auto* board = static_cast<Field*>(pane.inSheet("editBoard"));
        QCOMPARE(images->text(), QString("https://i.example/a.png\nhttps://i.example/b.png"));
        // The topic has no board, so the field starts with "chat".
        QCOMPARE(board->text(), QString("chat"));
        // Spaces do not count towards the length: " 短 " is one character after trimming, below the
        // minimum of 2, so no request may leave.
        title->setText(" 短 ");
        tap(pane.inSheet("editSave"));
        QTRY_COMPARE(pane.toasts.value(0), QString("标题至少 2 个字"));
        QCOMPARE(backend().count("POST", "/topics/3"), 0);
        title->setText(" 新标题 ");
        // Each line is one image. Lines are trimmed and empty ones dropped, so this text sends a
        // single address and replaces both old ones.
        images->setText("\n  https://i.example/c.png  \n\n");
        board->setText(" experience ");
        tap(pane.inSheet("editSave"));
        QVERIFY(backend().waitForRequests("POST", "/topics/3"));
        QCOMPARE(backend().last("POST", "/topics/3")->json().toObject(),
                 obj("{'title': '新标题', 'content': '正文', 'images': ['https://i.example/c.png'], 'board': "
                     "'experience'}"));
        QTRY_COMPARE(changed, 1);
        QTRY_COMPARE(pane.toasts.value(pane.toasts.size() - 1), QString("帖子已更新"));
    }

    void deleteAsksFirst() {
        backend().route("DELETE", "/topics/3",
                        [](const dev::Request&) { return dev::Response::json(obj("{'ok': true}")); });
        bvtest::ToastPane pane;
        int removed = 0;
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 3, 'mine': true}"), .onRemoved = [&] { ++removed; }});
        // One pass cancels and the next confirms. The totals are checked after both, so one
        // request and one onRemoved call show that cancelling did neither. `mine` is enough to
        // offer the delete action without `can_mod`.
        for (const char* answer : {"deleteCancel", "deleteConfirm"}) {
            tap(child<QWidget>(card, "topicMore"));
            QTRY_VERIFY(pane.sheet());
            pickAction(pane, "删除帖子");
            QTRY_VERIFY(pane.inSheet("topicDeleteDialog"));
            tap(pane.inSheet(answer));
            QTRY_VERIFY(!pane.sheet());
        }
        QTRY_COMPARE(removed, 1);
        QCOMPARE(backend().count("DELETE", "/topics/3"), 1);
        QTRY_COMPARE(pane.toasts.value(pane.toasts.size() - 1), QString("已删除"));
    }

    void pinSendsTheOppositeMark() {
        backend().route("POST", "/topics/3/mod",
                        [](const dev::Request&) { return dev::Response::error(403, "没有权限"); });
        bvtest::ToastPane pane;
        int changed = 0;
        TopicCard* card = show(pane, {.topic = obj("{'id': 3, 'can_mod': true, 'pinned': true}"),
                                      .onChanged = [&] { ++changed; }});
        tap(child<QWidget>(card, "topicMore"));
        QTRY_VERIFY(pane.sheet());
        pickAction(pane, "取消置顶");
        QVERIFY(backend().waitForRequests("POST", "/topics/3/mod"));
        QCOMPARE(backend().last("POST", "/topics/3/mod")->json().toObject(), obj("{'pin': 0}"));
        // Waiting for the server's own message first proves that the refusal has been handled.
        // Checked any earlier, `changed` would be 0 simply because no reply had arrived.
        QTRY_COMPARE(pane.toasts.value(pane.toasts.size() - 1), QString("没有权限"));
        QCOMPARE(changed, 0);
    }

    // ---------------------------------------------------------------- attachments

    void attachmentsLeadWhereTheyShould() {
        QList<qint64> apps;
        // Replaces the global app page route with one that records ids, so the tap can be followed
        // without building a real app page. The project's id is the string '12' and must arrive as
        // the number 12.
        routes::setAppPage([&apps](qint64 id, QJsonObject) {
            apps << id;
            return new QWidget;
        });
        bvtest::ToastPane pane;
        TopicCard* card =
            show(pane, {.topic = obj("{'id': 3, 'title': 't', 'project': {'post_id': '12', 'name': 'A'}, "
                                     "'ref': {'type': 'repo', 'post_id': 0, 'repo': 'o/r', 'name': 'r'}}")});
        tap(child<QWidget>(card, "projectButton"));
        QTRY_COMPARE(apps, QList<qint64>({12}));
        pane.nav->pop();
        QTRY_VERIFY(!pane.sheet());
        backend().route("GET", "/github/repo",
                        [](const dev::Request&) { return dev::Response::json(obj("{}")); });
        tap(child<QWidget>(card, "refRepo"));
        QTRY_VERIFY(pane.sheet());
        // The route set above holds a reference to the local `apps`, so the real routes go back in
        // before the test ends.
        installFeatureRoutes();
    }

    void aForwardedTopicShowsNoThirdLevel() {
        bvtest::Pane pane;
        TopicCard* card = show(
            pane, {.topic = obj(
                       "{'id': 3, 'title': 't', 'ref': {'type': 'topic', 'author': '阿泽', 'title': '内层', "
                       "'content': '内层正文', 'images': ['https://i.example/a.png', 7], "
                       "'ref': {'type': 'topic', 'title': '第三层'}}}")});
        QWidget* inner = child<QWidget>(card, "refTopic");
        QVERIFY(inner);
        QVERIFY(!inner->findChild<QWidget*>("refTopic"));
        // The entry 7 is not a string and is left out of the strip instead of becoming an empty
        // picture.
        QCOMPARE(inner->findChild<PhotoStrip*>()->urls(), QStringList({"https://i.example/a.png"}));
        // The limit concerns topics nested in topics. An app attached to the forwarded topic is
        // still shown inside it.
        auto* app =
            show(pane, {.topic = obj("{'id': 4, 'title': 't', 'ref': {'type': 'topic', 'title': '内层', "
                                     "'ref': {'type': 'app', 'id': 5, 'title': 'VLC'}}}")});
        QVERIFY(child<QWidget>(child<QWidget>(app, "refTopic"), "refApp"));
    }

    void photoStripSizes() {
        // A single picture gets a larger cell, 260 by 160; from two on, the tests expect the
        // smaller 132 by 104.
        PhotoStrip one({"https://i.example/a.png"});
        QCOMPARE(one.cellWidth(), 260);
        QCOMPARE(one.stripHeight(), 160);
        PhotoStrip two({"https://i.example/a.png", "https://i.example/b.png"});
        QCOMPARE(two.cellWidth(), 132);
        QCOMPARE(two.stripHeight(), 104);
        // The sizes lie on either side of the 900 limit for arrows: 1000 has them and 800 does
        // not. Five pictures are used so that the strip has plenty to scroll.
        for (QSize size : {QSize(1000, 700), QSize(800, 700)}) {
            bvtest::Pane pane(size);
            TopicCard* card = show(pane, {.topic = obj("{'id': 3, 'images': ['a', 'b', 'c', 'd', 'e']}")});
            auto* strip = card->findChild<PhotoStrip*>();
            QTRY_VERIFY(strip->isVisible());
            QCOMPARE(strip->hasArrows(), size.width() >= 900);
            QCOMPARE(child<QWidget>(strip, "photoLeft")->isVisibleTo(strip), size.width() >= 900);
        }
    }
};

// Q_OBJECT is used in this .cpp file, so the moc output has to be included here, after the class
// it describes.
QTEST_MAIN(TestTopicCard)
#include "test_topic_card.moc"
