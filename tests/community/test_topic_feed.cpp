/*
 * Drives the topic feed against a local scripted backend, first through the state object alone and
 * then through the widget pushed onto a pane. A case installs its handler for GET /topics before
 * the feed opens, because opening sends the first request, then waits for the state to settle and
 * compares ids, the page counter and the number of requests seen. page() is the next page to ask
 * for, so it reads 2 once page 1 is in. In the race cases the ids tell which board or tab an
 * answer belongs to.
 */
#include "community/community.h"
#include "community/topic_card.h"
#include "community/topic_feed.h"
#include "community/topic_feed_state.h"
#include "core/api.h"
#include "core/json.h"
#include "shell/feature_routes.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/masonry_view.h"
#include "ui/page_scroll.h"

#include <QJsonArray>
#include <QScrollBar>
#include <QTest>

#include <atomic>
#include <memory>

using bvtest::child;
using bvtest::tap;

namespace {

// The likes of 2 and the absent "liked" key matter to the like case: one tap must give 3, and
// taking it back must give 2 again.
QJsonObject topicRecord(int id, const QString& board = "chat") {
    return QJsonObject{{"id", id},
                       {"title", QStringLiteral("帖子 %1").arg(id)},
                       {"content", QStringLiteral("第 %1 条帖子的正文。").arg(id)},
                       {"board", board},
                       {"author", QJsonObject{{"id", 100 + id}, {"name", QStringLiteral("作者%1").arg(id)}}},
                       {"likes", 2},
                       {"comments", 1},
                       {"views", 10},
                       {"date", "2026-01-01 08:00:00"}};
}

// Ids are consecutive, so topicRange(5, 6) holds 5 to 10. A count of 0 gives an empty array.
QJsonArray topicRange(int first, int count, const QString& board = "chat") {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(topicRecord(first + i, board));
    return out;
}

// Keeps order and repeats, so comparing the result also catches a wrong order or a topic held
// twice.
QList<int> idsOf(const QList<QJsonObject>& topics) {
    QList<int> out;
    for (const QJsonObject& t : topics) out << int(json::integer(t, "id"));
    return out;
}

// A missing or unreadable page gives 0, not 1, so a request without the key would not get the
// answer meant for page 1.
int pageOf(const dev::Request& r) {
    return r.queryValue("page").toInt();
}

}  // namespace

// Cases compare absolute request counts, such as 1 after the first page, so no request of an
// earlier case may still be in the backend's log.
class TestTopicFeed : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // Page p has `perPage` topics numbered on from p*100; page 1 also the pinned ones.
    void serve(int pages, int perPage, int pinned, bool tellPages = true, int delayMs = 0) {
        // Captures by value, because the handler runs after serve() has returned. With 6 per page,
        // page 1 is 100 to 105 and page 2 is 200 to 205, while pinned ids start at 9000 and do not
        // collide with them. Any page number is answered, even one past `pages`, so it is the
        // request count that shows whether the state stopped asking.
        backend().route("GET", "/topics", [=](const dev::Request& r) {
            const int page = pageOf(r);
            QJsonObject answer{{"items", topicRange(page * 100, perPage)}};
            if (page == 1 && pinned > 0) answer.insert("pinned", topicRange(9000, pinned));
            if (tellPages) answer.insert("pages", pages);
            return dev::Response::json(answer).withDelay(delayMs);
        });
    }

    // loaded() alone would not do, since a quiet refresh leaves it true while page 1 is asked for
    // again. A failed first page counts as settled too: the failure case waits on this and then
    // reads error().
    static bool settled(TopicFeedState* s) { return s->loaded() && !s->loading(); }

    // On return the token is set, but an open feed reacts to it in its own time, so cases wait for
    // the reload separately.
    void signIn() {
        bvtest::await(Api::I().setAuth(QJsonObject{
            {"token", "t0ken"}, {"user", QJsonObject{{"id", 7}, {"name", QStringLiteral("测试用户")}}}}));
    }

