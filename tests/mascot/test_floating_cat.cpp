#include "mascot/floating_cat.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/cat_clearance.h"
#include "mascot/cat_rest.h"
#include "mascot/mascot.h"
#include "shell/shell.h"
#include "support/fake_window_manager.h"
#include "support/support.h"
#include "ui/keep_clear.h"
#include "ui/navigator.h"
#include "ui/page_scroll.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The cat on a bare window, as the shell's content area would hold it.
struct CatHost {
    QWidget window;
    FloatingCat* cat = nullptr;
    QList<bool> opened;
    qint64 now = 1'900'000'000'000;
    QList<double> draws;

    explicit CatHost(QSize size = QSize(900, 560)) {
        window.resize(size);
        cat = new FloatingCat([this](bool left) { opened << left; }, &window);
        cat->setGeometry(window.rect());
        cat->logic().setClock([this] { return now; });
        // Wander ticks only hop unless a test lines up its own draws.
        cat->logic().setRandom([this] { return draws.isEmpty() ? 0.0 : draws.takeFirst(); });
        window.show();
    }
    FloatingCatLogic& logic() { return cat->logic(); }
    QString bubble() { return logic().bubble().value_or(QString()); }
    void tapCat() { QTest::mouseClick(cat->hitBox(), Qt::LeftButton, {}, cat->hitBox()->rect().center()); }
    // The greeting comes 1.5 s after creation; tests that count bubbles let it pass first.
    bool greeted() {
        return bvtest::waitFor([this] { return bubble() == CatTalk::greeting(); });
    }
};

// The cat on a tab, the first page of a navigator, under which a sheet may come.
struct CatOnTab {
    Navigator nav;
    FloatingCat* cat = nullptr;

    CatOnTab() {
        nav.resize(900, 560);
        auto* tab = new QWidget;
        cat = new FloatingCat([](bool) {}, tab);
        nav.push(tab, noTransition());
        nav.show();
        cat->setGeometry(tab->rect());
    }
    // A see-through page over the whole tab.
    void pushSheet(Transition sheet) {
        sheet.opaque = false;
        nav.push(new QWidget, sheet);
    }
};

// A page under the cat that counts its paints.
class PaintCountingPage : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    QColor colour = QColor(Qt::darkRed);

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

}  // namespace

