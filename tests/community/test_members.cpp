/*
 * Checks the strip of active members and the member page that a tap on it opens. The rules for
 * ring colours, ids, header texts and motion are called directly, while the widgets run in a pane
 * against a test backend. Its routes are set before a widget is shown, because the widgets load by
 * themselves. Most motion checks pass the time in by hand through `tick`, so that offsets can be
 * compared with worked-out steps. The backend also counts requests, which shows where a page may
 * ask once, again or not at all.
 */
#include "community/active_members.h"

#include "community/active_members_slot.h"
#include "community/member_page.h"
#include "community/members_logic.h"
#include "community/round_avatar.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/routes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>

using namespace apitest;
using bvtest::child;
using bvtest::tap;

namespace {

QJsonObject member(int id, const QString& name) {
    return QJsonObject{{"id", id}, {"name", name}, {"avatar", ""}};
}

// Index i gives id 100 + i and a name ending in i, so a test can tell which member it got.
QJsonArray someMembers(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(member(100 + i, QStringLiteral("成员%1").arg(i)));
    return out;
}

QJsonObject app(int id) {
    return QJsonObject{{"id", id}, {"title", QStringLiteral("应用 %1").arg(id)}, {"summary", "一句话。"}};
}

// The event goes straight to the widget and is handled before sendEvent returns, so the hover
// checks need no real cursor movement.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

}  // namespace

class TestMembers : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    void serveActive(QJsonArray items) {
        // The handler holds its own copy of `items`, because it runs after this function has
        // returned.
        backend().route("GET", "/members/active", [items](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", items}});
        });
    }

    // A strip shown in a pane, once its list has come.
    ActiveMembers* strip(bvtest::Pane& pane) {
        // The layout makes `holder` the parent of the strip, and the stretch takes the spare
        // height so that the strip keeps its own. Null comes back if the list does not settle in
        // time, so callers check the result before using it.
        auto* holder = new QWidget;
        auto* lay = new QVBoxLayout(holder);
        auto* members = new ActiveMembers;
        lay->addWidget(members);
        lay->addStretch(1);
        pane.nav->push(holder, noTransition());
        if (!bvtest::waitFor([members] { return members->settled(); })) return nullptr;
        return members;
    }