private Q_SLOTS:

    void initTestCase() { installFeatureRoutes(); }

    // ---------------------------------------------------------------- the state

    void firstPages_data() {
        // Fewer than five items: the pinned topics are cards ahead of them, so 3 and 2 show 5 with
        // id 9000 first. From five items on they move to the strip and the cards are the items
        // alone. The row with 5 items sits on that boundary, and the row without pinned topics
        // shows that the strip needs at least one.
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<bool>("pinnedFirst");
        QTest::newRow("3 items and 2 pinned") << 3 << 2 << 5 << false << true;
        QTest::newRow("20 items and 2 pinned") << 20 << 2 << 20 << true << false;
        QTest::newRow("4 items, none pinned") << 4 << 0 << 4 << false << false;
        QTest::newRow("5 items and 1 pinned") << 5 << 1 << 5 << true << false;
    }
    void firstPages() {
        QFETCH(int, items);
        QFETCH(int, pinned);
        QFETCH(int, shown);
        QFETCH(bool, strip);
        QFETCH(bool, pinnedFirst);
        serve(3, items, pinned);
        TopicFeedState s({});
        s.open();
        // Checked without returning to the event loop: open() has to set loading itself, not when
        // the request gets going.
        QVERIFY(!s.loaded() && s.loading());
        QTRY_VERIFY(settled(&s));
        QCOMPARE(s.page(), 2);
        QCOMPARE(s.pages(), 3);
        QCOMPARE(s.shown().size(), shown);
        QCOMPARE(s.showsPinnedStrip(), strip);
        // Compares two booleans, so the row also fails when a pinned topic comes first where it
        // should not.
        QCOMPARE(idsOf(s.shown()).first() == 9000, pinnedFirst);
        // The whole query is compared, which shows that the empty board, search and user leave no
        // key behind.
        QCOMPARE(backend().last("GET", "/topics")->rawQuery,
                 QString("full_text=1&tracking=visible&tab=new&page=1"));
    }

    // Once page 2 is there, pinned topics are no longer cards; they show in the strip as
    // soon as the items reach five.
    void afterPageTwo_data() {
        // 3 + 3 makes six items, enough for the strip. 2 + 2 makes four, too few, so there the
        // pinned topics show neither as cards nor in the strip.
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("strip");
        QTest::newRow("3 + 3 items") << 3 << 6 << true;
        QTest::newRow("2 + 2 items") << 2 << 4 << false;
    }
    void afterPageTwo() {
        QFETCH(int, perPage);
        QFETCH(int, shown);
        QFETCH(bool, strip);
        serve(2, perPage, 2);
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        // Both rows start below five items, so the two pinned topics are still cards at this
        // point.
        QCOMPARE(s.shown().size(), perPage + 2);
        s.more();
        QTRY_COMPARE(s.page(), 3);
        QVERIFY(s.ended());
        QCOMPARE(s.shown().size(), shown);
        QVERIFY(!idsOf(s.shown()).contains(9000));
        QCOMPARE(s.showsPinnedStrip(), strip);
        // No page is left to ask for.
        s.more();
        // An ended feed returns from more() without entering the loading state, and the count of 2
        // is page 1 and page 2.
        QVERIFY(!s.loading());
        QCOMPARE(backend().count("GET", "/topics"), 2);
    }

    // An empty object stands for a first page without topics. pages() falls back to 1, so the feed
    // has ended and more() sends nothing.
    void answersWithoutKeys() {
        backend().route("GET", "/topics",
                        [](const dev::Request&) { return dev::Response::json(QJsonObject()); });
        TopicFeedState s("me");
        s.open();
        QTRY_VERIFY(settled(&s));
        QVERIFY(s.items().isEmpty() && s.pinned().isEmpty());
        QCOMPARE(s.pages(), 1);
        QVERIFY(s.ended());
        s.more();
        QVERIFY(!s.loading());
        QCOMPARE(backend().count("GET", "/topics"), 1);
        QCOMPARE(backend().last("GET", "/topics")->queryValue("user"), QString("me"));
    }

    void nextPageIsSingleFlightAndDeDuplicated() {
        backend().route("GET", "/topics", [](const dev::Request& r) {
            const int page = pageOf(r);
            // Page 2 repeats two topics of page 1 (new posts pushed them down).
            QJsonArray items = page == 1 ? topicRange(1, 6) : topicRange(5, 6);
            return dev::Response::json(QJsonObject{{"items", items}, {"pages", 3}})
                .withDelay(page == 2 ? 200 : 0);
        });
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        // Three calls in a row with no event loop between them: the first sets loading at once and
        // the others must see it. The count of 2 below is one request for page 1 and one for page
        // 2.
        s.more();
        s.more();
        s.more();
        QVERIFY(s.loading());
        QTRY_VERIFY(!s.loading());
        QCOMPARE(backend().count("GET", "/topics"), 2);
        // Page 1 brought 1 to 6 and page 2 brought 5 to 10. The repeated 5 and 6 keep their first
        // place, and the rest is appended.
        QCOMPARE(idsOf(s.items()), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QCOMPARE(s.page(), 3);
    }

    void aFailedNextPageIsSilentAndTriedAgain() {
        serve(3, 6, 0);
        TopicFeedState s({});
        QStringList toasts;
        connect(&s, &TopicFeedState::toast, &s, [&](const QString& t) { toasts << t; });
        s.open();
        QTRY_VERIFY(settled(&s));
        // The scripted failure is used up by one request, after which the handler from serve()
        // answers again.
        backend().script("GET", "/topics", dev::Response::error(500, "坏了"), 1);
        s.more();
        // more() sets loading before it returns, so this wait cannot end before the failure has
        // been handled.
        QTRY_VERIFY(!s.loading());
        // The counter must not move on a failure. Otherwise the next more() would ask for page 3
        // and the topics of page 2 would be missing from the list.
        QCOMPARE(s.page(), 2);
        QCOMPARE(s.items().size(), 6);
        QVERIFY(!s.error());
        s.more();
        QTRY_COMPARE(s.page(), 3);
        QCOMPARE(s.items().size(), 12);
        QVERIFY(toasts.isEmpty());
    }

    void aFirstPageFailureShowsOnlyWithoutACopy() {
        backend().route("GET", "/topics",
                        [](const dev::Request&) { return dev::Response::error(503, "社区维护中"); });
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        // value_or turns a missing error into a failed comparison instead of a read of an empty
        // optional.
        QCOMPARE(s.error().value_or(""), QString("社区维护中"));
    }

    // A board tapped while the last one still loads: its late answer is dropped.
    void aLateAnswerOfAnOldBoardIsDropped() {
        std::atomic<int> helpAnswered{0};
        // The three answers use separate id ranges, 500 for help, 700 for exp and 1 for no board,
        // so the ids held name the answer that won.
        backend().route("GET", "/topics", [&helpAnswered](const dev::Request& r) {
            const QString board = r.queryValue("board");
            if (board == u"help") {
                ++helpAnswered;
                return dev::Response::json(QJsonObject{{"items", topicRange(500, 3, "help")}}).withDelay(300);
            }
            return dev::Response::json(
                QJsonObject{{"items", topicRange(board == u"exp" ? 700 : 1, 3, board)}});
        });
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        s.setBoard("help");
        QVERIFY(backend().waitForRequest("GET", "/topics").has_value());
        s.setBoard("exp");
        QTRY_VERIFY(settled(&s));
        QCOMPARE(idsOf(s.items()), QList<int>({700, 701, 702}));
        // The count goes up when the handler runs, and the answer follows some 300 ms later. A
        // count of 1 therefore does not yet mean that the feed has received it.
        QTRY_COMPARE(helpAnswered.load(), 1);
        // Long enough for the late answer to arrive and be dropped.
        QTest::qWait(500);
        QCOMPARE(idsOf(s.items()), QList<int>({700, 701, 702}));
        QCOMPARE(s.board(), QString("exp"));
    }

    void aLateNextPageOfAnOldTabIsDropped() {
        backend().route("GET", "/topics", [](const dev::Request& r) {
            const bool hot = r.queryValue("tab") == u"hot";
            const int page = pageOf(r);
            // The old tab's page 2 would bring 20 to 25, late. The hot tab's page 1 is 800 + 10,
            // so its first id is 810.
            return dev::Response::json(
                       QJsonObject{{"items", topicRange((hot ? 800 : 0) + page * 10, 6)}, {"pages", 3}})
                .withDelay(!hot && page == 2 ? 300 : 0);
        });
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        s.more();
        s.setTab("hot");
        QTRY_VERIFY(settled(&s));
        // Page 1 and page 2 of the first tab, then page 1 of the hot one.
        QTRY_COMPARE(backend().count("GET", "/topics"), 3);
        QTest::qWait(450);
        QCOMPARE(idsOf(s.items()).first(), 810);
        QCOMPARE(s.items().size(), 6);
        // The dropped answer must leave the new tab's counter alone as well as its items. At 3,
        // the hot tab would skip its own page 2.
        QCOMPARE(s.page(), 2);
        // The same tab again changes nothing.
        s.setTab("hot");
        QVERIFY(s.loaded());
        QCOMPARE(backend().count("GET", "/topics"), 3);
    }

    void theSameBoardReloads() {
        serve(1, 3, 0);
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        // Connected after the first load, so the list holds just the reload: one change to not
        // loaded, one back to loaded.
        QList<bool> loaded;
        connect(&s, &TopicFeedState::changed, &s, [&] { loaded << s.loaded(); });
        s.setBoard({});
        QTRY_COMPARE(loaded, QList<bool>({false, true}));
        // Still 1 after the reload has come and gone, so it was answered without asking the
        // backend again. Signing in, by contrast, does lead to a second request.
        QTRY_COMPARE(backend().count("GET", "/topics"), 1);
    }

    void quietRefresh() {
        serve(3, 6, 0);
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        QCOMPARE(backend().count("GET", "/topics"), 1);
        // One page: page 1 again from the network, no skeletons.
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QVERIFY(s.loaded());
        QTRY_COMPARE(backend().count("GET", "/topics"), 2);
        QCOMPARE(pageOf(*backend().last("GET", "/topics")), 1);
        // Two pages: nothing.
        s.more();
        QTRY_COMPARE(s.page(), 3);
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        // An unwanted request would need a moment to arrive, hence the pause. The three counted
        // are page 1, its refresh and page 2, and all 12 topics stay, where a refresh of page 1
        // would cut the list to 6.
        QTest::qWait(100);
        QCOMPARE(backend().count("GET", "/topics"), 3);
        QCOMPARE(s.items().size(), 12);
    }

    void pullRefresh() {
        serve(3, 6, 0);
        TopicFeedState s({});
        QStringList toasts;
        connect(&s, &TopicFeedState::toast, &s, [&](const QString& t) { toasts << t; });
        s.open();
        QTRY_VERIFY(settled(&s));
        s.more();
        QTRY_COMPARE(s.page(), 3);
        // Going back to page 1 discards the second page: 12 topics become 6, and the next page to
        // ask for is 2 again.
        bvtest::await(s.pullRefresh());
        QCOMPARE(s.page(), 2);
        QCOMPARE(s.items().size(), 6);
        // A failed pull keeps the topics on screen but passes the server's message on as a toast,
        // unlike a failed next page, which stays silent.
        backend().script("GET", "/topics", dev::Response::error(502, "网关超时了"), 1);
        bvtest::await(s.pullRefresh());
        QCOMPARE(toasts, QStringList({"网关超时了"}));
        QCOMPARE(s.items().size(), 6);
    }

    void signingInReloads() {
        serve(1, 3, 0);
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        signIn();
        // Waits for the second request before settled(), which may still be true from the first
        // load right after signing in.
        QTRY_COMPARE(backend().count("GET", "/topics"), 2);
        QTRY_VERIFY(settled(&s));
        QCOMPARE(backend().last("GET", "/topics")->header("X-BV-Token"), QString("t0ken"));
    }

    void promoteAndRemove() {
        serve(1, 6, 2);
        TopicFeedState s({});
        s.open();
        QTRY_VERIFY(settled(&s));
        QVERIFY(s.showsPinnedStrip());
        // promote() takes a topic out of the pinned list and puts it at the front of the items.
        // Two calls turn 6 items into 8 and empty the pinned list, which ends the strip. remove()
        // then leaves 7.
        s.promote(9001);
        QCOMPARE(idsOf(s.items()).first(), 9001);
        QCOMPARE(idsOf(s.pinned()), QList<int>({9000}));
        s.promote(9000);
        QVERIFY(!s.showsPinnedStrip());
        s.remove(9001);
        QVERIFY(!idsOf(s.items()).contains(9001));
        QCOMPARE(s.items().size(), 7);
    }

    // ---------------------------------------------------------------- the screen

    // A first page that does not fill the view asks for the next ones at once.
    void aShortFeedFillsTheView() {
        // Two topics a page cannot fill 1400 pixels, so all three pages must arrive without any
        // scrolling by the test.
        serve(3, 2, 0);
        bvtest::Pane pane(QSize(1000, 1400));
        auto* feed = new TopicFeed({.user = "me", .title = "我的帖子"});
        pane.nav->push(feed, noTransition());
        QTRY_COMPARE(feed->state()->items().size(), 6);
        QTRY_COMPARE(feed->cards().size(), 6);
        QCOMPARE(backend().count("GET", "/topics"), 3);
        QVERIFY(feed->state()->ended());
    }

    void guestCardAndEndLine() {
        serve(1, 3, 0);
        bvtest::Pane pane(QSize(1000, 800));
        auto* feed = new TopicFeed({});
        pane.nav->push(feed, noTransition());
        QTRY_VERIFY(settled(feed->state()));
        QTRY_VERIFY(child<QWidget>(feed, "guestMore"));
        // While the guest card is there it takes the place of the end line, although the single
        // page has been read to its end.
        QVERIFY(feed->endText().isEmpty());
        signIn();
        QTRY_VERIFY(settled(feed->state()));
        QTRY_COMPARE(feed->endText(), QString("— 到底啦 —"));
        // The card may be gone or merely hidden after signing in. Testing for null first keeps the
        // second half from using a missing widget.
        QTRY_VERIFY(!child<QWidget>(feed, "guestMore") ||
                    !child<QWidget>(feed, "guestMore")->isVisibleTo(feed));
    }

    void cardsKeepTheirStateAcrossRebuilds() {
        serve(1, 6, 2);
        bvtest::Pane pane(QSize(1000, 800));
        auto* feed = new TopicFeed({});
        pane.nav->push(feed, noTransition());
        QTRY_COMPARE(feed->cards().size(), 6);
        // Kept as a pointer: the rebuilt list must hold this very widget at index 1, or whatever
        // state lives in the card would be lost when a topic is put before it.
        TopicCard* first = feed->cards().first();
        QTRY_VERIFY(child<QWidget>(feed, "pinnedRow"));
        // Six items put the pinned topics in the strip. Tapping its row promotes topic 9000, which
        // becomes the first of seven cards.
        tap(child<QWidget>(feed, "pinnedRow"));
        QTRY_COMPARE(feed->cards().size(), 7);
        QCOMPARE(json::integer(feed->cards().first()->topic(), "id"), 9000);
        QCOMPARE(feed->cards().at(1), first);
    }

    void likeRaceOnACard() {
        serve(1, 1, 0);
        // Signed in before the feed exists, because signing in reloads an open feed and could
        // disturb the card in mid-race.
        signIn();
        std::atomic<int> calls{0};
        backend().route("POST", "/topics/100/like", [&calls](const dev::Request&) {
            // The first call says liked with 3 likes after 300 ms, the second says not liked with
            // 2 at once. Applied in order of arrival, they would leave the card liked, against the
            // last tap.
            const int n = ++calls;
            // The first tap's answer comes last.
            return dev::Response::json(QJsonObject{{"liked", n == 1}, {"likes", n == 1 ? 3 : 2}})
                .withDelay(n == 1 ? 300 : 0);
        });
        bvtest::Pane pane(QSize(1000, 800));
        auto* feed = new TopicFeed({});
        pane.nav->push(feed, noTransition());
        QTRY_COMPARE(feed->cards().size(), 1);
        TopicCard* card = feed->cards().first();
        QWidget* like = child<QWidget>(card, "topicLike");
        tap(like);
        QTRY_COMPARE(json::boolean(card->topic(), "liked"), true);
        QCOMPARE(json::integer(card->topic(), "likes"), 3);
        // The first request must reach the handler before the second tap, or the two could swap
        // their numbers and with them their answers.
        QVERIFY(backend().waitForRequests("POST", "/topics/100/like", 1));
        tap(like);
        QTRY_COMPARE(calls.load(), 2);
        QTest::qWait(450);
        QCOMPARE(json::boolean(card->topic(), "liked"), false);
        QCOMPARE(json::integer(card->topic(), "likes"), 2);
        // The feed keeps the card's copy.
        QCOMPARE(json::integer(feed->state()->items().first(), "likes"), 2);

        backend().route("POST", "/topics/100/like",
                        [](const dev::Request&) { return dev::Response::error(500, "点赞失败"); });
        bvtest::Toasts toasts;
        tap(like);
        // Checked without waiting: the card shows the tap before the server has answered, and the
        // failure then takes it back to the 2 likes from before.
        QCOMPARE(json::boolean(card->topic(), "liked"), true);
        QTRY_COMPARE(json::boolean(card->topic(), "liked"), false);
        QCOMPARE(json::integer(card->topic(), "likes"), 2);
        QTRY_COMPARE(toasts.texts, QStringList({"点赞失败"}));
    }
};

QTEST_MAIN(TestTopicFeed)
#include "test_topic_feed.moc"
