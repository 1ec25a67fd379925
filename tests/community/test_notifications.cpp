/*
 * Drives the notification store, its polling ticker, the message page and the settings page
 * against a local test backend. A test puts notices into an in-memory inbox, has the store fetch
 * them over a real request, and compares items, unread count and seen mark. A scripted response
 * stands in for the inbox for one request, which is how failures and slow answers are made. The
 * store's clock is a number the tests move by hand, so the gap between polls is checked without
 * waiting for it. Store, ticker, routes and prefs are reached through globals, so init() and
 * cleanup() have to set and clear them around the tests.
 */
#include "community/notifications.h"

#include "community/notifications_logic.h"
#include "community/notifier.h"
#include "community/notify.h"
#include "community/notify_ticker.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "demo/inbox.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/icons.h"
#include "ui/page_scroll.h"
#include "ui/routes.h"
#include "ui/small_controls.h"

#include <QJsonArray>
#include <QMutex>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace apitest;
using bvtest::child;
using bvtest::tap;

namespace {

// Builds one notice as the backend would send it. The fixed fields are inserted after the
// caller's, so they replace a "type" or "title" given in more. A null date inserts nothing: the
// key is then absent, or keeps what more holds, which is how a row gets a JSON null as its date.
QJsonObject notice(const char* type, const char* date, QJsonObject more = {}) {
    more.insert("type", type);
    more.insert("title", QStringLiteral("%1 的消息").arg(QLatin1String(type)));
    if (date) more.insert("date", date);
    return more;
}

// The inbox the backend answers with; the token each request carried.
struct Inbox {
    // Held by set() and by the route handler, so a request can't read the list while it is being
    // replaced.
    QMutex mutex;
    QJsonArray items;
    QStringList tokens;
    // Delay put on the answers built from items. A scripted response does not use it and brings
    // its own withDelay().
    int delayMs = 0;

    // Replaces the whole list on the backend's side. The store knows nothing of it until the next
    // refresh.
    void set(QJsonArray list) {
        QMutexLocker g(&mutex);
        items = std::move(list);
    }
};

Prefs& prefs() {
    return Api::I().prefs();
}

}  // namespace

// QtTest runs init() and cleanup() around each slot, and around each row where a slot has a
// matching _data() function, so rows share no inbox and no store content.
class TestNotifications : public QObject {
    Q_OBJECT

    bvtest::GatewayPerTest _gateway;
    Inbox _inbox;
    // Milliseconds. The clock given to Api reads this member at each call, so adding to it moves
    // the store's time at once.
    qint64 _now = 1'700'000'000'000;

    // Looked up at each call because demoInbox() swaps the backend in the middle of a test.
    dev::DevServer& backend() { return _gateway.backend->server(); }
    // Counts the requests that reached the backend, those answered by a script included, so a
    // failed poll shows up here as well.
    int requests() { return backend().count("GET", "/me/notifications"); }

    void serveInbox() {
        // The answer is built when the request comes in and then held back for delayMs. Calling
        // set() during that delay does not change what this request gets.
        backend().route("GET", "/me/notifications", [this](const dev::Request& r) {
            QMutexLocker g(&_inbox.mutex);
            _inbox.tokens << r.header("X-BV-Token");
            return dev::Response::json(QJsonObject{{"items", _inbox.items}}).withDelay(_inbox.delayMs);
        });
    }

    // Waits until the new account is in place. Tests that switch accounts pass another token and
    // another id.
    void signIn(const QString& token, qint64 id = 7) {
        await(Api::I().setAuth(QJsonObject{{"token", token}, {"user", QJsonObject{{"id", id}}}}));
    }

    // Forced by default, unlike Notifier::refresh(), so that two refreshes in a row both reach the
    // backend although the clock has not moved.
    void refresh(bool force = true) { await(Notifier::refresh(force)); }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void cleanupTestCase() { Api::resetForTests(); }
    void init() {
        timescale::set(0);
        QVERIFY(_gateway.start());
        Notifier::resetForTests();
        // The polling tests leave the clock advanced, so it goes back to its start before the
        // lambda hands it out.
        _now = 1'700'000'000'000;
        Api::setClockForTests([this] { return _now; });
        {
            // The block ends the lock before anything waits on the backend: the route handler
            // takes the same mutex, and a request awaited with the lock held would not be
            // answered.
            QMutexLocker g(&_inbox.mutex);
            _inbox.items = {};
            _inbox.tokens.clear();
            _inbox.delayMs = 0;
        }
        // The route is in place before the sign-in, so a request made from then on finds the
        // inbox.
        serveInbox();
        signIn("t1");
    }
    void cleanup() {
        timescale::set(1);
        _gateway.stop();
        // pageListsMarksAndOpens() registers lambdas that hold references to its local variables.
        // They are dropped here, before a later test could open a page through them.
        routes::setTopicPage({});
        routes::setAppPage({});
        routes::setVipPage({});
    }

