#include "detail/detail_cat.h"

#include "core/json.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "detail/ai_page.h"
#include "detail/ai_state.h"
#include "detail/ai_threads.h"
#include "detail/detail.h"
#include "mascot/cat_talk.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/support.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QWindow>
#include <QtTest>

namespace {

// A click delivered to the window at the point, so it finds its widget the way a real one
// does (masks and input-transparent parts included).
void clickAt(QWidget* w, QPoint local) {
    // The native window exists only once the widget has been shown, so the window must be on
    // screen before the first click.
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, local));
}

void click(QWidget* w) {
    clickAt(w, w->rect().center());
}

// The actions reach ran through this, so a Corner has to stay where it was made. The cat is a
// child of the window and is deleted with it.
struct Corner {
    QWidget window;
    DetailCat* cat;
    QStringList ran;
    Corner() {
        window.resize(400, 300);
        cat = new DetailCat({.onAsk = [this] { ran << "ask"; },
                             .onSimilar = [this] { ran << "similar"; },
                             .onExplain = [this] { ran << "explain"; },
                             .onTeach = [this] { ran << "teach"; }},
                            &window);
        cat->move(window.width() - DetailCat::kBox.width(), window.height() - DetailCat::kBox.height());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Null for a number outside the fan.
    QWidget* pill(int i) const { return cat->pillWidgets().value(i); }
    bool settled() const { return !cat->isAnimating(); }
};

}  // namespace