class TestFloatingCat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        QCoro::waitFor(Api::I().init());
        QVERIFY(Api::I().initialised());
        timescale::set(0.1);
    }
    void cleanup() {
        Api::I().prefs().remove(QStringLiteral("bv_n_cat"));
        Api::I().online.set(0);
        while (CatTalk::hidden().value()) CatTalk::unhide();
    }

    void startsOnTheFloorAndGreets() {
        CatHost h;
        QVERIFY(h.cat->hitBox());
        const CatGeometry g = h.cat->geometryNow();
        QCOMPARE(g.box, QPointF(900 - 80, 560 - 84));
        QVERIFY(h.logic().zapAnimation().state() != QAbstractAnimation::Running);
        QVERIFY(h.greeted());
        QCOMPARE(h.cat->hitBox()->geometry(), QRect(820, 476, 76, 80));
        QVERIFY(!h.cat->badgeShown());
    }

    void taps_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("mood");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("line");
        QTest::newRow("one opens the assistant") << 1 << int(CatMood::normal) << true << QString();
        QTest::newRow("two say a line")
            << 2 << int(CatMood::happy) << false << QStringLiteral("嘿嘿～被你发现啦");
        QTest::newRow("three make it dizzy")
            << 3 << int(CatMood::dizzy) << false << QStringLiteral("别戳啦，晕了晕了～");
        QTest::newRow("five still dizzy")
            << 5 << int(CatMood::dizzy) << false << QStringLiteral("别戳啦，晕了晕了～");
    }
    void taps() {
        QFETCH(int, count);
        QFETCH(int, mood);
        QFETCH(bool, opens);
        QFETCH(QString, line);
        CatHost h;
        QVERIFY(h.greeted());
        const QString greeting = h.bubble();
        QElapsedTimer clock;
        qint64 openedAfter = -1;
        connect(&h.logic(), &FloatingCatLogic::openRequested, this, [&] { openedAfter = clock.elapsed(); });
        clock.start();
        // Clicks are delivered without spinning the event loop, so no timer fires between them.
        for (int i = 0; i < count; ++i) h.tapCat();
        QCOMPARE(h.logic().taps(), count);
        QTRY_COMPARE(h.logic().taps(), 0);
        if (opens) {
            QTRY_COMPARE(h.opened.size(), 1);
            // 280 ms of the tap window and 260 ms more (timers may run a little early).
            QVERIFY(openedAfter >= 0.9 * 540 * timescale::get());
            // Standing at the right edge of the window: not the left half.
            QCOMPARE(h.opened.first(), false);
            QCOMPARE(int(h.logic().currentMood()), mood);
            QVERIFY(h.bubble().isEmpty() || h.bubble() == greeting);
        } else {
            QCOMPARE(int(h.logic().currentMood()), mood);
            QCOMPARE(h.bubble(), line);
            QTest::qWait(int(300 * timescale::get()));
            QVERIFY(h.opened.isEmpty());
        }
    }

    void tapOnTheLeftOpensLeft() {
        CatHost h;
        QTest::mousePress(h.cat->hitBox(), Qt::LeftButton, {}, QPoint(38, 40));
        QTest::mouseMove(h.cat->hitBox(), QPoint(38 - 10, 40));
        // The box follows the pointer, so each step lands beside its centre again.
        for (int i = 0; i < 21; ++i) QTest::mouseMove(h.cat->hitBox(), QPoint(38 - 20, 40 - 20));
        QVERIFY(h.logic().dragging());
        QCOMPARE(h.cat->geometryNow().box, QPointF(390, 56));  // held where the pointer is
        QCOMPARE(h.cat->catRect().topLeft(), QPointF(390, 56));
        QVERIFY(!h.logic().frameParams().shadow);
        QTest::mouseRelease(h.cat->hitBox(), Qt::LeftButton, {}, QPoint(38, 40));
        QVERIFY(!h.logic().dragging());
        QCOMPARE(h.logic().currentMood(), CatMood::happy);
        QCOMPARE(*h.logic().x(), 390.0);
        // It falls back to the floor at its new place.
        QCOMPARE(h.cat->geometryNow().box, QPointF(390, 476));
        QTRY_COMPARE(h.cat->catRect().topLeft(), QPointF(390, 476));
        h.tapCat();
        QTRY_COMPARE(h.opened, QList<bool>({true}));
    }

    void longPressPets() {
        CatHost h;
        QTest::mousePress(h.cat->hitBox(), Qt::LeftButton, {}, QPoint(30, 30));
        QTRY_COMPARE(h.bubble(), QStringLiteral("最喜欢你啦 ♥"));
        QCOMPARE(h.logic().currentMood(), CatMood::happy);
        QTest::mouseRelease(h.cat->hitBox(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(h.logic().taps(), 0);  // a long press is no tap
    }

    void asleepAfterFortySecondsIdle() {
        CatHost h;
        h.now += 40'999;  // 40 whole seconds: not yet
        h.logic().wander();
        QCOMPARE(h.logic().currentMood(), CatMood::normal);
        h.now += 1;
        h.logic().wander();
        QCOMPARE(h.logic().currentMood(), CatMood::sleep);
        QVERIFY(h.cat->snoreShown());
        // At its first place, the right edge, the whole mark stays inside the area.
        QVERIFY(h.cat->snoreRect().right() <= h.cat->width());
        QCOMPARE(h.cat->snoreRect().top(), h.cat->geometryNow().snore.y());
        QVERIFY(std::abs(h.logic().frameParams().tail) <= 0.03);
        // Still asleep on the next tick, without a timer that would end it.
        h.logic().wander();
        QCOMPARE(h.logic().currentMood(), CatMood::sleep);
        h.tapCat();
        QCOMPARE(h.logic().currentMood(), CatMood::normal);
        QCOMPARE(h.logic().taps(), 1);
        QCOMPARE(h.logic().lastActive(), h.now);
    }

    void walkDurations_data() {
        QTest::addColumn<double>("distance");
        QTest::addColumn<int>("ms");
        QTest::newRow("60 px") << 60.0 << 840;
        QTest::newRow("180 px") << 180.0 << 2520;
        QTest::newRow("10 px") << 10.0 << 400;
        QTest::newRow("none") << 0.0 << 400;
        QTest::newRow("far") << 400.0 << 3000;
    }
    void walkDurations() {
        QFETCH(double, distance);
        QFETCH(int, ms);
        QCOMPARE(FloatingCatLogic::walkDurationMs(100, 100 + distance), ms);
        QCOMPARE(FloatingCatLogic::walkDurationMs(100 + distance, 100), ms);
    }

    void wanderWalks() {
        timescale::set(1);
        CatHost h;
        timescale::set(0.1);
        // Walk (0.5), to the left (0.7), the longest step (r' near 1: 180 px).
        h.draws = {0.5, 0.7, 1.0};
        h.logic().wander();
        QVERIFY(h.logic().walking());
        QCOMPARE(*h.logic().walkTarget(), 820.0 - 180);
        QCOMPARE(h.logic().walkDuration(), 2520);
        QVERIFY(!h.logic().facingRight());
        QVERIFY(h.logic().frameParams().legs >= 0);
        // A tick while walking does nothing.
        h.draws = {0.0};
        h.logic().wander();
        QCOMPARE(h.draws.size(), 1);
        // Dragging stops the walk; the cat stays where it is.
        h.logic().dragStart(h.cat->geometryNow().box.x(), h.cat->geometryNow().box.y());
        QVERIFY(!h.logic().walking());
        h.logic().dragUpdate(-2000, 0, 820, 0, 476);
        h.logic().dragEnd();
        QCOMPARE(*h.logic().x(), 4.0);
        // Cut short by the left edge: 10 px at most, 400 ms.
        h.logic().dragStart(4, 476);
        h.logic().dragUpdate(10, 0, 820, 0, 476);
        h.logic().dragEnd();
        h.draws = {0.9, 0.9, 0.0};
        h.logic().wander();
        QCOMPARE(*h.logic().walkTarget(), 4.0);
        QCOMPARE(h.logic().walkDuration(), 400);
        // Short hops otherwise.
        h.draws = {0.2};
        QTRY_VERIFY(!h.logic().walking());
        h.logic().wander();
        QVERIFY(!h.logic().walking());
        QVERIFY(h.logic().hopAnimation().state() == QAbstractAnimation::Running);
    }

    void talkSwitchOffKeepsMoodButNoBubble() {
        CatHost h;
        QVERIFY(h.greeted());
        QTRY_VERIFY(!h.logic().bubble());
        Api::I().prefs().setBool(QStringLiteral("bv_n_cat"), false);
        CatTalk::talk(QStringLiteral("看看这个"), {.zap = true});
        QCOMPARE(h.logic().currentMood(), CatMood::happy);
        QVERIFY(h.logic().zapAnimation().state() == QAbstractAnimation::Running);
        QVERIFY(h.logic().hopAnimation().state() == QAbstractAnimation::Running);
        QVERIFY(!h.logic().bubble());
        QVERIFY(!h.cat->bubbleShown());
        Api::I().prefs().setBool(QStringLiteral("bv_n_cat"), true);
        CatTalk::talk(QStringLiteral("看看这个"));
        QCOMPARE(h.bubble(), QStringLiteral("看看这个"));
        QTRY_COMPARE(h.logic().currentMood(), CatMood::normal);
    }

    void hiddenHidesAndKeepsState() {
        CatHost h;
        QVERIFY(h.cat->isVisible());
        QTRY_VERIFY(h.window.isActiveWindow());
        QTRY_VERIFY(h.logic().lifeTicking());
        CatTalk::hide();
        QVERIFY(!h.cat->isVisible());
        QVERIFY(!h.cat->hitBox()->isVisible());
        // Unseen, its life loop wakes nothing; the loop's phase runs on.
        QVERIFY(!h.logic().lifeTicking());
        CatTalk::talk(QStringLiteral("我在这儿"));
        QCOMPARE(h.bubble(), QStringLiteral("我在这儿"));
        QCOMPARE(h.logic().currentMood(), CatMood::happy);
        h.now += 60'000;
        h.logic().wander();
        QCOMPARE(h.logic().currentMood(), CatMood::sleep);
        CatTalk::unhide();
        QVERIFY(h.cat->isVisible());
        QVERIFY(h.cat->hitBox()->isVisible());
        QVERIFY(h.logic().lifeTicking());
        QCOMPARE(h.bubble(), QStringLiteral("我在这儿"));
        QCOMPARE(h.logic().currentMood(), CatMood::sleep);
    }

    // Unseen, a hop or a walk waits rather than ticking frames nobody sees, and takes up the
    // time that ran meanwhile once seen again.
    void controllersWaitWhileUnseen() {
        CatHost h;
        QTRY_VERIFY(h.window.isActiveWindow());
        CatTalk::hide();
        h.logic().hop();
        const QVariantAnimation& hop = h.logic().hopAnimation();
        QCOMPARE(hop.state(), QAbstractAnimation::Paused);
        CatTalk::unhide();
        QCOMPARE(hop.state(), QAbstractAnimation::Running);
        QTRY_COMPARE(hop.state(), QAbstractAnimation::Stopped);
        CatTalk::hide();
        h.logic().hop();
        QElapsedTimer unseen;
        unseen.start();
        QTRY_VERIFY(unseen.elapsed() > hop.duration());
        QCOMPARE(hop.state(), QAbstractAnimation::Paused);
        CatTalk::unhide();
        QCOMPARE(hop.state(), QAbstractAnimation::Stopped);
        QVERIFY(h.logic().frameParams().lift == 0);
        // A walk picked unseen ends where it was going.
        CatTalk::hide();
        h.draws = {0.5, 0.7, 1.0};
        h.logic().wander();
        QVERIFY(h.logic().walking());
        const double target = *h.logic().walkTarget();
        unseen.restart();
        QTRY_VERIFY(unseen.elapsed() > h.logic().walkDuration());
        CatTalk::unhide();
        QVERIFY(!h.logic().walking());
        QCOMPARE(*h.logic().x(), target);
    }

    // A page over the cat hides the tab beneath it: the cat's frames stop there and come back
    // with the tab, whatever the window does meanwhile.
    void framesStopWhileTheTabIsHidden() {
        QWidget window;
        window.resize(900, 560);
        auto* tab = new QWidget(&window);
        tab->setGeometry(window.rect());
        auto* cat = new FloatingCat([](bool) {}, tab);
        cat->setGeometry(tab->rect());
        window.show();
        QTRY_VERIFY(window.isActiveWindow());
        QTRY_VERIFY(cat->logic().lifeTicking());
        tab->hide();
        QVERIFY(!cat->logic().lifeTicking());
        window.showMinimized();
        window.showNormal();
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(!cat->logic().lifeTicking());
        tab->show();
        QTRY_VERIFY(cat->logic().lifeTicking());
    }

    // Under a see-through page over the whole of it (a sheet) the cat's frames stop too,
    // until the page has gone.
    void framesStopUnderASheet() {
        CatOnTab h;
        Navigator& nav = h.nav;
        FloatingCat* cat = h.cat;
        QTRY_VERIFY(nav.isActiveWindow());
        QTRY_VERIFY(cat->logic().lifeTicking());
        h.pushSheet(fadeTransition(60));
        QTRY_VERIFY(!cat->logic().lifeTicking());
        QVERIFY(cat->isVisible());
        nav.pop();
        QTRY_VERIFY(cat->logic().lifeTicking());
    }

    // Under a sheet the badge's count-up waits with the cat, rather than ticking Qt's animation
    // driver for frames nobody sees, and once seen again shows where it would have been.
    void countUpWaitsWhileUnseen() {
        CatOnTab h;
        Navigator& nav = h.nav;
        FloatingCat* cat = h.cat;
        QTRY_VERIFY(nav.isActiveWindow());
        // The greeting's bubble would take the badge's place.
        QVERIFY(bvtest::waitFor([&] { return cat->logic().bubble() == CatTalk::greeting(); }));
        QTRY_VERIFY(!cat->logic().bubble());
        Api::I().online.set(250);
        QTRY_VERIFY(cat->badgeShown());
        QTRY_COMPARE(cat->badgeValue(), 250);
        h.pushSheet(noTransition());
        QTRY_VERIFY(!cat->logic().lifeTicking());
        Api::I().online.set(300);
        QVERIFY(cat->badgeShown());
        QElapsedTimer unseen;
        unseen.start();
        QTRY_VERIFY(unseen.elapsed() > 2 * timescale::ms(FloatingCat::kCountMs));
        QCOMPARE(cat->badgeValue(), 250);
        nav.pop();
        QTRY_VERIFY(cat->logic().lifeTicking());
        QCOMPARE(cat->badgeValue(), 300);
        // Seen, a new count plays as before.
        Api::I().online.set(400);
        QVERIFY(cat->badgeValue() < 400);
        QTRY_COMPARE(cat->badgeValue(), 400);
        Api::I().online.set(0);
    }

    // The "z z" stays whole inside the layer and clear of the online badge, wherever the cat is.
    void snoreClearOfTheBadge_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<double>("dragTo");
        QTest::newRow("right edge") << QSize(900, 560) << 0.0;
        QTest::newRow("left edge") << QSize(900, 560) << -2000.0;
        QTest::newRow("middle") << QSize(900, 560) << -400.0;
        QTest::newRow("low area") << QSize(400, 110) << 0.0;
    }
    void snoreClearOfTheBadge() {
        QFETCH(QSize, area);
        QFETCH(double, dragTo);
        Api::I().online.set(4321);
        CatHost h(area);
        QVERIFY(h.greeted());
        QTRY_VERIFY(!h.logic().bubble());
        if (dragTo != 0) {
            const CatGeometry g = h.cat->geometryNow();
            h.logic().dragStart(g.box.x(), g.box.y());
            h.logic().dragUpdate(dragTo, 0, g.maxX, g.minY, g.maxY);
            h.logic().dragEnd();
        }
        h.logic().mood(CatMood::sleep, 100000);
        QTRY_VERIFY(h.cat->badgeShown());
        // Once the badge has glided to its place.
        QTRY_COMPARE(h.cat->badgeRect().topLeft().y(), h.cat->geometryNow().badge.y());
        QTRY_VERIFY(std::abs(h.cat->catRect().x() - h.cat->geometryNow().box.x()) < 0.5);
        const QRectF mark = h.cat->snoreRect();
        const QRectF badge = h.cat->badgeRect();
        QVERIFY2(
            !mark.intersects(badge.adjusted(0, 0, 1.5, 1.5)),
            qPrintable(
                QStringLiteral("%1,%2 vs %3,%4").arg(mark.x()).arg(mark.y()).arg(badge.x()).arg(badge.y())));
        QVERIFY(QRectF(h.cat->rect()).contains(mark));
        // It still belongs to the cat, near its head.
        QVERIFY(h.cat->catRect().adjusted(-64, -64, 64, 0).contains(mark));
        QVERIFY(mark.top() < h.cat->catRect().top());
        Api::I().online.set(0);
    }

    void onlineBadgeCountsUp() {
        CatHost h;
        Api::I().online.set(250);
        QCOMPARE(h.logic().onlineFrom(), 200);
        QCOMPARE(h.logic().online(), 250);
        Api::I().online.set(260);
        QCOMPARE(h.logic().onlineFrom(), 250);
        Api::I().online.set(0);
        QCOMPARE(h.logic().online(), 260);
        // A bubble takes the badge's place.
        QVERIFY(h.greeted());
        QVERIFY(!h.cat->badgeShown());
        QTRY_VERIFY(h.cat->badgeShown());
        QVERIFY(h.cat->badgeValue() >= 250 && h.cat->badgeValue() <= 260);
        QTRY_COMPARE(h.cat->badgeValue(), 260);
        // A cat created while the count is known starts from 80 % of it.
        Api::I().online.set(260);
        CatHost second;
        QCOMPARE(second.logic().onlineFrom(), 208);
    }

    void geometry_data() {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("dragY");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<QPointF>("box");
        QTest::addColumn<QPointF>("badge");
        QTest::addColumn<QPointF>("bubble");
        QTest::newRow("unplaced") << QSizeF(900, 560) << -1.0 << 0.0 << false << QPointF(820, 476)
                                  << QPointF(780, 452) << QPointF(670, 422);
        QTest::newRow("left edge") << QSizeF(900, 560) << 0.0 << 0.0 << false << QPointF(4, 476)
                                   << QPointF(4, 452) << QPointF(8, 422);
        QTest::newRow("dragged high") << QSizeF(900, 560) << 300.0 << -50.0 << true << QPointF(300, 0)
                                      << QPointF(280, -24) << QPointF(150, -54);
        QTest::newRow("tiny area") << QSizeF(50, 60) << 30.0 << 0.0 << false << QPointF(4, 0)
                                   << QPointF(4, -24) << QPointF(8, -54);
    }
    void geometry() {
        QFETCH(QSizeF, area);
        QFETCH(double, x);
        QFETCH(double, dragY);
        QFETCH(bool, dragging);
        QFETCH(QPointF, box);
        QFETCH(QPointF, badge);
        QFETCH(QPointF, bubble);
        const auto g = CatGeometry::compute(area.width(), area.height(), 0,
                                            x < 0 ? std::nullopt : std::optional(x), dragY, dragging);
        QCOMPARE(g.box, box);
        QCOMPARE(g.badge, badge);
        QCOMPARE(g.bubble, bubble);
        QCOMPARE(g.snore, box + QPointF(58, -14));
    }

    // Where the resting cat may stand: the wanted place when clear, else the nearest clear
    // one beside a blocked stretch or at an end of the floor, none when nothing is clear.
    void clearPlaces_data() {
        QTest::addColumn<double>("wanted");
        QTest::addColumn<QList<CatRest::Span>>("blocked");
        QTest::addColumn<double>("expected");  // -1: none
        using L = QList<CatRest::Span>;
        // Floor from 4 to 820, footprint 0..76, gap 6.
        QTest::newRow("nothing beneath") << 820.0 << L{} << 820.0;
        QTest::newRow("clear of a button") << 400.0 << L{{600, 660}} << 400.0;
        QTest::newRow("steps left of a button") << 820.0 << L{{850, 900}} << 768.0;
        QTest::newRow("steps right when nearer") << 310.0 << L{{300, 340}, {100, 200}} << 346.0;
        QTest::newRow("between two buttons") << 820.0 << L{{850, 900}, {700, 780}} << 618.0;
        QTest::newRow("a gap too narrow") << 500.0 << L{{400, 480}, {530, 600}} << 606.0;
        QTest::newRow("the wanted place is clamped") << 2000.0 << L{} << 820.0;
        QTest::newRow("no clear place") << 400.0 << L{{0, 1000}} << -1.0;
    }
    void clearPlaces() {
        QFETCH(double, wanted);
        QFETCH(QList<CatRest::Span>, blocked);
        QFETCH(double, expected);
        const std::optional<double> x = CatRest::clearX(wanted, 4, 820, 0, 76, blocked);
        if (expected < 0) {
            QVERIFY(!x);
            return;
        }
        QVERIFY(x);
        QCOMPARE(*x, expected);
    }

    // Controls on the cat's floor send the resting cat aside; a wide card and plain text
    // beneath it do not, a label marked to stay uncovered does.
    void restsClearOfControls_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("moves");
        QTest::newRow("button") << "button" << 60 << true;
        QTest::newRow("wide card") << "button" << 400 << false;
        QTest::newRow("text") << "text" << 60 << false;
        QTest::newRow("result label") << "result" << 60 << true;
        QTest::newRow("scroll bar") << "bar" << 10 << true;
    }
    void restsClearOfControls() {
        QFETCH(QString, kind);
        QFETCH(int, width);
        QFETCH(bool, moves);
        CatHost h;
        auto* page = new QWidget(&h.window);
        page->setGeometry(h.window.rect());
        QWidget* control = nullptr;
        if (kind == "button") {
            control = new QPushButton(QStringLiteral("查看"), page);
        } else if (kind == "bar") {
            control = new QScrollBar(Qt::Vertical, page);
        } else {
            control = new QLabel(QStringLiteral("点击测速"), page);
            if (kind == "result") ui::keepUncovered(control);
        }
        // Under the right end of the floor, where the cat first stands.
        control->setGeometry(900 - 4 - width, 560 - 40, width, 30);
        page->show();
        h.cat->raise();
        const QRect spot = control->geometry();
        const auto covered = [&] { return h.cat->catRect().toAlignedRect().intersects(spot); };
        QVERIFY(covered());
        if (moves) {
            // A short walk can start and end between two looks, so only its end is awaited.
            QTRY_VERIFY(!h.logic().walking() && !covered());
            QVERIFY(*h.logic().x() <= spot.left() - CatRest::kGap - CatGeometry::kBoxW);
            // The badge comes with the first count and takes more room: the cat steps on.
            Api::I().online.set(250);
            QTRY_VERIFY(h.cat->badgeShown() && !h.logic().walking() &&
                        h.cat->badgeRect().right() <= spot.left() - CatRest::kGap + 0.01);
            // A walk of its own ends clear of the control too.
            h.draws = {0.5, 0.1, 1.0};
            h.logic().wander();
            QVERIFY(*h.logic().walkTarget() + CatGeometry::kBoxW <= spot.left() - CatRest::kGap);
        } else {
            h.logic().stepAside();
            QVERIFY(!h.logic().walking());
            QVERIFY(covered());
        }
    }

    void shrinkingMovesTheCatIn() {
        CatHost h;
        h.logic().dragStart(820, 476);
        h.logic().dragEnd();
        QCOMPARE(*h.logic().x(), 820.0);
        h.cat->resize(500, 560);  // the area narrows; the window does not
        QCOMPARE(h.cat->geometryNow().box.x(), 420.0);
        QTRY_COMPARE(*h.logic().x(), 420.0);
        // The walks keep the window's bound.
        QCOMPARE(h.logic().maxX(), 820.0);
    }

    // The life loop announces a frame only as often as the drawing moves: no part of the
    // resting cat moves more than about a pixel and a half between two frames (the ear
    // flicks are the exception, at the fastest rate, 20 a second), the blink is caught on its
    // first step and every loop ends on its last.
    void lifeLoopFollowsTheMotion_data() {
        QTest::addColumn<int>("mood");
        QTest::addColumn<int>("mostFrames");
        QTest::newRow("normal") << int(CatMood::normal) << 48;
        QTest::newRow("asleep") << int(CatMood::sleep) << 48;
        // The spiralling eyes are fast: dizzy runs at the fastest rate throughout, with one
        // short stride more to land on the blink's step.
        QTest::newRow("dizzy") << int(CatMood::dizzy) << 82;
    }
    void lifeLoopFollowsTheMotion() {
        QFETCH(int, mood);
        QFETCH(int, mostFrames);
        const auto m = CatMood(mood);
        QList<int> steps{0};
        while (steps.last() < FloatingCatLogic::kLifeSteps)
            steps << FloatingCatLogic::nextLifeStep(steps.last(), m);
        QCOMPARE(steps.last(), FloatingCatLogic::kLifeSteps);
        QVERIFY(steps.contains(229));
        QVERIFY2(steps.size() <= mostFrames, qPrintable(QString::number(steps.size())));
        const double secondsPerStep = FloatingCatLogic::kLifeMs / 1000.0 / FloatingCatLogic::kLifeSteps;
        for (int i = 1; i < steps.size(); ++i) {
            const int gap = steps[i] - steps[i - 1];
            QVERIFY(gap >= 1 && gap <= 12);
            double fastest = 0;
            for (int s = steps[i - 1]; s <= steps[i]; ++s)
                fastest = std::max(fastest, FloatingCatLogic::lifeSpeed(s, m));
            QVERIFY2(gap <= 3 || fastest * gap * secondsPerStep <= 1.5,
                     qPrintable(QString::number(steps[i - 1])));
        }
        // Each ear's flick (steps 197..216 and 101..120) is shown in several frames.
        const auto within = [&](int from, int to) {
            return std::count_if(steps.cbegin(), steps.cend(), [&](int s) { return s >= from && s <= to; });
        };
        QVERIFY(within(197, 216) >= 5);
        QVERIFY(within(101, 120) >= 5);
    }

    // The resting cat comes from kept pictures: they must look like the drawing itself, in
    // each mood that keeps them, and follow a change of mood at once.
    void keptPicturesLookLikeTheDrawing_data() {
        QTest::addColumn<QList<int>>("moods");
        QTest::newRow("normal") << QList<int>{int(CatMood::normal)};
        QTest::newRow("asleep") << QList<int>{int(CatMood::sleep)};
        QTest::newRow("normal, then asleep") << QList<int>{int(CatMood::normal), int(CatMood::sleep)};
        QTest::newRow("asleep, then normal") << QList<int>{int(CatMood::sleep), int(CatMood::normal)};
    }
    void keptPicturesLookLikeTheDrawing() {
        QFETCH(QList<int>, moods);
        CatHost h;
        QVERIFY(h.greeted());
        QTRY_VERIFY(!h.logic().bubble());
        // Held, so every picture and drawing is taken at the same step.
        h.logic().setSuspended(true);
        for (int mood : moods) {
            h.logic().mood(CatMood(mood), 100000);
            const CatFrameParams f = h.logic().frameParams();
            QVERIFY(f.restful);
            const QRectF box = h.cat->catRect();
            const auto shot = [&](bool kept) {
                QImage image(h.cat->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter p(&image);
                if (kept) {
                    h.cat->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
                } else {
                    p.setRenderHint(QPainter::Antialiasing);
                    p.translate(box.topLeft() + QPointF(0, -f.lift));
                    CatPainter(CatMood(mood), f.blink, f.t, f.tail,
                               CatPose{.legs = f.legs, .bob = f.bob, .flip = f.flip, .shadow = f.shadow})
                        .paint(p, box.size());
                }
                return image;
            };
            // Twice: the first paint keeps the picture, the second shows it.
            shot(true);
            const QImage kept = shot(true);
            const QImage drawn = shot(false);
            // The "z z" of the sleeping cat lies over the top of its box.
            const QRect mark =
                h.cat->snoreShown() ? h.cat->snoreRect().toAlignedRect().adjusted(-3, -3, 3, 3) : QRect();
            int worst = 0;
            int inked = 0;
            const QRect area = box.toAlignedRect().adjusted(-4, -4, 4, 4) & kept.rect();
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (mark.contains(x, y)) continue;
                    const QRgb a = kept.pixel(x, y);
                    const QRgb b = drawn.pixel(x, y);
                    if (qAlpha(b) > 0) ++inked;
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            }
            QVERIFY(inked > 1000);
            QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
        }
    }

    // Frames of the resting cat are painted over a kept copy of the page beneath, so the page
    // is not repainted for them; a change of the page is still seen beneath the next frames.
    void framesLeaveThePageBeneathAlone() {
        CatHost h;
        auto* page = new PaintCountingPage(&h.window);
        page->setGeometry(h.window.rect());
        page->stackUnder(h.cat);
        page->show();
        QTRY_VERIFY(h.window.isActiveWindow());
        QVERIFY(h.greeted());
        QTRY_VERIFY(!h.logic().bubble());
        QTRY_VERIFY(page->paints > 0);
        const int full = h.cat->fullFrames();
        int direct = h.cat->directFrames();
        const int paints = page->paints;
        QTRY_VERIFY(h.cat->directFrames() >= direct + 5);
        QCOMPARE(page->paints, paints);
        QCOMPARE(h.cat->fullFrames(), full);

        // Beside the cat, inside the box its frames cover, the page shows through.
        const QPoint beside = h.cat->catRect().toAlignedRect().topLeft() + QPoint(-3, -3);
        const auto shown = [&] {
            const QImage screen = h.window.screen()->grabWindow(h.window.winId()).toImage();
            return screen.pixelColor(h.cat->mapTo(&h.window, beside)).rgb();
        };
        QCOMPARE(shown(), page->colour.rgb());
        page->colour = QColor(Qt::darkGreen);
        page->update();
        QTRY_VERIFY(page->paints > paints);
        direct = h.cat->directFrames();
        QTRY_VERIFY(h.cat->directFrames() >= direct + 2);
        QCOMPARE(shown(), QColor(Qt::darkGreen).rgb());
    }

    // A page scrolled beneath the cat moves by copy: only the strip that comes into view and
    // what lies under the cat are painted again, and no copy of the cat scrolls away with it.
    void pagesScrollBeneathByCopy() {
        CatHost h;
        auto* scroll = new PageScroll(0, &h.window);
        scroll->setGeometry(h.window.rect());
        scroll->stackUnder(h.cat);
        QList<PaintCountingPage*> rows;
        for (int i = 0; i < 60; ++i) {
            auto* row = new PaintCountingPage;
            row->setAttribute(Qt::WA_OpaquePaintEvent);
            row->setFixedHeight(40);
            scroll->column()->addWidget(row);
            rows << row;
        }
        scroll->show();
        QTRY_VERIFY(h.window.isActiveWindow());
        QVERIFY(h.greeted());
        QTRY_VERIFY(!h.logic().bubble());
        QTRY_VERIFY(rows.first()->paints > 0);
        const QRect cat = h.cat->catRect().toAlignedRect();
        // Rows well inside the view and away from the cat.
        QList<PaintCountingPage*> apart;
        QList<int> before;
        for (PaintCountingPage* row : rows) {
            const QRect at(row->mapTo(&h.window, QPoint()), row->size());
            if (at.top() < 100 || at.bottom() > h.window.height() - 100) continue;
            if (at.intersects(cat.adjusted(-120, -120, 120, 120))) continue;
            apart << row;
            before << row->paints;
        }
        QVERIFY(apart.size() >= 4);
        PaintCountingPage* beneath = nullptr;
        for (PaintCountingPage* row : rows)
            if (QRect(row->mapTo(&h.window, QPoint()), row->size()).contains(cat.center())) beneath = row;
        QVERIFY(beneath);
        const int beneathBefore = beneath->paints;

        scroll->verticalScrollBar()->setValue(100);
        // One repaint paints all that the move left to paint.
        QTRY_VERIFY(beneath->paints > beneathBefore);
        for (qsizetype i = 0; i < apart.size(); ++i) QCOMPARE(apart[i]->paints, before[i]);
        // Where the copy took the cat's pixels, the page shows; the cat is still drawn.
        const QImage screen = h.window.screen()->grabWindow(h.window.winId()).toImage();
        QCOMPARE(screen.pixelColor(cat.center() - QPoint(0, 100)).rgb(), rows.first()->colour.rgb());
        QVERIFY(screen.pixelColor(cat.center()).rgb() != rows.first()->colour.rgb());
    }

    void holdsStillWhileTheWindowIsAway_data() {
        QTest::addColumn<QString>("away");
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("inactive") << "inactive";
    }
    void holdsStillWhileTheWindowIsAway() {
        QFETCH(QString, away);
        CatHost h;
        QTRY_VERIFY(h.window.isActiveWindow());
        QTRY_VERIFY(h.logic().lifeTicking());
        QVERIFY(!h.logic().suspended());
        QWidget other;
        if (away == "minimised") {
            h.window.showMinimized();
        } else if (away == "hidden") {
            h.window.hide();
        } else {
            other.show();
            other.activateWindow();
        }
        QTRY_VERIFY(h.logic().suspended());
        // A hop that starts while away waits, like the life loop.
        h.logic().hop();
        QCOMPARE(h.logic().hopAnimation().state(), QAbstractAnimation::Paused);
        QVERIFY(!h.logic().lifeTicking());
        // No timer is left to wake it, and its clock stands.
        const double held = h.logic().lifeValue();
        QSignalSpy frames(&h.logic(), &FloatingCatLogic::frame);
        QCoreApplication::processEvents();
        QCOMPARE(frames.count(), 0);
        QCOMPARE(h.logic().lifeValue(), held);

        if (away == "minimised") {
            h.window.showNormal();
        } else if (away == "hidden") {
            h.window.show();
        } else {
            other.hide();
        }
        // The offscreen platform does not activate a window shown again by itself.
        QApplication::setActiveWindow(&h.window);
        QTRY_VERIFY(!h.logic().suspended());
        // It goes on from where it was.
        QVERIFY(std::abs(h.logic().lifeValue() - held) < 0.1);
        QVERIFY(h.logic().lifeTicking());
        QCOMPARE(h.logic().hopAnimation().state(), QAbstractAnimation::Running);
        QTRY_VERIFY(frames.count() > 0);
    }

    void removingStopsEverything() {
        auto h = std::make_unique<CatHost>();
        QPointer<QWidget> box = h->cat->hitBox();
        h->tapCat();
        delete h->cat;
        QVERIFY(!box);
        CatTalk::talk(QStringLiteral("还在吗"));
        Api::I().online.set(99);
        QTest::qWait(int(600 * timescale::get()));
        QVERIFY(h->opened.isEmpty());
    }

    // Pictures of the cat for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        Api::I().online.set(321);
        CatHost h(QSize(520, 300));
        QTRY_VERIFY(h.cat->badgeShown() && h.cat->badgeValue() == 321);
        for (CatMood m : {CatMood::normal, CatMood::happy, CatMood::sleep, CatMood::dizzy}) {
            h.logic().mood(m, 100000);
            bvtest::saveGrab(&h.window, dir + "/cat_" + catMoodText(m).mid(8) + ".png");
        }
        h.logic().say(QStringLiteral("Brivane的软件都是开源免费的！这是一句稍长一点的话，看看会不会折行"));
        QTRY_COMPARE(h.cat->bubbleScale(), 1.0);
        bvtest::saveGrab(&h.window, dir + "/cat_bubble.png");
    }

    // The cat over the shell in every mood: BV_SHOTS=<folder>.
    void shellScreenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        auto* wm = new bvtest::FakeWindowManager;
        WindowManager::install(wm);
        Shell::timing().forcedSync = std::chrono::hours(1);
        Shell::timing().syncPeriod = std::chrono::hours(1);
        Api::I().online.set(1234);
        for (const char* mode : {"light", "dark"}) {
            ThemeCtl::mode().set(mode);
            ThemeCtl::resolve();
            QWidget window;
            window.resize(1180, 760);
            auto* root = new Navigator(&window);
            root->setGeometry(window.rect());
            auto* shell = new Shell;
            root->push(shell, noTransition());
            window.show();
            auto* cat = shell->findChild<FloatingCat*>();
            QVERIFY(cat);
            QTRY_VERIFY(cat->bubbleShown());
            QTRY_COMPARE(cat->bubbleScale(), 1.0);
            bvtest::saveGrab(&window, dir + "/shell_cat_greeting_" + mode + ".png");
            QTRY_VERIFY(!cat->bubbleShown());
            for (CatMood m : {CatMood::normal, CatMood::happy, CatMood::sleep, CatMood::dizzy}) {
                cat->logic().mood(m, 100000);
                QTRY_VERIFY(cat->badgeValue() == 1234);
                bvtest::saveGrab(&window, dir + "/shell_cat_" + catMoodText(m).mid(8) + "_" + mode + ".png");
            }
        }
        ThemeCtl::mode().set("light");
        ThemeCtl::resolve();
        // The manager owns what was installed.
        WindowManager::install(nullptr);
    }
};

QTEST_MAIN(TestFloatingCat)
#include "test_floating_cat.moc"