    // ----------------------------------------------------------- counting

    void unreadCount_data() {
        // A row gives the stored mark, the inbox, the types switched off and the unread count
        // expected from them.
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("off");
        QTest::addColumn<int>("unread");
        // The dates in these rows have one zero-padded form, year first, so their order as text is
        // also their order in time.
        const QString mark = "2025-03-01 12:30:00";
        // Of the three notices only 12:30:01 lies past the mark of 12:30:00. The one dated exactly
        // at the mark is already seen, which gives 1.
        QTest::newRow("equal to the mark is seen, a second later is not")
            << mark
            << QJsonArray{notice("reply", "2025-03-01 12:30:01"), notice("like", "2025-03-01 12:30:00"),
                          notice("like", "2025-02-28 09:00:00")}
            << QStringList{} << 1;
        // Three ways to have no date: the key is missing, holds the text "null", or holds a JSON
        // null. The dated system notice is the one that counts.
        QTest::newRow("without a date, or with null, never unread")
            << mark
            << QJsonArray{notice("reply", nullptr), notice("reply", "null"),
                          notice("reply", nullptr, {{"date", QJsonValue::Null}}),
                          notice("system", "2025-03-02 08:00:00")}
            << QStringList{} << 1;
        // Both likes are newer than the mark and still left out; the fixed notice makes the 1.
        QTest::newRow("a switched-off type does not count")
            << mark
            << QJsonArray{notice("like", "2025-03-02 08:00:00"), notice("like", "2025-03-02 09:00:00"),
                          notice("fixed", "2025-03-02 10:00:00")}
            << QStringList{"like"} << 1;
        // A type without a switch can't be switched off, and that goes for an empty type too, so
        // both count.
        QTest::newRow("an unknown type counts")
            << mark << QJsonArray{notice("party", "2025-03-05 08:00:00"), notice("", "2025-03-05 08:00:00")}
            << QStringList{} << 2;
        // A type the backend makes up never reads another switch of the app.
        QTest::newRow("update and cat are not message switches")
            << mark
            << QJsonArray{notice("update", "2025-03-05 08:00:00"), notice("cat", "2025-03-05 09:00:00")}
            << QStringList{"update", "cat"} << 2;
        // The types to switch off come from Notifier::types(), while the notices are written out.
        // If a type listed here were missing there, its switch would stay on and the count would
        // be 1 instead of 0.
        QTest::newRow("every switched type off")
            << mark
            << QJsonArray{notice("reply", "2025-04-01 00:00:00"),  notice("like", "2025-04-01 00:00:00"),
                          notice("review", "2025-04-01 00:00:00"), notice("vip", "2025-04-01 00:00:00"),
                          notice("system", "2025-04-01 00:00:00"), notice("favup", "2025-04-01 00:00:00"),
                          notice("fixed", "2025-04-01 00:00:00")}
            << Notifier::types() << 0;
    }
    void unreadCount() {
        QFETCH(QString, seen);
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, off);
        QFETCH(int, unread);
        // The mark and the switches are stored before the refresh, because the refresh does the
        // counting. A stored mark also keeps the first-run rule, which would take the mark from
        // the inbox, out of these rows.
        prefs().setString(prefkeys::notifySeen, seen);
        for (const QString& type : off) prefs().setBool(prefkeys::notifyTypePrefix + type, false);
        _inbox.set(items);
        refresh();
        // The store keeps the whole inbox, undated and switched-off notices included; these rules
        // bear on the count alone.
        QCOMPARE(Notifier::items().size(), items.size());
        QCOMPARE(Notifier::unread().value(), unread);
        // A refresh leaves an existing mark where it was. Moving it is left to markAllRead().
        QCOMPARE(Notifier::seen(), seen);
    }

    // No mark is stored here, so the first refresh takes one from the inbox. Without that, a new
    // user would start with the whole history unread.
    void firstRunCountsWhatIsThereAsSeen() {
        // The newest comes first; an undated one on top does not become the mark.
        _inbox.set({notice("system", nullptr), notice("reply", "2025-03-01 12:30:00"),
                    notice("like", "2025-02-28 08:00:00"), notice("review", "2025-02-01 08:00:00")});
        refresh();
        QCOMPARE(Notifier::seen(), QStringLiteral("2025-03-01 12:30:00"));
        QCOMPARE(Notifier::unread().value(), 0);

        // The mark is now 12:30:00, so 12:31:00 is unread and the notice already there is not: 1.
        _inbox.set({notice("reply", "2025-03-01 12:31:00"), notice("reply", "2025-03-01 12:30:00")});
        refresh();
        QCOMPARE(Notifier::unread().value(), 1);
    }

    // With no dated notice there is nothing to take a mark from. Neither the refresh nor
    // markAllRead() writes one, and the text "null" must not end up as the mark.
    void noDatesLeaveTheMarkUnset() {
        _inbox.set({notice("system", nullptr), notice("system", "null")});
        refresh();
        QCOMPARE(Notifier::seen(), QString());
        await(Notifier::markAllRead());
        QCOMPARE(Notifier::seen(), QString());
        QCOMPARE(Notifier::unread().value(), 0);
    }

    // The mark moves to the date of the newest notice in the store, here that of the reply, and
    // both notices drop out of the count.
    void markAllRead() {
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        _inbox.set({notice("reply", "2025-03-02 00:00:00"), notice("like", "2025-03-01 00:00:00")});
        refresh();
        QCOMPARE(Notifier::unread().value(), 2);
        await(Notifier::markAllRead());
        QCOMPARE(Notifier::seen(), QStringLiteral("2025-03-02 00:00:00"));
        QCOMPARE(Notifier::unread().value(), 0);

        // Another account's older messages never move the mark back, so what was read before
        // does not come back unread.
        _inbox.set({notice("reply", "2024-06-01 00:00:00")});
        refresh();
        await(Notifier::markAllRead());
        QCOMPARE(Notifier::seen(), QStringLiteral("2025-03-02 00:00:00"));
    }

    // One failure by status and three by content: no JSON at all, JSON whose top level is not an
    // object, and an object whose items are not a list.
    void failuresChangeNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"坏了"})");
        QTest::newRow("not json") << 200 << QByteArray("<html>");
        QTest::newRow("a list") << 200 << QByteArray("[1,2]");
        QTest::newRow("items not a list") << 200 << QByteArray(R"({"items":"x"})");
    }
    void failuresChangeNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The first refresh puts one unread notice in the store, so there is something a bad
        // answer could destroy. The second one gets the scripted answer and must end normally,
        // with the item and the count untouched.
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        _inbox.set({notice("reply", "2025-03-02 00:00:00")});
        refresh();
        QCOMPARE(Notifier::unread().value(), 1);
        // Each body is sent as JSON, the HTML one too, so the store has to notice the problem from
        // the content and not from the content type.
        backend().script("GET", "/me/notifications", dev::Response::text(body, status, "application/json"));
        refresh();
        QCOMPARE(Notifier::items().size(), 1);
        QCOMPARE(Notifier::unread().value(), 1);
    }

    // A null list is a valid answer that means no notices, so it clears the store. A text in the
    // same place is a failure and changes nothing, as the "items not a list" row shows.
    void nullItemsEmptyTheStore() {
        _inbox.set({notice("reply", "2025-03-02 00:00:00")});
        refresh();
        backend().script("GET", "/me/notifications",
                         dev::Response::json(QJsonObject{{"items", QJsonValue::Null}}));
        refresh();
        QVERIFY(Notifier::items().isEmpty());
    }

    // ----------------------------------------------------------- polling

    void unforcedRefreshesWaitFortyFiveSeconds() {
        // The ticker's start sends the first request, and the gap is counted from there on the
        // hand-moved clock.
        NotifyTicker::start();
        QTRY_COMPARE(requests(), 1);
        _now += 30'000;
        // A change of pulse makes the ticker ask for an unforced refresh. The events are processed
        // before the count is compared, so a request set off by the change would have had its
        // chance.
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QCoreApplication::processEvents();
        QCOMPARE(requests(), 1);
        // 30,000 + 14,999 = 44,999 ms since the first request, one short of the gap, so nothing is
        // sent.
        _now += 14'999;
        await(Notifier::refresh());
        QCOMPARE(requests(), 1);
        // A failed request counts for the gap as well.
        backend().script("GET", "/me/notifications", dev::Response::error(503, "忙"));
        // At exactly 45,000 ms the gap is over and the request goes out. It gets the 503, and the
        // next 44,999 ms are blocked just as after a success.
        _now += 1;
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QTRY_COMPARE(requests(), 2);
        _now += 44'999;
        await(Notifier::refresh());
        QCOMPARE(requests(), 2);
        // Forced ones always go.
        await(Notifier::refresh(true));
        QCOMPARE(requests(), 3);
    }

    // The timer runs in real time while the gap is measured on _now. With _now standing still,
    // ticks alone send nothing, which is what tells the two apart.
    void timerPollsUnforced() {
        NotifyTicker::start();
        QCOMPARE(NotifyTicker::timer()->interval(), NotifyTicker::kPeriodMs);
        QTRY_COMPARE(requests(), 1);
        // The new period takes effect with the start() that follows, not on the timer already
        // running.
        NotifyTicker::setPeriodForTests(5);
        NotifyTicker::start();  // starts anew: one forced refresh, one timer
        QTRY_COMPARE(requests(), 2);
        // One step of 45 s lets a single tick through. That request begins a new gap, so the count
        // stops at 3.
        _now += 45'000;
        QTRY_COMPARE(requests(), 3);
        // The timer ticks on, but within 45 s nothing goes out.
        QTest::qWait(50);
        QCOMPARE(requests(), 3);
        // The period outlives the test, so it is put back before the ticker starts again. Deleting
        // the timer then ends the polling, which would otherwise go on into the next test and
        // spoil its request count.
        NotifyTicker::setPeriodForTests(NotifyTicker::kPeriodMs);
        NotifyTicker::start();
        delete NotifyTicker::timer();
    }

    // The clock is not moved, so the second request falls inside the 45 s gap and could not have
    // gone out unforced.
    void signInChangeForcesARefresh() {
        NotifyTicker::start();
        QTRY_COMPARE(requests(), 1);
        signIn("t2", 8);
        QTRY_COMPARE(requests(), 2);
        QCOMPARE(_inbox.tokens.last(), QStringLiteral("t2"));

        _inbox.set({notice("reply", "2025-03-02 00:00:00")});
        refresh();
        QCOMPARE(Notifier::items().size(), 1);
        await(Api::I().setAuth(QJsonValue::Null));
        // Signed out: the store empties without asking anyone.
        QTRY_VERIFY(Notifier::items().isEmpty());
        QCOMPARE(Notifier::unread().value(), 0);
        // The three are the start, the sign-in as t2 and the explicit refresh. Signing out added
        // none.
        QCOMPARE(requests(), 3);
        delete NotifyTicker::timer();
    }

    // An answer belongs to the token its request was sent with. If the account changes while it is
    // on its way, it must not fill the store of the next account.
    void answerForAnotherTokenIsDropped() {
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        _inbox.set({notice("reply", "2025-03-02 00:00:00")});
        _inbox.delayMs = 300;
        auto late = Notifier::refresh(true);
        // The request must have left with t1 before the account changes; otherwise it could carry
        // t2 and its answer would be valid. No ticker runs here, so the sign-in itself fetches
        // nothing and the store stays empty.
        QVERIFY(backend().waitForRequest("GET", "/me/notifications"));
        signIn("t2", 8);
        await(std::move(late));
        QVERIFY(Notifier::items().isEmpty());
        QCOMPARE(Notifier::unread().value(), 0);

        // And so is its 401: the store keeps what the new account has.
        _inbox.delayMs = 0;
        refresh();
        QCOMPARE(Notifier::unread().value(), 1);
        backend().script("GET", "/me/notifications", dev::Response::error(401, "请先登录").withDelay(300));
        auto refused = Notifier::refresh(true);
        // The third request is the one to be refused: the first was the late answer, the second
        // the refresh as t2. Waiting for it makes sure it was sent with t2 before t3 signs in.
        QVERIFY(backend().waitForRequests("GET", "/me/notifications", 3));
        signIn("t3", 9);
        await(std::move(refused));
        QCOMPARE(Notifier::unread().value(), 1);
    }

    // Both requests carry the same token, so here the order of sending decides and not the
    // account.
    void olderAnswerArrivingLaterIsDropped() {
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        // The script is used up by the first request and holds its answer for 400 ms. The second
        // request is served from the inbox without a delay and overtakes it.
        backend().script(
            "GET", "/me/notifications",
            dev::Response::json(QJsonObject{{"items", QJsonArray{notice("like", "2025-02-01 00:00:00")}}})
                .withDelay(400));
        auto slow = Notifier::refresh(true);
        QVERIFY(backend().waitForRequest("GET", "/me/notifications"));
        _inbox.set({notice("reply", "2025-03-02 00:00:00"), notice("reply", "2025-03-01 00:00:00")});
        refresh();
        QCOMPARE(Notifier::items().size(), 2);
        // The slow answer holds a single like. Had it been taken, the store would fall from two
        // items to one.
        await(std::move(slow));
        QCOMPARE(Notifier::items().size(), 2);
        QCOMPARE(Notifier::unread().value(), 2);
    }

    // ----------------------------------------------------------- the page

    void tapTargets_data() {
        // The kind is stored as an int, so the enum needs no registration as a meta type. The date
        // "d" is a filler that plays no part in the expected target.
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("id");
        using K = notices::Target::Kind;
        QTest::newRow("topic before app")
            << notice("reply", "d", {{"topic_id", 12}, {"app_id", 5}}) << int(K::Topic) << qint64(12);
        // Ids may arrive as text: "31" has to give the number 31.
        QTest::newRow("topic as text")
            << notice("like", "d", {{"topic_id", "31"}}) << int(K::Topic) << qint64(31);
        // A topic id of 0 counts as no topic, so the app id is used.
        QTest::newRow("app") << notice("favup", "d", {{"topic_id", 0}, {"app_id", 5}}) << int(K::App)
                             << qint64(5);
        QTest::newRow("negative ids open nothing")
            << notice("fixed", "d", {{"topic_id", -3}, {"app_id", -5}}) << int(K::None) << qint64(0);
        // The vip page is chosen by the type alone; there is no id to carry, so it stays 0.
        QTest::newRow("vip") << notice("vip", "d") << int(K::Vip) << qint64(0);
        QTest::newRow("system without ids") << notice("system", "d") << int(K::None) << qint64(0);
    }
    void tapTargets() {
        QFETCH(QJsonObject, item);
        QFETCH(int, kind);
        QFETCH(qint64, id);
        const notices::Target t = notices::targetOf(item);
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.id, id);
    }

    // The last two entries are the fallback: an unknown or empty type gets the same glyph as vip.
    void glyphs() {
        const QList<QPair<QString, QString>> table = {
            {"reply", "chat"},   {"like", "heart"},  {"review", "box"},
            {"vip", "spark"},    {"system", "bulb"}, {"favup", "rocket"},
            {"fixed", "shield"}, {"party", "spark"}, {"", "spark"}};
        for (const auto& [type, glyph] : table) QCOMPARE(notices::glyph(type), glyph);
    }

    // Past the mark lie the reply, the like and the favup, and the like is switched off, so 2 are
    // unread. The like gets no row either, which leaves five: reply, favup, vip, party, system,
    // with indexes 0 to 4.
    void pageListsMarksAndOpens() {
        prefs().setString(prefkeys::notifySeen, "2025-03-01 00:00:00");
        prefs().setBool("bv_n_like", false);
        _inbox.set({notice("reply", "2025-03-03 00:00:00",
                           {{"topic_id", 12}, {"app_id", 5}, {"text", "写得真好"}, {"sub", "你的帖子"}}),
                    notice("like", "2025-03-02 12:00:00", {{"topic_id", 13}}),
                    notice("favup", "2025-03-02 00:00:00", {{"app_id", 5}}),
                    notice("vip", "2025-02-01 00:00:00"), notice("party", "2025-01-01 00:00:00"),
                    notice("system", "2025-01-01 00:00:00")});
        refresh();
        QCOMPARE(Notifier::unread().value(), 2);

        QList<qint64> topics, apps;
        int vips = 0;
        // The page builders note which id was opened and return a blank widget, so a tap can be
        // followed without the real pages.
        routes::setTopicPage([&topics](qint64 id) {
            topics << id;
            return new QWidget;
        });
        routes::setAppPage([&apps](qint64 id, QJsonObject) {
            apps << id;
            return new QWidget;
        });
        routes::setVipPage([&vips] {
            ++vips;
            return new QWidget;
        });

        bvtest::Pane pane;
        auto* page = new NotificationsPage;
        pane.nav->push(page, noTransition());
        // The rows show at once with the mark from before this visit.
        QCOMPARE(page->rows().size(), 5);
        QCOMPARE(page->mark(), QStringLiteral("2025-03-01 00:00:00"));
        QTRY_VERIFY(!page->loading());
        // Opening the page marks the inbox as read, but the page goes on using the mark it took at
        // the start. The two new rows therefore keep their dot although the unread count is
        // already 0.
        QTRY_COMPARE(Notifier::seen(), QStringLiteral("2025-03-03 00:00:00"));
        QCOMPARE(Notifier::unread().value(), 0);
        QCOMPARE(page->findChildren<QWidget*>("noticeRowNew").size(), 2);
        QCOMPARE(page->findChildren<QWidget*>("noticeDot").size(), 2);
        auto* first = child<ElidedLabel>(page->rows().first(), "noticeSub");
        QCOMPARE(first->text(), QStringLiteral("「你的帖子」"));
        // Row 3 is the party notice, whose unknown type falls back to spark.
        QCOMPARE(child<Gi>(page->rows().at(3), "noticeGlyph")->name(), QStringLiteral("spark"));

        // Goes back from the page the previous tap opened, and waits until the list is on top
        // again before tapping the card of the next row.
        const auto tapRow = [&](int i) {
            if (pane.nav->top() != page) pane.nav->pop();
            QTRY_COMPARE(pane.nav->top(), static_cast<QWidget*>(page));
            auto* card = page->rows().at(i)->findChild<Brutal*>();
            QVERIFY(card);
            tap(card);
        };
        tapRow(0);
        QTRY_COMPARE(topics, QList<qint64>{12});
        tapRow(1);
        QTRY_COMPARE(apps, QList<qint64>{5});
        tapRow(2);
        QTRY_COMPARE(vips, 1);
        // The system notice has neither ids nor a page of its own, so the tap leaves the list on
        // top.
        tapRow(4);
        QCoreApplication::processEvents();
        QCOMPARE(pane.nav->top(), static_cast<QWidget*>(page));
    }

    // The backend still has a notice to give and the store held it until the sign-out. The page
    // must show neither, and must finish loading without an account.
    void pageForSignedOutShowsEmpty() {
        _inbox.set({notice("reply", "2025-03-03 00:00:00")});
        refresh();
        await(Api::I().setAuth(QJsonValue::Null));
        bvtest::Pane pane;
        auto* page = new NotificationsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(!page->loading());
        auto* empty = child<Empty>(page, "notificationsEmpty");
        QVERIFY(empty);
        QCOMPARE(empty->textLabel()->text(),
                 QStringLiteral("还没有消息\n有人回复、点赞你，或者投稿审核完，都会在这里告诉你"));
        QCOMPARE(Notifier::unread().value(), 0);
    }

    void pageShowsSpinnerUntilTheFirstAnswer() {
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        _inbox.set({notice("reply", "2025-03-03 00:00:00")});
        // Keeps the first answer away long enough for the spinner to be seen; the store is empty,
        // so there are no rows to show meanwhile.
        _inbox.delayMs = 300;
        bvtest::Pane pane;
        auto* page = new NotificationsPage;
        pane.nav->push(page, noTransition());
        QVERIFY(child<QWidget>(page, "notificationsSpinner"));
        QTRY_COMPARE(page->rows().size(), 1);
        // The mark was taken when the first row was made, after this visit's refresh but
        // before it was marked read: the row is new.
        QCOMPARE(page->mark(), QStringLiteral("2025-01-01 00:00:00"));
        QTRY_COMPARE(Notifier::seen(), QStringLiteral("2025-03-03 00:00:00"));
    }

    // The minutes run from 59 down to 00 and start over: i = 0 and i = 60 both give 10:59, i = 55
    // gives 10:04. Notices with equal dates must each keep a row.
    void longInboxIsMadeAsItScrolls() {
        QJsonArray many;
        for (int i = 0; i < 200; ++i)
            many.append(notice(
                "reply",
                qPrintable(QStringLiteral("2025-03-01 10:%1:00").arg(59 - i % 60, 2, 10, QChar('0')))));
        _inbox.set(many);
        refresh();
        bvtest::Pane pane({1000, 700});
        auto* page = new NotificationsPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->shownCount(), 200);
        // shownCount() is the number of notices the page stands for, rows() the widgets made so
        // far. The second must lag behind, or the whole inbox was built at once.
        QVERIFY(page->rows().size() < 200);
        QScrollBar* bar = page->scroll()->verticalScrollBar();
        // Jumping to the end makes more rows, which moves the end further down. The limit of 100
        // rounds lets the test fail instead of looping when no rows are added.
        for (int i = 0; i < 100 && page->rows().size() < 200; ++i) {
            QTRY_VERIFY(bar->maximum() > 0);
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(page->rows().size(), 200);
    }

    // The demo backend's inbox: a history that counts as seen on the first run, and notices
    // other areas add.
    void demoInbox() {
        // Replaces the gateway from init(), and with it the inbox route and the sign-in. The demo
        // backend answers the same path itself, so serveInbox() is not called again.
        _gateway.stop();
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        Api::setClockForTests([this] { return _now; });
        QVERIFY(signInDemo(*_gateway.backend));
        refresh();
        QVERIFY(Notifier::items().size() >= 5);
        QCOMPARE(Notifier::unread().value(), 0);
        const auto demo = backend().demo()->findUser("demo");
        QVERIFY(demo);
        // No date is passed, yet the notice is expected to count. Since undated notices don't,
        // this relies on addNotice() giving it one, newer than the mark taken on the first run.
        dev::addNotice(*backend().demo(), demo->id,
                       QJsonObject{{"type", "fixed"}, {"title", "你反馈的失效链接已修复"}, {"app_id", 1105}});
        refresh();
        QCOMPARE(Notifier::unread().value(), 1);
        QCOMPARE(notices::targetOf(Notifier::items().first()).id, 1105);
    }

    // ----------------------------------------------------------- settings

    void settingsSwitchStoresAndRecounts() {
        prefs().setString(prefkeys::notifySeen, "2025-01-01 00:00:00");
        _inbox.set({notice("like", "2025-03-03 00:00:00"), notice("reply", "2025-03-02 00:00:00")});
        refresh();
        QCOMPARE(Notifier::unread().value(), 2);
        const int before = requests();

        bvtest::Pane pane;
        auto* page = new NotifySettingsPage;
        pane.nav->push(page, noTransition());
        // The seven message types, then two switches that are not about messages. With nothing
        // stored, each of them must show as on.
        const QStringList keys = {"bv_n_reply", "bv_n_like",  "bv_n_review", "bv_n_vip", "bv_n_system",
                                  "bv_n_favup", "bv_n_fixed", "bv_n_update", "bv_n_cat"};
        for (const QString& key : keys) {
            QVERIFY2(page->row(key), qPrintable(key));
            QVERIFY(page->row(key)->value());
        }
        SwitchRow* like = page->row("bv_n_like");
        // Scripted before the tap, because the tap starts the refresh that is to fail.
        backend().script("GET", "/me/notifications", dev::Response::error(503, "忙"));
        tap(like);
        // Counted again at once, even when the refresh it starts fails.
        QCOMPARE(Notifier::unread().value(), 1);
        // The default passed is the opposite of the expected value, so a missing key fails the
        // comparison. The update switch below is read in the same way.
        QCOMPARE(prefs().getBool("bv_n_like", true), false);
        QVERIFY(prefs().contains("bv_n_like"));
        QVERIFY(!like->value());
        QTRY_COMPARE(requests(), before + 1);
        QCOMPARE(Notifier::unread().value(), 1);

        tap(page->row("bv_n_update"));
        QCOMPARE(prefs().getBool(prefkeys::notifyUpdate, true), false);
        tap(page->row("bv_n_update"));
        QCOMPARE(prefs().getBool(prefkeys::notifyUpdate, false), true);
    }

    // The rows take their values when the page is built, so the prefs are written first. The
    // bv_n_cat row reads prefkeys::catTalks, and the reply row, with nothing stored, falls back to
    // on.
    void settingsShowStoredValues() {
        prefs().setBool("bv_n_review", false);
        prefs().setBool(prefkeys::catTalks, false);
        NotifySettingsPage page;
        QVERIFY(!page.row("bv_n_review")->value());
        QVERIFY(!page.row("bv_n_cat")->value());
        QVERIFY(page.row("bv_n_reply")->value());
    }
};

// The class is declared in a .cpp file, so the moc output is included below it; without it the
// Q_OBJECT class would not link.
QTEST_MAIN(TestNotifications)
#include "test_notifications.moc"