class TestDetailCat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    // Each row is a list of taps, cat or pill with its number, followed by the state expected at
    // the end.
    void taps_data() {
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("start") << QStringList{} << false << true << QStringList{};
        QTest::newRow("first tap opens the fan, never the assistant")
            << QStringList{"cat"} << true << false << QStringList{};
        QTest::newRow("closed pills ignore taps")
            << QStringList{"pill0", "pill1", "pill2"} << false << true << QStringList{};
        // Three taps give two questions: the first one opens the fan, and the next two ask without
        // closing it.
        QTest::newRow("cat while open asks and stays open")
            << QStringList{"cat", "cat", "cat"} << true << false << QStringList{"ask", "ask"};
        QTest::newRow("a pill folds the fan and runs its action")
            << QStringList{"cat", "pill0"} << false << false << QStringList{"similar"};
        QTest::newRow("each pill its own action") << QStringList{"cat", "pill1", "cat", "pill2"} << false
                                                  << false << QStringList{"explain", "teach"};
        // The second pill2 meets a closed fan and does nothing, hence a single teach. The fan then
        // opens again, but the hint that the first opening removed stays away.
        QTest::newRow("the bubble is gone for good")
            << QStringList{"cat", "pill2", "pill2", "cat"} << true << false << QStringList{"teach"};
    }
    void taps() {
        QFETCH(QStringList, taps);
        QFETCH(bool, open);
        QFETCH(bool, hint);
        QFETCH(QStringList, ran);
        Corner c;
        for (const QString& t : taps) {
            // The pills travel while the fan moves, so a click aimed at a pill's centre has to
            // wait until it is in place.
            QTRY_VERIFY(c.settled());
            if (t == "cat") {
                click(c.cat->catWidget());
            } else if (c.cat->isOpen()) {
                click(c.pill(t.back().digitValue()));
            } else {
                // A closed pill lies under the cat: only a tap sent to it straight reaches it.
                QTest::mouseClick(c.pill(t.back().digitValue()), Qt::LeftButton);
            }
        }
        QTRY_VERIFY(c.settled());
        QCOMPARE(c.cat->isOpen(), open);
        QCOMPARE(c.cat->showsHint(), hint);
        // The bubble needs both: the hint must still be due and the fan closed.
        QCOMPARE(c.cat->hintWidget()->isVisible(), hint && !open);
        QCOMPARE(c.ran, ran);
    }

    // Open pills sit at their places up and to the left of the cat; closed ones take no
    // taps, and what is under the empty parts of the box stays reachable.
    void placesAndRegion() {
        Corner c;
        const QRect box = c.cat->rect();
        QVERIFY(!c.cat->tapRegion().contains(box.topLeft() + QPoint(5, 5)));
        const QRegion catAndHint = QRegion(c.cat->catWidget()->geometry()) + c.cat->hintWidget()->geometry();
        // Closed pills lie under the cat, so their area overlaps parts that do take taps. Cat and
        // hint are subtracted first; whatever is left would be a spot where a closed pill still
        // catches clicks.
        const auto pillsOutside = [&c, &catAndHint] {
            for (QWidget* p : c.cat->pillWidgets())
                if (!(c.cat->tapRegion().intersected(p->geometry()) - catAndHint).isEmpty()) return false;
            return true;
        };
        QVERIFY(pillsOutside());
        QVERIFY(c.cat->tapRegion().contains(c.cat->hintWidget()->geometry()));

        click(c.cat->catWidget());
        QTRY_VERIFY(c.settled());
        const QList<DetailCat::PillLook>& looks = DetailCat::pillLooks();
        for (int i = 0; i < looks.size(); ++i) {
            QWidget* p = c.pill(i);
            // QRect's right() is the last pixel inside, so adding 1 gives the edge; the 3 is the
            // 2.5 of shadow room in whole pixels. With a box edge at 230 and a widget edge at 222,
            // the drawn pill ends at 219 and its distance is 11.
            QCOMPARE(p->property("label").toString(), looks[i].label);
            // The drawn pill ends 2.5 before its widget, which keeps the shadow's room.
            QCOMPARE(box.right() + 1 - (p->geometry().right() + 1 - 3), looks[i].right);
            QCOMPARE(box.bottom() + 1 - (p->geometry().bottom() + 1 - 3), looks[i].bottom);
            QVERIFY(c.cat->tapRegion().contains(p->geometry()));
        }
        QVERIFY(!c.cat->hintWidget()->isVisible());

        click(c.pill(1));
        QTRY_VERIFY(c.settled());
        QVERIFY(pillsOutside());
    }

    // The pills' fills are the same in both palettes, and so is their dark ink.
    void pillsReadableInDark() {
        C::assign(true);
        const auto restore = qScopeGuard([] { C::assign(false); });
        Corner c;
        click(c.cat->catWidget());
        QTRY_VERIFY(c.settled());
        const QList<DetailCat::PillLook>& looks = DetailCat::pillLooks();
        for (int i = 0; i < looks.size(); ++i) {
            const QImage shot = bvtest::grab(c.pill(i));
            const QColor fill = QColor::fromRgba(looks[i].color);
            // The label's darkest stroke against the fill: the middle of the text, clear
            // of the glyph before it and of the outline.
            double best = 1;
            const QRect label(32, shot.height() / 3, shot.width() - 32 - 14, shot.height() / 3);
            for (int y = label.top(); y <= label.bottom(); ++y)
                for (int x = label.left(); x <= label.right(); ++x)
                    best = std::min(best, C::luminance(QColor::fromRgba(shot.pixel(x, y))));
            const double contrast = (C::luminance(fill) + 0.05) / (best + 0.05);
            QVERIFY2(contrast >= 4.5, qPrintable(looks[i].label + QString::number(contrast)));
        }
    }

    // The order of the labels from the fan's top is the table's, and a pill fades in
    // through the values between while time runs.
    void unfoldsOverTime() {
        // Time runs in this test alone, because at scale 0 there is no movement to observe. It
        // goes back to 0 below for the tests that follow.
        timescale::set(1);
        Corner c;
        click(c.cat->catWidget());
        QVERIFY(c.cat->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(c.settled(), 3000);
        timescale::set(0);
        QVERIFY(c.pill(0)->y() < c.pill(1)->y());
        QVERIFY(c.pill(1)->y() < c.pill(2)->y());
        QVERIFY(c.pill(0)->x() > c.pill(2)->x());
    }

    // An action that removes the cat (the assistant opening hides it) is safe.
    void actionMayRemoveTheCat() {
        Corner c;
        QPointer<DetailCat> cat = c.cat;
        // Replaces the whole set of actions, with only onSimilar given. deleteLater puts the
        // deletion off until the event loop runs, when the click has been handled; the QPointer
        // then turns null.
        c.cat->setActions({.onSimilar = [&c] { c.cat->deleteLater(); }});
        click(c.cat->catWidget());
        QTRY_VERIFY(c.settled());
        click(c.pill(0));
        QTRY_VERIFY(!cat);
    }

    // The detail page's actions open the app's own assistant in the bubble form; the
    // corner cat goes while it shows and comes back closed, with its bubble.
    void pageActions_data() {
        QTest::addColumn<int>("pill");  // -1: the cat tapped while the fan is open
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("task");
        QTest::addColumn<bool>("sent");
        // Asking just writes the prompt into the input for the user to finish, while the three
        // pills send theirs at once. The last column tells these apart.
        QTest::newRow("ask") << -1 << "我正在看「Demo 播放器」，想问问这个项目。"
                             << "围绕这个项目回答用户后续问题，必要时先搜索核对资料。" << false;
        QTest::newRow("similar") << 0 << "帮我找几个和「Demo 播放器」类似的开源应用。"
                                 << "查找真实存在、功能类似的开源应用" << true;
        QTest::newRow("explain") << 1 << "帮我解读一下「Demo 播放器」。"
                                 << "用普通人听得懂的话解读" << true;
        QTest::newRow("teach") << 2 << "教我用「Demo 播放器」。"
                               << "根据项目官方文档和可靠教程教我使用" << true;
    }
    void pageActions() {
        QFETCH(int, pill);
        QFETCH(QString, prompt);
        QFETCH(QString, task);
        QFETCH(bool, sent);
        bvtest::GatewayPerTest gateway;
        QVERIFY(gateway.start());
        // The rows share app 77, and a conversation is kept per app. Without the reset a row would
        // continue the one before it and the message count would be off.
        AiThreads::resetForTests();
        // The record is refused, so the page and the assistant have to work from the seed alone.
        gateway.backend->server().route("GET", "/apps/\\d+", [](const dev::Request&) {
            return dev::Response::error(404, QStringLiteral("没有"));
        });
        gateway.backend->server().route("POST", "/ai/chat", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"reply", "好的"}});
        });
        bvtest::Pane pane(QSize(1200, 760));
        auto* page = new DetailPage(
            77, QJsonObject{
                    {"id", 77}, {"title", "Demo 播放器"}, {"summary", "放视频"}, {"repo", "demo/player"}});
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(page->cornerCat() && page->cornerCat()->isVisible());
        DetailCat* cat = page->cornerCat();
        // 8 from the right edge, 10 above the bottom; taps land only on the cat's parts.
        QWidget* slot = page->findChild<QWidget*>(QStringLiteral("detailCatSlot"));
        // On a page of 1200 by 760 this puts the slot at x = 962 and y = 560.
        QTRY_COMPARE(slot->geometry(),
                     QRect(QPoint(page->width() - 8 - 230, page->height() - 10 - 190), QSize(230, 190)));
        // The slot's mask has to follow the cat's tap region, or the slot would block the page
        // under its empty parts. It is compared closed here and once more with the fan open, when
        // the region is another.
        QCOMPARE(slot->mask(), cat->tapRegion());
        click(cat->catWidget());
        QTRY_VERIFY(cat->isOpen() && !cat->isAnimating());
        QCOMPARE(slot->mask(), cat->tapRegion());
        // The first tap opened the fan and no other page.
        QCOMPARE(pane.nav->top(), page);
        click(pill < 0 ? cat->catWidget() : cat->pillWidgets()[pill]);

        QTRY_VERIFY(qobject_cast<AiPage*>(pane.nav->top()));
        auto* ai = qobject_cast<AiPage*>(pane.nav->top());
        QCOMPARE(ai->options().projectKey, QStringLiteral("app:77"));
        QCOMPARE(ai->state()->scope(), QStringLiteral("app:77"));
        QCOMPARE(ai->state()->projectName(), QStringLiteral("Demo 播放器"));
        QCOMPARE(ai->form(), AiPage::Form::Bubble);
        const QString context = json::str(ai->state()->thread(), "contextPrompt");
        QVERIFY(context.contains(QStringLiteral("项目名称：Demo 播放器")));
        QVERIFY(context.endsWith(task) || context.contains(task));
        QVERIFY(CatTalk::hidden().value());
        QTRY_VERIFY(!page->cornerCat());
        if (sent) {
            QVERIFY(gateway.backend->server().waitForRequests("POST", "/ai/chat"));
            // The prompt and the reply to it; the prompt is the first of the two.
            QTRY_COMPARE(ai->state()->messages().size(), 2);
            QCOMPARE(json::str(ai->state()->messages()[0].toObject(), "content"), prompt);
        } else {
            // That nothing was sent can be told only after the opening has ended and the waiting
            // events have run, since a late send would otherwise be missed.
            QTRY_VERIFY(!pane.nav->isAnimating());
            QCoreApplication::processEvents();
            QCOMPARE(ai->input()->toPlainText(), prompt);
            QCOMPARE(gateway.backend->server().count("POST", "/ai/chat"), 0);
        }
        const QString thread = ai->state()->threadId();

        ai->dismiss();
        QTRY_VERIFY(!CatTalk::hidden().value());
        QTRY_VERIFY(page->cornerCat() && page->cornerCat()->isVisible());
        QVERIFY(!page->cornerCat()->isOpen());
        QVERIFY(page->cornerCat()->showsHint());

        // A second action about the same app continues the same conversation.
        page->_askAi(DetailPage::AiAsk::Ask);
        QTRY_VERIFY(qobject_cast<AiPage*>(pane.nav->top()));
        QCOMPARE(qobject_cast<AiPage*>(pane.nav->top())->state()->threadId(), thread);
        qobject_cast<AiPage*>(pane.nav->top())->dismiss();
        QTRY_VERIFY(!CatTalk::hidden().value());
        gateway.stop();
    }
};

QTEST_MAIN(TestDetailCat)
#include "test_detail_cat.moc"
