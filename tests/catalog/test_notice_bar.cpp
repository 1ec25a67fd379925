/*
 * Puts NoticeBar widgets into real windows and checks the order in which they turn, when they hold
 * still, how a turn slides and what the sheet opened by a tap contains. Most tests set the time
 * scale first, build the bar inside a Pane, show it and then wait on its turned signal, so
 * progress is measured in turns and not in sleeps. The time scale is shared state, which is why it
 * is put back after each test. The slide arithmetic is checked on its own through static
 * functions, without a window.
 */
#include "catalog/notice_bar.h"

#include "core/time_scale.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/sheet.h"
#include "ui/style.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Ticks every 20 ms instead of 4 s.
constexpr double kFast = 0.005;

// Aims at the centre of the widget's own rect, so the click lands inside whatever geometry the
// test gave it.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Reads the first argument of each recorded emission, oldest first, so it fits only signals whose
// first argument converts to a string.
QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out << args.first().toString();
    return out;
}

// Finds labels by object name and gives an empty list while no sheet exists, so callers can poll
// it until the sheet appears.
QStringList sheetTexts(QWidget* window) {
    QStringList out;
    for (auto* l : window->findChildren<ElidedLabel*>(QStringLiteral("noticeText"))) out << l->text();
    return out;
}

class PaintCount : public QObject {
public:
    int count = 0;

protected:
    // Returning false lets the paint event go on to the widget; returning true would swallow it
    // and leave the line undrawn.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

class TestNoticeBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Qt Test runs this after each test function, failed ones included, so a fast or zero scale
    // can't leak into the next.
    void cleanup() { timescale::set(1); }

    // Four turns are needed to see the wrap: from index 0 the texts are those at 1, 2, 0 and 1.
    // More turns may arrive while waiting, so only the first four are compared.
    void threeNoticesTurnInOrder() {
        timescale::set(kFast);
        bvtest::Pane pane({600, 300});
        auto* bar = new NoticeBar({"一", "二", "三"}, pane.root);
        bar->setGeometry(10, 10, 400, NoticeBar::kHeight);
        QSignalSpy turned(bar, &NoticeBar::turned);
        QCOMPARE(bar->shownText(), QString("一"));
        bar->show();
        QVERIFY(bar->timerActive());
        QTRY_VERIFY(turned.size() >= 4);
        QCOMPARE(texts(turned).mid(0, 4), (QStringList{"二", "三", "一", "二"}));
    }