private Q_SLOTS:
    // ------------------------------------------------------------------ rules

    void rings() {
        // Hues are spread evenly from 0 to 255 with both ends used: the middle one of three gets
        // 255 * 1 / 2 = 127.5. A single member leaves no span to divide and gets 0.
        QCOMPARE(members::ringHue(0, 3), 0.0);
        QCOMPARE(members::ringHue(1, 3), 127.5);
        QCOMPARE(members::ringHue(2, 3), 255.0);
        QCOMPARE(members::ringHue(0, 1), 0.0);
        const QColor first = members::ringColor(0, 3);
        QCOMPARE(first.hsvHue(), 0);
        // QColor keeps its parts as 16-bit integers, so saturation and value come back slightly
        // rounded and need a tolerance.
        QVERIFY(qAbs(first.hsvSaturationF() - 0.77) < 0.01 && qAbs(first.valueF() - 0.93) < 0.01);
        // 255 stops short of the full 360 degrees, so the last ring does not come round to the red
        // of the first.
        QCOMPARE(members::ringColor(2, 3).hsvHue(), 255);
    }

    void pathIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("expected");  // 0: none
        // An id becomes part of a request path, so only a positive whole number in plain digits
        // passes, with spaces around it trimmed.
        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("spaces") << " 7 " << qint64(7);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("negative") << "-3" << qint64(0);
        QTest::newRow("fraction") << "1.5" << qint64(0);
        QTest::newRow("exponent") << "1e3" << qint64(0);
        // Let through, a slash or a question mark would turn the request into one for another path
        // or add a query to it.
        QTest::newRow("path") << "12/../admin" << qint64(0);
        QTest::newRow("query") << "12?user=me" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // Twenty-one digits do not fit into 64 bits and must give none, not a wrapped number.
        QTest::newRow("too long") << "123456789012345678901" << qint64(0);
        // Unicode counts these as digits too, but only the ASCII ones are accepted.
        QTest::newRow("full-width digits") << "１２" << qint64(0);
    }
    void pathIds() {
        QFETCH(QString, id);
        QFETCH(qint64, expected);
        QCOMPARE(members::pathId(id).value_or(0), expected);
    }

    void headerTexts() {
        // The second argument is the fallback, used when the name is missing as well as when it is
        // null.
        QCOMPARE(members::shownName(QJsonObject{{"name", "小蓝鲸"}}, "旧名"), QStringLiteral("小蓝鲸"));
        QCOMPARE(members::shownName(QJsonObject{}, "旧名"), QStringLiteral("旧名"));
        QCOMPARE(members::shownName(QJsonObject{{"name", QJsonValue::Null}}, "旧名"), QStringLiteral("旧名"));
        QCOMPARE(members::shownBio(QJsonObject{{"bio", "  \n "}}), QString());
        QCOMPARE(members::shownBio(QJsonObject{{"bio", " 你好 "}}), QStringLiteral("你好"));
    }

    void motion() {
        // `tick` gives the new offset, or nothing when the strip must stand still. The speed is 18
        // units a second, so 0.05 s makes 0.9. The first frame has no earlier one to measure from
        // and only leaves its time behind.
        members::StripMotion m;
        members::StripMotion::Frame f{.seconds = 1.0, .offset = 0, .count = 3};
        QVERIFY(!m.tick(f));  // no earlier frame
        f.seconds = 1.05;
        QCOMPARE(*m.tick(f), 0.9);
        // A frame after a pause moves nothing, the one after it does.
        f.seconds = 1.5;
        QVERIFY(!m.tick(f));
        f.seconds = 1.55;
        QCOMPARE(*m.tick(f), 0.9);
        // After one pass over three members (162) it starts again.
        f.offset = 161.5;
        f.seconds = 1.6;
        QVERIFY(qAbs(*m.tick(f) - 0.4) < 1e-9);
        // Held: hovering, pressing, scrolling, not laid out, animations off.
        for (int hold = 0; hold < 5; ++hold) {
            // The first tick of each round sets the time base, and the second follows after 0.05
            // s, a gap that would normally move the strip. Without the first, the long gap between
            // rounds would give nothing by itself and the hold would go untested.
            members::StripMotion::Frame h{.seconds = 2.0 + hold, .offset = 10, .count = 3};
            h.hovering = hold == 0;
            h.pressing = hold == 1;
            h.userScrolling = hold == 2;
            h.ready = hold != 3;
            h.animationsOff = hold == 4;
            m.tick(h);
            h.seconds += 0.05;
            QVERIFY2(!m.tick(h), qPrintable(QString::number(hold)));
        }
        // Moving on after a hover starts from the same offset at the next frame.
        f = {.seconds = 9.0, .offset = 42, .count = 3, .hovering = true};
        m.tick(f);
        f.seconds = 9.05;
        f.hovering = false;
        QCOMPARE(*m.tick(f), 42.9);
    }

    // ------------------------------------------------------------------ the strip

    void stripRunsAndHolds() {
        serveActive(someMembers(3));
        bvtest::Pane pane;
        ActiveMembers* members = strip(pane);
        QVERIFY(members);
        QTRY_VERIFY(members->isVisible());
        QVERIFY(members->ticking());
        MemberStrip* s = members->strip();
        QCOMPARE(s->members().size(), 3);
        // Endless: more items than members fill the width, named for screen readers.
        QVERIFY(s->items().size() > 3);
        // With three members, item 3 begins the second pass and is member 0 again.
        QCOMPARE(s->items().at(3)->accessibleName(), QStringLiteral("成员0"));
        auto* ring = s->items().at(0)->findChild<RoundAvatar*>();
        QVERIFY(ring);

        // The first call sets the time base, and the second moves the strip by 0.05 * 18 = 0.9.
        members->tick(100.0);
        members->tick(100.05);
        QCOMPARE(s->offset(), 0.9);
        enter(s);
        // The strip is held, but the time is noted. The tick after the pointer leaves therefore
        // adds one step of 0.9, to 1.8, and does not catch up on the hover.
        members->tick(100.1);
        QCOMPARE(s->offset(), 0.9);
        leave(s);
        members->tick(100.15);
        QVERIFY(qAbs(s->offset() - 1.8) < 1e-9);
        // A press holds it too, on an avatar as between them.
        QTest::mousePress(s->items().at(1), Qt::LeftButton);
        members->tick(100.2);
        QVERIFY(qAbs(s->offset() - 1.8) < 1e-9);
        // Let go beside it: no tap.
        QTest::mouseRelease(s->items().at(1), Qt::LeftButton, {}, QPoint(-20, -20));
        QCOMPARE(pane.nav->depth(), 2);
        QVERIFY(!s->pressing());
        leave(s);  // the pointer went away after the press

        // The real ticker moves it while it is watched.
        QApplication::setActiveWindow(&pane.window);
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        // No tick is called by hand from here on, so a growing offset can only come from the
        // strip's own ticker.
        const double before = s->offset();
        QTRY_VERIFY(s->offset() > before);
    }

    void stripStopsWhenHidden() {
        serveActive(someMembers(4));
        bvtest::Pane pane;
        ActiveMembers* members = strip(pane);
        QVERIFY(members);
        QTRY_VERIFY(members->ticking());
        members->hide();
        // Checked at once and not polled: the ticker must stop and start within hide() and show()
        // themselves.
        QVERIFY(!members->ticking());
        members->show();
        QVERIFY(members->ticking());
    }

    void oneMemberStandsStill() {
        serveActive(someMembers(1));
        bvtest::Pane pane;
        ActiveMembers* members = strip(pane);
        QVERIFY(members);
        QTRY_VERIFY(members->isVisible());
        // A single member is not repeated to fill the width. The ticks by hand then show that the
        // strip also stays put by rule, not merely because its ticker is off.
        QCOMPARE(members->strip()->items().size(), 1);
        QVERIFY(!members->ticking());
        members->tick(1.0);
        members->tick(1.05);
        QCOMPARE(members->strip()->offset(), 0.0);
    }

    void nobodyOrFailureTakesNoSpace_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("empty list") << false;
        QTest::newRow("failed request") << true;
    }
    void nobodyOrFailureTakesNoSpace() {
        QFETCH(bool, fail);
        if (fail)
            backend().route("GET", "/members/active",
                            [](const dev::Request&) { return dev::Response::error(500, "坏了"); });
        else
            serveActive({});
        bvtest::Pane pane;
        // Built here and not through `strip`, because the layout must have no margins, spacing or
        // stretch. Any height in the size hint would then come from the strip, which has to give 0
        // when hidden.
        auto* holder = new QWidget;
        auto* lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto* members = new ActiveMembers;
        lay->addWidget(members);
        pane.nav->push(holder, noTransition());
        QTRY_VERIFY(members->settled());
        QVERIFY(members->isHidden());
        QVERIFY(!members->ticking());
        QCOMPARE(holder->layout()->sizeHint().height(), 0);
    }

    void tapOpensTheMemberPage() {
        serveActive(someMembers(3));
        bvtest::Pane pane;
        ActiveMembers* members = strip(pane);
        QVERIFY(members);
        QTRY_VERIFY(members->isVisible());
        // 4 % 3 = 1, so the tap hits a repeated copy of member 1, which must lead to the same page
        // as the first: id 100 + 1.
        tap(members->strip()->items().at(4));  // member 1 of the second pass
        QTRY_VERIFY(qobject_cast<UserPage*>(pane.nav->top()));
        auto* page = qobject_cast<UserPage*>(pane.nav->top());
        QCOMPARE(page->id(), QStringLiteral("101"));
        QCOMPARE(page->shownName(), QStringLiteral("成员1"));
    }

    void feedSlotGivesTheStrip() {
        serveActive({});
        // The unique_ptr deletes the widget at the end, as it is put into no parent here.
        std::unique_ptr<QWidget> w(activeMembersStrip());
        QVERIFY(qobject_cast<ActiveMembers*>(w.get()));
    }

    // ------------------------------------------------------------------ the member page

    void header_data() {
        // The columns `name` and `bio` hold what must show once the profile is in. The row without
        // a name keeps the one that the page was opened with.
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("bio");
        QTest::newRow("whole") << QJsonObject{{"id", 7}, {"name", "小蓝鲸"}, {"bio", " 爱折腾 "}} << "小蓝鲸"
                               << "爱折腾";
        QTest::newRow("without name") << QJsonObject{{"id", 7}, {"bio", "你好"}} << "打开时的名字"
                                      << "你好";
        QTest::newRow("blank bio") << QJsonObject{{"id", 7}, {"name", "阿泽"}, {"bio", "   "}} << "阿泽"
                                   << "";
    }
    void header() {
        QFETCH(QJsonObject, profile);
        QFETCH(QString, name);
        QFETCH(QString, bio);
        backend().route("GET", "/members/7/profile",
                        [profile](const dev::Request&) { return dev::Response::json(profile); });
        bvtest::Pane pane;
        auto* page = new UserPage("7", "打开时的名字");
        pane.nav->push(page, noTransition());
        // The reply is not in yet, so the page shows the name it was given and no blank header.
        QCOMPARE(page->shownName(), QStringLiteral("打开时的名字"));
        QTRY_VERIFY(page->profileLoaded());
        QCOMPARE(page->shownName(), name);
        QCOMPARE(page->shownBio(), bio);
        QCOMPARE(page->currentTab(), 0);
        // Drawn again, it does not ask again.
        pane.window.resize(900, 700);
        page->update();
        QCoreApplication::processEvents();
        QCOMPARE(backend().count("GET", "/members/7/profile"), 1);
    }

    void missingMember() {
        // One pattern refuses both requests, the profile and the works, so the whole page meets a
        // member who is gone.
        backend().route("GET", "/members/9/(profile|works)",
                        [](const dev::Request&) { return dev::Response::error(404, "用户不存在"); });
        bvtest::Pane pane;
        auto* page = new UserPage("9", "已注销的用户");
        pane.nav->push(page, noTransition());
        // Settled means that the request has ended, loaded that it brought a profile. A 404 gives
        // the first without the second, and the page keeps its opening name.
        QTRY_VERIFY(page->profileSettled());
        QVERIFY(!page->profileLoaded());
        QCOMPARE(page->shownName(), QStringLiteral("已注销的用户"));
        // isVisibleTo asks whether the placeholder would show if the avatar did, so the result
        // does not depend on the window being on screen.
        QVERIFY(page->avatar()->placeholder()->isVisibleTo(page->avatar()));
        page->setTab(1);
        QTRY_COMPARE(page->contributions()->state(), Contributions::State::Failed);
        QVERIFY(child<QWidget>(page->contributions(), "contributionsRetry"));
    }

    void idThatIsNoNumberAsksNothing() {
        bvtest::Pane pane;
        auto* page = new UserPage("../admin", "某人");
        pane.nav->push(page, noTransition());
        QCoreApplication::processEvents();
        // Neither tab's content is created, as both need a valid id, and a notice stands in their
        // place. The pattern below matches all paths, so the 0 covers every GET to the backend.
        QVERIFY(!page->feed() && !page->contributions());
        QVERIFY(child<QWidget>(page, "userMissing"));
        QCOMPARE(backend().count("GET", ".*"), 0);
    }

    void worksStates() {
        // Atomic, so the handler may read it on another thread while the test changes it.
        std::atomic<int> mode = 0;  // 0 empty, 1 failure, 2 two apps
        backend().route("GET", "/members/5/works", [&mode](const dev::Request&) {
            if (mode == 1) return dev::Response::error(503, "忙");
            QJsonArray items;
            if (mode == 2) items = {app(1101), app(1102)};
            return dev::Response::json(QJsonObject{{"items", items}, {"pages", 1}});
        });
        bvtest::Pane pane;
        auto* page = new UserPage("5", "momo");
        pane.nav->push(page, noTransition());
        // Asked for when its tab is first shown.
        QCoreApplication::processEvents();
        QCOMPARE(backend().count("GET", "/members/5/works"), 0);
        page->setTab(1);
        QTRY_COMPARE(page->contributions()->state(), Contributions::State::Empty);
        auto* empty = child<ElidedLabel>(page->contributions(), "contributionsEmpty");
        QVERIFY(empty);
        QCOMPARE(empty->text(), QStringLiteral("暂无已上架投稿"));

        mode = 1;
        page->contributions()->reload();
        QTRY_COMPARE(page->contributions()->state(), Contributions::State::Failed);
        // Switched before the tap, so that the retry meets a backend that answers again.
        mode = 2;
        auto* retry = child<QWidget>(page->contributions(), "contributionsRetry");
        QVERIFY(retry);
        tap(retry);
        // A second press while it runs sends nothing more.
        page->contributions()->reload();
        QTRY_COMPARE(page->contributions()->state(), Contributions::State::Shown);
        QCOMPARE(backend().count("GET", "/members/5/works"), 3);
        QCOMPARE(page->contributions()->rows().size(), 2);
        // Switching tabs back and forth does not ask again.
        page->setTab(0);
        page->setTab(1);
        QCoreApplication::processEvents();
        QCOMPARE(backend().count("GET", "/members/5/works"), 3);
    }
};

// QTEST_MAIN sets up the application object that widgets need before the slots run.
QTEST_MAIN(TestMembers)
#include "test_members.moc"
