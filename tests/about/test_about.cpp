/*
 * Checks the about page in a real window: the story player's steps, taps, wrapping and pause, and
 * the grid of member cells. Tests that need the page build their own AboutWindow, but the time
 * scale and theme are shared, so a test that changes them puts them back. Steps advance by
 * themselves; a small scale keeps the polled waits short.
 */
#include "about/about.h"

#include "core/theme.h"
#include "core/time_scale.h"
#include "mascot/mascot.h"
#include "support/support.h"
#include "ui/navigator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The window has no layout, so the page's geometry is set by hand. The page is the window's child
// and is deleted with it.
struct AboutWindow {
    QWidget window;
    AboutPage* page = nullptr;

    explicit AboutWindow(int width = 720) {
        window.resize(width, 900);
        page = new AboutPage(&window);
        page->setGeometry(window.rect());
        window.show();
    }
    StoryPlayer* story() const { return page->story(); }
    void tapStory(double x) {
        QTest::mouseClick(story(), Qt::LeftButton, {}, QPoint(int(x), story()->height() / 2));
    }
};

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0.1);
    }

    void counter() {
        // Steps count from 0 and the text from 1, padded to two digits.
        QCOMPARE(StoryPlayer::counterText(0), QStringLiteral("01 / 09"));
        QCOMPARE(StoryPlayer::counterText(2), QStringLiteral("03 / 09"));
        QCOMPARE(StoryPlayer::counterText(8), QStringLiteral("09 / 09"));
        QCOMPARE(StoryPlayer::steps().size(), 9);
        QCOMPARE(StoryPlayer::steps().last().picture, QStringLiteral("cat"));
    }

    // The left third goes back and the rest forward: from step 4, 0.32 of the width gives 3 and
    // 0.35 gives 5. Column names and types must match the QFETCH lines.
    void tapSides_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("step");
        QTest::newRow("far left") << 0.01 << 3;
        QTest::newRow("just inside the left third") << 0.32 << 3;
        QTest::newRow("just past it") << 0.35 << 5;
        QTest::newRow("far right") << 0.98 << 5;
    }
    void tapSides() {
        QFETCH(double, fraction);
        QFETCH(int, step);
        AboutWindow w;
        w.story()->go(4);
        w.tapStory(fraction * w.story()->width());
        QCOMPARE(w.story()->step(), step);
        QVERIFY(w.story()->progress() < 0.5);  // the timer restarted
    }

    void stepsWrapBothWays() {
        AboutWindow w;
        QCOMPARE(w.story()->step(), 0);
        QVERIFY(w.story()->running());
        // x = 4 lies in the left third, so step 0 goes back to 8, the last of nine.
        w.tapStory(4);
        QCOMPARE(w.story()->step(), 8);
        // The last card: white text on blue, the mascot instead of a glyph.
        QCOMPARE(w.story()->textColor(), QColor(Qt::white));
        QVERIFY(w.story()->content()->findChild<CatStill*>());
        QVERIFY(!w.story()->content()->findChild<QWidget*>("storyGlyph"));
        QTRY_COMPARE(w.story()->cardColor(), QColor::fromRgba(0xFF0B6BD8));
        // Running out on the ninth step shows the first again.
        QTRY_COMPARE(w.story()->step(), 0);
        QVERIFY(w.story()->textColor() != QColor(Qt::white));
        QVERIFY(w.story()->content()->findChild<QWidget*>("storyGlyph"));
        // go() wraps an index one past either end: -1 gives 8 and 9 gives 0.
        w.story()->go(-1);
        QCOMPARE(w.story()->step(), 8);
        w.story()->go(9);
        QCOMPARE(w.story()->step(), 0);
    }

    void longPressPauses() {
        // A step outlasts the long press here.
        timescale::set(0.2);
        // The page is built under 0.2 and the press made under 0.1, which leaves time for the
        // press to be recognised before the step runs out.
        AboutWindow w;
        timescale::set(0.1);
        // Near the right edge a tap would go forward, so step 0 after the release shows that it
        // did not count as one.
        QTest::mousePress(w.story(), Qt::LeftButton, {}, QPoint(w.story()->width() - 10, 100));
        QTRY_VERIFY(w.story()->paused());
        const double held = w.story()->progress();
        QTest::qWait(StoryPlayer::kStepMs / 5);  // longer than a whole step at this scale
        QCOMPARE(w.story()->progress(), held);
        QCOMPARE(w.story()->step(), 0);
        // Releasing resumes where it stopped; it is no tap.
        QTest::mouseRelease(w.story(), Qt::LeftButton, {}, QPoint(w.story()->width() - 10, 100));
        QVERIFY(w.story()->running());
        QCOMPARE(w.story()->step(), 0);
        // Not equality: the timer may have moved on since the release.
        QVERIFY(w.story()->progress() >= held);
        QTRY_COMPARE(w.story()->step(), 1);
    }

    void memberCellsTakeAThird() {
        AboutWindow w(720);
        const auto cells = w.page->memberCells();
        QCOMPARE(cells.size(), 5);
        // The cells may have no width until the layout has run.
        QTRY_VERIFY(cells[0]->width() > 0);
        const int row = cells[0]->parentWidget()->width();
        const int cell = int(row / 3.0);
        for (QWidget* c : cells) QVERIFY(std::abs(c->width() - cell) <= 1);
        QCOMPARE(cells[1]->y(), cells[0]->y());
        QCOMPARE(cells[2]->y(), cells[0]->y());
        QVERIFY(cells[1]->x() > cells[0]->x() && cells[2]->x() > cells[1]->x());
        // The fourth and fifth form a second row, 16 below the first, spaced evenly.
        QCOMPARE(cells[3]->y(), cells[0]->y() + cells[0]->height() + 16);
        QCOMPARE(cells[4]->y(), cells[3]->y());
        // Two cells leave a third of the row for three equal gaps. In a row of 600 the cell is 200
        // and the gap 66, so the fifth is expected at 2 * 66 + 200 = 332; its exact place, cut to
        // whole pixels, is 333, hence the tolerance of one.
        const int gap = cells[3]->x();
        QVERIFY(gap > 0);
        QVERIFY(std::abs(cells[4]->x() - (2 * gap + cell)) <= 1);
        QVERIFY(std::abs(row - (cells[4]->x() + cell) - gap) <= 1);
    }

    // Pictures of the page for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        timescale::set(1);
        for (const char* mode : {"light", "dark"}) {
            ThemeCtl::mode().set(mode);
            ThemeCtl::resolve();
            AboutWindow w(720);
            w.window.resize(720, 1700);
            // The page does not follow the window's new size by itself.
            w.page->setGeometry(w.window.rect());
            QTest::qWait(400);
            bvtest::saveGrab(&w.window, dir + "/about_" + mode + ".png");
            w.story()->go(8);
            QTRY_COMPARE(w.story()->cardColor(), QColor::fromRgba(0xFF0B6BD8));
            QTest::qWait(450);
            bvtest::saveGrab(w.story(), dir + "/about_story9_" + mode + ".png");
        }
        ThemeCtl::mode().set("light");
        ThemeCtl::resolve();
        timescale::set(0.1);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here.
QTEST_MAIN(TestAbout)
#include "test_about.moc"