    // Behind another window the bar keeps its notice; it turns again once its window is
    // the one in use.
    void holdsWhileItsWindowIsNotInUse() {
        timescale::set(kFast);
        bvtest::Pane pane({600, 300});
        auto* bar = new NoticeBar({"一", "二", "三"}, pane.root);
        bar->setGeometry(10, 10, 400, NoticeBar::kHeight);
        bar->show();
        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        QSignalSpy turned(bar, &NoticeBar::turned);
        QTRY_VERIFY(turned.size() >= 1);

        bvtest::Pane other({600, 300});
        auto* clock = new NoticeBar({"a", "b"}, other.root);
        clock->setGeometry(10, 10, 400, NoticeBar::kHeight);
        clock->show();
        other.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other.window));
        const QString held = bar->shownText();
        const int count = int(turned.size());
        // The second bar serves as a clock. It runs at the same scale, so five of its turns leave
        // ample time for the first bar to have turned if it were still running.
        QSignalSpy clockTurned(clock, &NoticeBar::turned);
        QTRY_VERIFY(clockTurned.size() >= 5);
        QCOMPARE(bar->shownText(), held);
        QCOMPARE(int(turned.size()), count);

        pane.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        QTRY_VERIFY(turned.size() > count);
    }

    void oneNoticeNeverChanges() {
        timescale::set(kFast);
        bvtest::Pane pane({600, 300});
        auto* single = new NoticeBar({"只有一条"}, pane.root);
        auto* other = new NoticeBar({"a", "b"}, pane.root);
        single->setGeometry(10, 10, 400, NoticeBar::kHeight);
        other->setGeometry(10, 60, 400, NoticeBar::kHeight);
        QSignalSpy singleTurned(single, &NoticeBar::turned);
        QSignalSpy otherTurned(other, &NoticeBar::turned);
        single->show();
        other->show();
        // The other bar's ticks show that time passed.
        QTRY_VERIFY(otherTurned.size() >= 3);
        QCOMPARE(singleTurned.size(), 0);
        QCOMPARE(single->index(), 0);
        QVERIFY(!single->isSliding());
        QCOMPARE(single->shownText(), QString("只有一条"));

        timescale::set(0);
        tap(single);
        QTRY_COMPARE(sheetTexts(&pane.window), QStringList{"只有一条"});
    }

    void shorterListKeepsTheIndexInside() {
        timescale::set(kFast);
        bvtest::Pane pane({600, 300});
        auto* bar = new NoticeBar({"一", "二", "三"}, pane.root);
        bar->setGeometry(10, 10, 400, NoticeBar::kHeight);
        QSignalSpy turned(bar, &NoticeBar::turned);
        bar->show();
        QTRY_COMPARE(bar->index(), 2);
        // The home page rebuilt with two notices: the same bar, its index and timer kept.
        bar->setNotices({"甲", "乙"});
        // The index isn't reduced when the list shrinks: it stays 2 with two notices, and the text
        // comes from 2 % 2 = 0. The next turn therefore shows the second notice.
        QCOMPARE(bar->index(), 2);
        QCOMPARE(bar->shownText(), QString("甲"));
        QVERIFY(bar->timerActive());
        // Drops the turns made with the old list, so that first() below is the first one after the
        // swap.
        turned.clear();
        QTRY_VERIFY(!turned.isEmpty());
        QCOMPARE(turned.first().first().toString(), QString("乙"));
    }

    void emptyListStopsAndALaterListResumes() {
        timescale::set(kFast);
        bvtest::Pane pane({600, 300});
        auto* bar = new NoticeBar({"一", "二", "三"}, pane.root);
        bar->setGeometry(10, 10, 400, NoticeBar::kHeight);
        bar->show();
        QTRY_COMPARE(bar->index(), 1);
        bar->setNotices({});
        QVERIFY(!bar->timerActive());
        QCOMPARE(bar->shownText(), QString());
        const int index = bar->index();
        // Nothing to show: a tap opens no sheet.
        tap(bar);
        bar->setNotices({"甲", "乙"});
        QVERIFY(bar->timerActive());
        QCOMPARE(bar->index(), index);
        QSignalSpy turned(bar, &NoticeBar::turned);
        QTRY_VERIFY(!turned.isEmpty());
        // The expected text follows from the kept index: at 1 the second of two notices is
        // showing, so the next turn brings the first; an even index gives the reverse.
        QCOMPARE(turned.first().first().toString(), index % 2 == 0 ? QString("乙") : QString("甲"));
        // Checked last, after the wait has run the event loop, so a sheet that opened late from
        // the tap would be found too.
        QVERIFY(!pane.window.findChild<QWidget*>(QStringLiteral("noticeSheet")));
    }

    // The incoming line rises one device pixel at a time, each step at the moment the ease
    // reaches it: never sooner, never two at once.
    void slideRisesOnePixelAtATime() {
        // Whole and fractional line heights: the starting offsets round to 17, 22 and 35, as
        // lround takes 34.5 away from zero.
        for (double line : {17.0, 22.4, 34.5}) {
            int offset = NoticeBar::slideOffset(0, line);
            QCOMPARE(offset, int(std::lround(line)));
            int steps = 0;
            double last = 0;
            while (offset > 0) {
                // The progress at which the offset drops from this value to one less. Probing 1e-7
                // to either side pins the step to that moment, and the strict growth of the values
                // rules out two steps falling together.
                const double at = NoticeBar::progressAtStep(offset, line);
                QVERIFY(at > last && at <= 1.0);
                QCOMPARE(NoticeBar::slideOffset(at - 1e-7, line), offset);
                QCOMPARE(NoticeBar::slideOffset(at + 1e-7, line), offset - 1);
                last = at;
                --offset;
                ++steps;
            }
            QCOMPARE(steps, int(std::lround(line)));
            QCOMPARE(NoticeBar::slideOffset(1.0, line), 0);
        }
    }

    // A turn repaints the line once per pixel it moves, and nothing once it stands.
    void slidePaintsOnlyWhenTheLineMoves() {
        // Slower than kFast: 4 s becomes 1 s between turns, which leaves room for a slide to
        // finish and the line to rest before the next one.
        timescale::set(0.25);
        bvtest::Pane pane({600, 300});
        auto* bar = new NoticeBar({"一", "二"}, pane.root);
        bar->setGeometry(10, 10, 400, NoticeBar::kHeight);
        bar->show();
        QWidget* line = nullptr;
        // The moving line is a private child, recognised by its opaque paint attribute; this
        // relies on just one direct child having it.
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->testAttribute(Qt::WA_OpaquePaintEvent)) line = w;
        QVERIFY(line);
        PaintCount paints;
        line->installEventFilter(&paints);
        QSignalSpy turned(bar, &NoticeBar::turned);
        // Restarts the count as a turn begins, so paints from showing the window aren't charged to
        // the slide.
        connect(bar, &NoticeBar::turned, &paints, [&paints] { paints.count = 0; });
        QTRY_VERIFY(!turned.isEmpty());
        QVERIFY(bar->isSliding());
        QTRY_VERIFY(!bar->isSliding());
        // Lets a repaint still queued by the last step arrive before the count is read.
        QCoreApplication::processEvents();
        // Text height in device pixels, rounded up, bounds the steps of one slide. A height of
        // 17.2 at ratio 1.25 gives 21.5, so 22, and up to 24 paints pass with the slack of two.
        const int pixels =
            int(std::ceil(QFontMetricsF(ui::font(12.5, 700)).height() * line->devicePixelRatioF()));
        QVERIFY2(paints.count >= 2 && paints.count <= pixels + 2, qPrintable(QString::number(paints.count)));
        // At rest it draws as a bar that never slid and shows the same notice.
        auto* still = new NoticeBar({bar->shownText()}, pane.root);
        still->setGeometry(10, 60, 400, NoticeBar::kHeight);
        still->show();
        QWidget* stillLine = nullptr;
        for (QWidget* w : still->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->testAttribute(Qt::WA_OpaquePaintEvent)) stillLine = w;
        QVERIFY(stillLine);
        QCOMPARE(line->grab().toImage(), stillLine->grab().toImage());
    }

    void sheetShowsEveryNoticeWhole() {
        timescale::set(0);
        bvtest::Pane pane({600, 500});
        // Ten characters repeated twelve times, far too long for one line, so the sheet has to
        // wrap it.
        const QString longText = QString("这是一条很长的公告，").repeated(12);
        auto* bar = new NoticeBar({"第一条", longText}, pane.root);
        bar->setGeometry(10, 10, 300, NoticeBar::kHeight);
        bar->show();
        tap(bar);
        QTRY_COMPARE(sheetTexts(&pane.window), (QStringList{"第一条", longText}));
        auto* title = pane.window.findChild<ElidedLabel*>(QStringLiteral("noticeSheetTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QString("Brivane公告"));
        // Index 1 is the long notice: the comparison above has already shown that both labels
        // exist, in list order.
        auto* whole = pane.window.findChildren<ElidedLabel*>(QStringLiteral("noticeText")).at(1);
        // Polled because the line count depends on the label's width, which may be settled only
        // once layout has run.
        QTRY_VERIFY(whole->lineCount() > 1);
        QVERIFY(!whole->isElided());
        QCOMPARE(pane.window.findChildren<QWidget*>(QStringLiteral("noticeDot")).size(), 2);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestNoticeBar)
#include "test_notice_bar.moc"
