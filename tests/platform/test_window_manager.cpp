/*
 * Checks window placement and the window manager at two levels. Two data-driven tests feed plain
 * geometry to free functions, pairing each _data slot's rows with the slot of the same name, so
 * they need no real screen. The other tests drive a QtWindowManager over a live QWidget and read
 * the outcome from the widget, from the manager's queries or from a count of closeRequested
 * signals.
 */
#include "platform/window_manager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Each entry holds the full display area, then its work area. The first loses 40 rows at the
// bottom and the second 40 at the top, so results show which rectangle was used.
const QList<DisplayInfo> kTwoDisplays = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
    {QRect(1920, 0, 2560, 1440), QRect(1920, 40, 2560, 1400)},
};

}  // namespace

// Test data columns find their type through Qt's meta-type system; the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(QList<DisplayInfo>)

class TestWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayChoice_data() {
        QTest::addColumn<QList<DisplayInfo>>("displays");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("expected");
        // First display: (1920-1180)/2 = 370, (1040-760)/2 = 140.
        // Second display: 1920 + (2560-1180)/2 = 2610, 40 + (1400-760)/2 = 360.
        QTest::newRow("cursor on first") << kTwoDisplays << 0 << QPoint(100, 100) << QPoint(370, 140);
        QTest::newRow("cursor on second") << kTwoDisplays << 0 << QPoint(2000, 500) << QPoint(2610, 360);
        // y 0 is above the second work area, which starts at 40, so the display is chosen by its
        // full area and only the centring uses the work area.
        QTest::newRow("left edge inclusive") << kTwoDisplays << 0 << QPoint(1920, 0) << QPoint(2610, 360);
        QTest::newRow("right edge exclusive") << kTwoDisplays << 0 << QPoint(1919, 1079) << QPoint(370, 140);
        // Row 1080 is one below the first display and x 100 is left of the second, so primary
        // index 1 decides.
        QTest::newRow("bottom edge exclusive, falls to primary")
            << kTwoDisplays << 1 << QPoint(100, 1080) << QPoint(2610, 360);
        QTest::newRow("outside all displays, primary second")
            << kTwoDisplays << 1 << QPoint(-50, -50) << QPoint(2610, 360);
        QTest::newRow("outside all displays, primary first")
            << kTwoDisplays << 0 << QPoint(9000, 10) << QPoint(370, 140);
        QTest::newRow("no display") << QList<DisplayInfo>{} << -1 << QPoint(10, 10) << QPoint(0, 0);
        // An oversized window is centred, not clamped: (1024-1180)/2 = -78, and (661-760)/2 =
        // -49.5 must give -50, where plain integer division would give -49.
        QTest::newRow("work area smaller than window")
            << QList<DisplayInfo>{{QRect(0, 0, 1024, 700), QRect(0, 0, 1024, 661)}} << 0 << QPoint(5, 5)
            << QPoint(-78, -50);
        // Both displays contain the cursor and primary names the second, yet the first wins:
        // (1080-760)/2 = 160. The second would give (50, -20).
        QTest::newRow("overlapping displays take the first in order")
            << QList<DisplayInfo>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)},
                                  {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)}}
            << 1 << QPoint(10, 10) << QPoint(370, 160);
    }
    void displayChoice() {
        QFETCH(QList<DisplayInfo>, displays);
        QFETCH(int, primary);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, expected);
        QCOMPARE(centredWindowPosition(QSize(1180, 760), cursor, displays, primary), expected);
    }

    void resizeEdges_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        QTest::newRow("inside") << QPoint(500, 300) << 0;
        QTest::newRow("left edge") << QPoint(0, 300) << int(Qt::LeftEdge);
        // With a margin of 6 the left band is x 0 to 5.
        QTest::newRow("just past the left margin") << QPoint(6, 300) << 0;
        QTest::newRow("right edge") << QPoint(1179, 300) << int(Qt::RightEdge);
        // 1180-1177 and 760-757 are both 3, within the margin, so the two flags combine.
        QTest::newRow("bottom right corner") << QPoint(1177, 757) << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("top left corner") << QPoint(2, 2) << int(Qt::LeftEdge | Qt::TopEdge);
        QTest::newRow("outside") << QPoint(1180, 300) << 0;
    }
    void resizeEdges() {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        QCOMPARE(int(resizeEdgesAt(pos, QSize(1180, 760), 6)), edges);
    }

    void preventedCloseBecomesRequest() {
        // On the heap because destroy() is expected to delete it; the QPointer turns null when
        // that happens.
        auto* window = new QWidget;
        QPointer<QWidget> guard(window);
        QtWindowManager wm(window);
        QSignalSpy requests(&wm, &WindowManager::closeRequested);
        wm.show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        wm.setPreventClose(true);
        wm.close();
        QCOMPARE(requests.count(), 1);
        QVERIFY(window->isVisible());
        // Asking directly also reports true and emits one more request.
        QVERIFY(wm.interceptClose());
        QCOMPARE(requests.count(), 2);

        // Destroying bypasses the prevention.
        wm.destroy();
        QCOMPARE(requests.count(), 2);
        // Polling runs the event loop, so a deferred deletion is seen too.
        QTRY_VERIFY(guard.isNull());
    }

    void closeWithoutPreventionCloses() {
        QWidget window;
        QtWindowManager wm(&window);
        QSignalSpy requests(&wm, &WindowManager::closeRequested);
        wm.show();
        QVERIFY(!wm.interceptClose());
        wm.close();
        QCOMPARE(requests.count(), 0);
        QVERIFY(!window.isVisible());
    }

    void destroyUsesHostDestroyer() {
        // The window lives on the stack, so destroy() must leave its deletion to the callback,
        // even with prevention on.
        QWidget window;
        int destroyed = 0;
        QtWindowManager wm(&window, [&] { ++destroyed; });
        wm.setPreventClose(true);
        wm.destroy();
        QCOMPARE(destroyed, 1);
    }

    void windowStates() {
        QWidget window;
        QtWindowManager wm(&window);
        // Set before show(), since changing window flags hides a visible widget.
        wm.setTitleBarHidden(true);
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        wm.setSize(QSize(1180, 760));
        wm.setMinimumSize(QSize(960, 640));
        wm.setTitle(QStringLiteral("Brivane开源集"));
        wm.setBackgroundColor(QColor(0xFF, 0xFC, 0xF5));
        wm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1180, 760));
        QCOMPARE(window.minimumSize(), QSize(960, 640));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brivane开源集"));
        QCOMPARE(window.palette().color(QPalette::Window), QColor(0xFF, 0xFC, 0xF5));

        wm.maximize();
        QVERIFY(wm.isMaximized());
        wm.unmaximize();
        QVERIFY(!wm.isMaximized());
        wm.minimize();
        QVERIFY(wm.isMinimized());
        wm.restore();
        QVERIFY(!wm.isMinimized());
        wm.setFullScreen(true);
        QVERIFY(wm.isFullScreen());
        wm.setFullScreen(false);
        QVERIFY(!wm.isFullScreen());
    }

    void managerWithoutWindowDoesNothing() {
        // With a null window, commands must do nothing and queries must answer false.
        QtWindowManager wm(nullptr);
        wm.maximize();
        wm.show();
        wm.destroy();
        QVERIFY(!wm.isVisible());
        QVERIFY(!wm.isMaximized());
    }
};

QTEST_MAIN(TestWindowManager)
#include "test_window_manager.moc"
