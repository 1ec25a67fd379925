/*
 * Checks the application's start: AppRoot prepares the window and runs the initialisation under a
 * time limit, then shows either the app or a failure panel, and the splash inside the app gives
 * way to the shell. fastConfig shortens the waits and puts a plain widget in the shell's place; a
 * test then swaps in the steps it wants slow or failing. Tests that use AppRoot call start, wait
 * for the started signal where they need its success flag, and look at root.frame(), whose object
 * name tells which screen is up. The window manager, the system theme and the theme mode are
 * global, so init sets them afresh before each test.
 */
#include "shell/start.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "platform/system_theme.h"
#include "support/fake_window_manager.h"
#include "support/support.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// Waits without blocking the event loop. The timer lives in the coroutine's frame, so it survives
// the suspension and is destroyed when the wait is over.
QCoro::Task<> pause(std::chrono::milliseconds ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}

// The first init is slower than the limit; later ones run at once.
struct SlowFirstInit {
    int calls = 0;
    std::chrono::milliseconds firstDelay = 300ms;
    QCoro::Task<> run() {
        // The counter goes up before the wait, so a second call made while the first is still
        // waiting sees 2 and goes straight on. The 300 ms exceed the 50 ms limit that
        // slowInitFailsThenRestartSucceeds sets.
        if (++calls == 1) co_await pause(firstDelay);
        co_await Api::I().init();
    }
};

class FixedSystemTheme : public SystemTheme {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
    // Announces the change, as a platform would. Writing dark directly changes the answer
    // silently, which init and storedThemeColoursSplash use to set a starting state.
    void flip(bool d) {
        dark = d;
        Q_EMIT changed();
    }
};

// The base that tests adjust. initApi and readVersion are not set here, so a test that does not
// replace them runs with the defaults of StartConfig.
StartConfig fastConfig() {
    StartConfig c;
    c.apiInitLimit = 2000ms;
    c.indexRefreshDelay = 10ms;
    c.splash = {20ms, 60ms, 20ms};
    c.refreshIndex = [] {};
    // The widget has no parent when it is returned. Its object name is how splashHandsOverToShell
    // recognises that the shell has arrived.
    c.makeShell = [] {
        auto* w = new QWidget;
        w->setObjectName("fakeShell");
        return w;
    };
    return c;
}

}  // namespace

class TestStart : public QObject {
    Q_OBJECT
    bvtest::FakeWindowManager* wm = nullptr;
    // setCurrent receives the address of this member, so cleanupTestCase has to unregister it
    // before the test object is destroyed.
    FixedSystemTheme systemTheme;

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0.05);
        SystemTheme::setCurrent(&systemTheme);
    }
    void init() {
        wm = new bvtest::FakeWindowManager;
        WindowManager::install(wm);
        // The brightness is set before resolve(), since in system mode that is where the result
        // comes from. Each test thus begins in light colours.
        systemTheme.dark = false;
        ThemeCtl::mode().set(QStringLiteral("system"));
        ThemeCtl::resolve();
    }
    void cleanupTestCase() {
        SystemTheme::setCurrent(nullptr);
        WindowManager::install(nullptr);
        Api::resetForTests();
    }

    // The shortest side decides and 600 itself is not locked: 600 x 900 has a shortest side of 600
    // and stays free, while 1000 x 599.9 falls just below and is locked.
    void portraitLock_data() {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("locked");
        QTest::newRow("desktop window") << QSizeF(1180, 760) << false;
        QTest::newRow("shortest side exactly 600") << QSizeF(600, 900) << false;
        QTest::newRow("shortest side 599.9") << QSizeF(1000, 599.9) << true;
    }
    void portraitLock() {
        QFETCH(QSizeF, size);
        QFETCH(bool, locked);
        QCOMPARE(wantsPortraitLock(size), locked);
    }

    // The accepted range runs from 0.9 to 1.2; values outside move to the nearer end, so 0.5
    // becomes 0.9 and 2.0 becomes 1.2.
    void textScaleIsClamped_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("clamped");
        QTest::newRow("small") << 0.5 << 0.9;
        QTest::newRow("normal") << 1.0 << 1.0;
        QTest::newRow("large") << 2.0 << 1.2;
    }
    void textScaleIsClamped() {
        QFETCH(double, scale);
        QFETCH(double, clamped);
        QCOMPARE(Adaptive::clampTextScale(scale), clamped);
        // Clamping just computes a value; the scale in use stays at 1.0.
        QCOMPARE(Adaptive::textScale(), 1.0);
    }

    void windowPreparedInOrder() {
        // The window starts full screen, maximised and minimised at once, so the three calls that
        // undo these states have something to undo.
        wm->fullScreen = wm->maximized = wm->minimized = true;
        AppRoot root(fastConfig());
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        // The 3000 ms are longer than the 2000 ms init limit, so a timed-out init would still be
        // reported here as a failed start and not as a missing signal.
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        QCOMPARE(started.first().first().toBool(), true);
        // Size, position, colours and title come before "show", so the window does not appear
        // first and then jump or change its look.
        const QStringList expected = {
            "ensureInitialized", "setFullScreen:0",   "unmaximize",     "restore",
            "setSize",           "setPosition",       "setMinimumSize", "setBackgroundColor",
            "setTitle",          "setTitleBarHidden", "show",           "focus"};
        // Just the first twelve calls are compared; later ones are left open.
        QCOMPARE(wm->calls.mid(0, expected.size()), expected);
        QCOMPARE(wm->size, QSize(1180, 760));
        QCOMPARE(wm->minimumSize, QSize(960, 640));
        QCOMPARE(wm->background, QColor::fromRgba(0xFFFFFCF5));
        QCOMPARE(wm->title, QStringLiteral("Brivane开源集"));
        QVERIFY(wm->titleBarHidden);
        QCOMPARE(root.frame()->objectName(), QStringLiteral("bvApp"));
    }

    void slowInitFailsThenRestartSucceeds() {
        SlowFirstInit slow;
        StartConfig config = fastConfig();
        config.apiInitLimit = 50ms;
        int refreshes = 0;
        config.refreshIndex = [&refreshes] { ++refreshes; };
        config.initApi = [&slow] { return slow.run(); };
        AppRoot root(config);
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        // No event loop has run since start(), so the loading panel must be up by the time it
        // returns.
        QCOMPARE(root.frame()->objectName(), QStringLiteral("launchPanelLoading"));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        // takeFirst empties the spy, so a count of 1 after the restart means a new signal.
        QCOMPARE(started.takeFirst().first().toBool(), false);
        QCOMPARE(root.frame()->objectName(), QStringLiteral("launchPanelFailed"));
        const auto texts = root.frame()->findChildren<QLabel*>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](QLabel* l) {
            return l->text() == QStringLiteral("启动未完成，请检查磁盘空间或关闭重复打开的窗口");
        }));

        // The timed-out init is still running; restarting repeats every step.
        auto* restart = root.frame()->findChild<QPushButton*>("launchRestart");
        QVERIFY(restart);
        QCOMPARE(restart->text(), QStringLiteral("重新启动"));
        // Counted beforehand because the first attempt already showed the window. The restart must
        // add exactly one more "show".
        const int showsBefore = int(wm->calls.count("show"));
        restart->click();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        QCOMPARE(started.takeFirst().first().toBool(), true);
        // The second attempt makes its own init call and does not wait for the one that timed out.
        QCOMPARE(slow.calls, 2);
        QCOMPARE(int(wm->calls.count("show")), showsBefore + 1);
        QCOMPARE(root.frame()->objectName(), QStringLiteral("bvApp"));
        // The refresh comes a little after a successful start, hence the polling. One refresh in
        // total means that the failed attempt scheduled none.
        QTRY_COMPARE(refreshes, 1);
    }

    void failedStartSchedulesNoIndexRefresh() {
        StartConfig config = fastConfig();
        int refreshes = 0;
        config.refreshIndex = [&refreshes] { ++refreshes; };
        // The co_return is not reached, but it makes the lambda a coroutine. The exception is
        // therefore kept in the task and thrown where the task is awaited, not at the call.
        config.initApi = []() -> QCoro::Task<> {
            throw std::runtime_error("cache database cannot be opened");
            co_return;
        };
        AppRoot root(config);
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        QCOMPARE(started.first().first().toBool(), false);
        // A successful start would have refreshed by now.
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy spy(&later, &QTimer::timeout);
        // 60 ms is six times the configured refresh delay of 10 ms. Waiting on the spy keeps the
        // event loop running, so a wrongly scheduled refresh would get its chance to fire.
        later.start(60);
        QVERIFY(spy.wait(1000));
        QCOMPARE(refreshes, 0);
    }

    void versionFailureNeverFailsStart() {
        StartConfig config = fastConfig();
        config.versionLimit = 20ms;
        config.readVersion = []() -> QCoro::Task<QString> {
            // Ten times the 20 ms limit, so the version read is sure to time out while the start
            // still has to report success.
            co_await pause(200ms);
            co_return QString();
        };
        AppRoot root(config);
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        QCOMPARE(started.first().first().toBool(), true);
    }

    void quitClosesTheWindow() {
        StartConfig config = fastConfig();
        config.initApi = []() -> QCoro::Task<> {
            throw std::runtime_error("no");
            co_return;
        };
        AppRoot root(config);
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        auto* quit = root.frame()->findChild<QPushButton*>("launchQuit");
        QVERIFY(quit);
        QCOMPARE(quit->text(), QStringLiteral("退出"));
        quit->click();
        // Checked without polling, so the click has to destroy the window directly.
        QVERIFY(wm->destroyed);
    }

    // A stored mode wins over the system's brightness; without one the system decides. "light" on
    // a dark system therefore gives light colours.
    void storedThemeColoursSplash_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << "dark" << false << true;
        QTest::newRow("light over a dark system") << "light" << true << false;
        QTest::newRow("absent follows a dark system") << "" << true << true;
        QTest::newRow("absent follows a light system") << "" << false << false;
    }
    void storedThemeColoursSplash() {
        QFETCH(QString, stored);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        // The preferences are written before the start under test, so the Api has to be
        // initialised first.
        QCoro::waitFor(Api::I().init());
        if (stored.isEmpty())
            Api::I().prefs().remove("bv_theme");
        else
            Api::I().prefs().setString("bv_theme", stored);
        // Set without a signal after init has resolved to light, so a dark result in the "absent"
        // row shows that the start reads the brightness itself.
        systemTheme.dark = systemDark;

        StartConfig config = fastConfig();
        // Ten seconds keep the splash on screen until the picture has been taken.
        config.splash.handOver = 10s;
        AppRoot root(config);
        root.resize(800, 600);
        QSignalSpy started(&root, &AppRoot::started);
        root.start();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 3000);
        QCOMPARE(ThemeCtl::dark(), dark);
        auto* splash = root.frame()->findChild<Splash*>();
        QVERIFY(splash);
        // The first frame already has the page background of the mode.
        const QImage shot = bvtest::grab(splash);
        // The pixel at (2, 2) lies in the corner, where the page background shows.
        QCOMPARE(shot.pixelColor(2, 2).rgb(), QColor::fromRgba(dark ? 0xFF111318 : 0xFFF4F1E8).rgb());
        // Preferences outlast this test, and a leftover mode would colour later starts.
        Api::I().prefs().remove("bv_theme");
    }

    void platformBrightnessOnlyMattersForSystemMode() {
        QCoro::waitFor(Api::I().init());
        StartConfig config = fastConfig();
        BvApp app(config.splash, config.makeShell);
        ThemeCtl::mode().set("light");
        ThemeCtl::resolve();
        // In light mode the system turning dark must change nothing. After the switch to system
        // mode the same flip has to take effect.
        systemTheme.flip(true);
        QVERIFY(!ThemeCtl::dark());
        ThemeCtl::mode().set("system");
        systemTheme.flip(false);
        QVERIFY(!ThemeCtl::dark());
        systemTheme.flip(true);
        QVERIFY(ThemeCtl::dark());
        // The palette has to follow along with the flag, since widgets paint with its colours.
        QCOMPARE(C::bg, QColor::fromRgba(0xFF111318));
        systemTheme.flip(false);
    }

    void splashHandsOverToShell() {
        StartConfig config = fastConfig();
        BvApp app(config.splash, config.makeShell);
        app.resize(800, 600);
        app.show();
        QTRY_VERIFY(app.findChild<QWidget*>("fakeShell") != nullptr);
        // The shell takes the splash's place instead of lying above it, so the depth is 1 and
        // going back cannot return to the splash.
        QTRY_COMPARE(app.navigator()->depth(), 1);
        QTRY_VERIFY(app.findChild<Splash*>() == nullptr);
        QVERIFY(!app.navigator()->canPop());
    }

    void splashClosedEarlyNeverHandsOver() {
        int handOvers = 0;
        auto* splash = new Splash({10ms, 40ms, 10ms});
        connect(splash, &Splash::handOver, this, [&handOvers] { ++handOvers; });
        splash->resize(400, 300);
        splash->show();
        // Deleted before the event loop has run, so every stage of the splash is still pending.
        // None of its timers may fire for the deleted object.
        delete splash;
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy spy(&later, &QTimer::timeout);
        // The three durations above add up to 60 ms, so after 120 ms a hand-over would have
        // happened.
        later.start(120);
        QVERIFY(spy.wait(1000));
        QCOMPARE(handOvers, 0);
    }

    void splashEntranceRuns() {
        Splash splash({40ms, 10s, 10ms});
        // The entrance stands at 0 until the splash is shown, then runs up to 1.
        QCOMPARE(splash.entrance(), 0.0);
        splash.resize(400, 300);
        splash.show();
        QTRY_COMPARE(splash.entrance(), 1.0);
    }

    // Pictures of the start screens for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        QCoro::waitFor(Api::I().init());
        for (const bool failed : {false, true}) {
            StartConfig config = fastConfig();
            if (failed)
                config.initApi = []() -> QCoro::Task<> {
                    throw std::runtime_error("no");
                    co_return;
                };
            else
                config.initApi = []() -> QCoro::Task<> { co_await pause(10s); };
            config.apiInitLimit = 20s;
            AppRoot root(config);
            root.resize(1180, 760);
            root.start();
            // Just the failure needs waiting for; the loading panel is there as soon as start()
            // returns.
            if (failed) QTRY_COMPARE(root.frame()->objectName(), QStringLiteral("launchPanelFailed"));
            bvtest::saveGrab(&root, dir + (failed ? "/launch_failed.png" : "/launch_loading.png"));
        }
        for (const char* mode : {"light", "dark"}) {
            ThemeCtl::mode().set(mode);
            ThemeCtl::resolve();
            Splash splash({1ms, 10s, 1ms});
            splash.resize(1180, 760);
            splash.show();
            // The picture has to wait for the end of the entrance, or it would show the splash
            // partly faded or moved.
            QTRY_COMPARE(splash.entrance(), 1.0);
            bvtest::saveGrab(&splash, dir + "/splash_" + mode + ".png");
        }
    }
};

QTEST_MAIN(TestStart)
#include "test_start.moc"
