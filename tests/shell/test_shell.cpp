/*
 * Builds a shell in a shown window and drives it with keys, clicks and direct calls, while a test
 * backend records its requests and a fake window manager records what it asks of the window. A
 * test reads the result from the depth of two navigators: the root one, which holds the shell and
 * the sheets over it, and the pane's own one inside the shell. The backend, the Api and the
 * download centre live for the whole run, so a test that changes one of them puts it back for the
 * next. Direct checks cover what must happen at once, and the QTRY forms wait for what comes later
 * through the event loop.
 */
#include "shell/shell.h"

#include "about/legal.h"
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/private_folder.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "downloads/download_center.h"
#include "downloads/update_package.h"
#include "shell/desktop_pane.h"
#include "shell/shell_close.h"
#include "shell/shell_menus.h"
#include "shell/shell_side.h"
#include "shell/shell_titlebar.h"
#include "shell/theme_sheet.h"
#include "support/fake_platform.h"
#include "support/fake_window_manager.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/placeholder_page.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace {

// The shell as the splash leaves it: the one page of a root navigator in a window.
struct ShellWindow {
    // Declared as a value and parent of the navigator, so destroying the struct takes the widget
    // tree down with it; the two raw pointers below need no delete.
    QWidget window;
    Navigator* root = nullptr;
    Shell* shell = nullptr;

    ShellWindow() {
        window.resize(1180, 760);
        root = new Navigator(&window);
        // No layout manages the navigator, so it gets the window's size by hand. Tests count on
        // these numbers: (600, 400) has to fall inside the pane, and page heights are compared
        // with the window's.
        root->setGeometry(0, 0, 1180, 760);
        shell = new Shell;
        // Pushed without a transition, so a test starts from a settled depth of 1 and not from a
        // page still moving in.
        root->push(shell, noTransition());
        window.show();
    }
    // The navigator inside the shell's pane. Its depth is 1 with just a tab showing and 2 with one
    // page over it, independent of the root navigator's depth.
    Navigator* content() const { return shell->contentNavigator(); }
};

// Sends the key to the focused widget, as real typing would, and to the window itself if nothing
// has focus. A key the focused widget ignores travels up through its parents, so a shortcut is
// tested from wherever the focus happens to be.
void key(QWidget* window, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(k), mods);
}

// Delivers the click straight to the widget, even if another one covers it. A passing tap
// therefore proves nothing about stacking; titleBarStaysAbovePages uses childAt() for that.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Searches all descendants by object name and returns null if there is none. Tests use the null to
// check that something is gone, but the result must not be null when handed to tap(), which
// dereferences it.
QWidget* child(QWidget* root, const char* name) {
    return root->findChild<QWidget*>(QString::fromLatin1(name));
}

}  // namespace

// One backend serves the whole class, while every test that needs a shell builds its own
// ShellWindow. Sign-in, theme and timings sit outside the shell and carry over from test to test.
class TestShell : public QObject {
    Q_OBJECT
    std::unique_ptr<bvtest::TestBackend> backend;
    // The fake installed for the current test. init() makes a new one each time, so flags such as
    // minimized and destroyed do not carry over from the test before.
    bvtest::FakeWindowManager* wm = nullptr;

    static bool rvRunning(Shell* s) { return s->_rv.state() == QAbstractAnimation::Running; }
    static QCoro::Task<> closeRequest(Shell* s) { return s->onWindowClose(); }
    // Returns whether there was something to close: true with a page open in the pane, false at a
    // tab's root.
    static bool back(Shell* s) { return s->_back(); }
    // Runs an entry's action without opening a menu. That the real menu entries lead to their
    // actions is checked apart, in menusListTheirEntries.
    static void menu(Shell* s, MenuAction action) { s->_desktopMenuAction(action); }
    // True while a close request is still being dealt with. The dialog leaves the navigator before
    // the outcome is settled, so closeWhileDownloading waits for this to turn false before it
    // reads the window manager's flags.
    static bool closing(Shell* s) { return s->_closing; }

private Q_SLOTS:
    // Runs once, before the first test. The backend has to be up before the Api is initialised,
    // and the shell's periods are set to an hour so that they outlast the run: tests count
    // requests in the backend's log, and a sync or update check of the shell's own would spoil the
    // counts.
    void initTestCase() {
        bvtest::initTestEnvironment();
        backend = std::make_unique<bvtest::TestBackend>(bvtest::TestBackend::WithDemo);
        QVERIFY(backend->ok());
        timescale::set(0.02);
        // Only the test that asks for them sees the shell's own syncs.
        Shell::timing().forcedSync = std::chrono::hours(1);
        Shell::timing().syncPeriod = std::chrono::hours(1);
        Shell::timing().updateCheck = std::chrono::hours(1);
        // Runs the event loop until the coroutine is done, so the preferences are ready for the
        // next call and the tests find an initialised Api.
        QCoro::waitFor(Api::I().init());
        // Nor its automatic update offers (the demo offers a newer build).
        Api::I().prefs().setBool(QString(prefkeys::notifyUpdate), false);
    }
    // Qt Test calls this before every test function and again for every data row. The log is
    // cleared last, after any old sync has ended, so its requests are not counted in the new test.
    void init() {
        wm = new bvtest::FakeWindowManager;
        WindowManager::install(wm);
        // A sync left running by an earlier shell would swallow this test's ones.
        QTRY_VERIFY(!Api::I().syncing());
        (*backend)->clearLog();
    }
    // The download centre and the Api are torn down first and the backend last, since their
    // requests go to the backend's addresses.
    void cleanupTestCase() {
        WindowManager::install(nullptr);
        DownloadCenter::resetInstance();
        Api::resetForTests();
        backend.reset();
    }

    void startRegistersCloseAndServices() {
        ShellWindow w;
        // The hold on closing must be in place from the start; without it a system close would end
        // the window before the shell could ask about running downloads.
        QVERIFY(wm->isPreventClose());
        QVERIFY((*backend)->waitForRequests("GET", "^/vip", 1));
        // Every change of the signed-in user refreshes the membership again.
        Api::I().me.setAndNotify(std::nullopt);
        // The count runs from the clearing in init(): one request from the shell's start and a
        // second from the change of user, even though that change is to no user at all.
        QVERIFY((*backend)->waitForRequests("GET", "^/vip", 2));
        QCOMPARE(w.shell->currentTab(), ShellTab::Home);
        QVERIFY(w.shell->isBuilt(ShellTab::Home));
        QVERIFY(child(w.shell, "floatingCat"));
    }

    void forcedSyncAfterStartAndOnReturn() {
        Shell::timing().forcedSync = std::chrono::milliseconds(20);
        ShellWindow w;
        // Put back straight after the shell is built and before the first check, so a failing
        // check, which returns at once, cannot leave the 20 ms delay to later tests.
        Shell::timing().forcedSync = std::chrono::hours(1);
        QVERIFY((*backend)->waitForRequests("GET", "^/sync", 1));
        // The first sync must be over before the return to the foreground is played, as a sync
        // still running would swallow the second.
        QTRY_VERIFY(!Api::I().syncing());
        // Back in the foreground: a pulse and a sync past the throttle.
        const int pulse = Api::I().pulse.value();
        // Emitted by hand because the application's real state does not change here. The pulse is
        // compared right after it, so the shell has to react within the emit and not at a later
        // turn of the event loop.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(Api::I().pulse.value(), pulse + 1);
        QVERIFY((*backend)->waitForRequests("GET", "^/sync", 2));
        QTRY_VERIFY(!Api::I().syncing());
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        // Still one above the value read before both signals: going inactive adds no pulse.
        QCOMPARE(Api::I().pulse.value(), pulse + 1);
    }

    void sideEntryRunsUnforcedSyncAndSwitches() {
        // Moves the Api's clock an hour (3,600,000 ms) ahead, so syncs of earlier tests lie far
        // enough back for an unforced one to pass the throttle. The real clock returns at the end
        // of the test.
        Api::setClockForTests([] { return QDateTime::currentMSecsSinceEpoch() + 3600 * 1000; });
        ShellWindow w;
        (*backend)->clearLog();
        // The number in the entry's name is the tab's index: sideEntry3 leads to Community, whose
        // layer is named with the same 3 at its end.
        tap(child(w.shell, "sideEntry3"));
        QCOMPARE(w.shell->currentTab(), ShellTab::Community);
        QVERIFY((*backend)->waitForRequests("GET", "^/sync", 1));
        QTRY_VERIFY(!Api::I().syncing());
        QWidget* community = w.shell->tabLayer(ShellTab::Community);
        QVERIFY(community && community->isVisible());
        QCOMPARE(community->objectName(), QStringLiteral("desktop-tab-v2-3"));

        // Unforced: a second tap right after a sync does not ask again.
        tap(child(w.shell, "sideEntry0"));
        QCOMPARE(w.shell->currentTab(), ShellTab::Home);
        // The first request is still in the log, so a count of 2 would mean that this tap caused
        // another. The check passes once the wait has run out without one.
        QVERIFY(!(*backend)->waitForRequests("GET", "^/sync", 2, 300));
        // The visited tab stays alive while hidden.
        QCOMPARE(w.shell->tabLayer(ShellTab::Community), community);
        QVERIFY(!community->isVisible());
        // Tabs are built on their first visit: Community has been opened and exists, Trends has
        // not and does not.
        QVERIFY(w.shell->isBuilt(ShellTab::Community) && !w.shell->isBuilt(ShellTab::Trends));
        Api::setClockForTests({});
    }

    void goPopsContentPagesFirst() {
        ShellWindow w;
        w.content()->push(new PlaceholderPage("详情", true));
        QTRY_COMPARE(w.content()->depth(), 2);
        // The current tab again: the page closes, without the entrance animation.
        tap(child(w.shell, "sideEntry0"));
        QTRY_COMPARE(w.content()->depth(), 1);
        QVERIFY(!rvRunning(w.shell));

        w.content()->push(new PlaceholderPage("详情", true));
        menu(w.shell, MenuAction::Downloads);
        // The tab changes at once, while the page above it may still be closing; that is why the
        // tab is compared directly and the depth is waited for.
        QCOMPARE(w.shell->currentTab(), ShellTab::Downloads);
        QTRY_COMPARE(w.content()->depth(), 1);
        QVERIFY(rvRunning(w.shell));

        // About opens inside the pane, above the tab; Back returns to the tab.
        menu(w.shell, MenuAction::About);
        QTRY_COMPARE(w.content()->depth(), 2);
        // Compares the class name kept in the meta-object, so the page's header is not needed
        // here.
        QVERIFY(w.content()->top()->inherits("AboutPage"));
        QVERIFY(back(w.shell));
        QTRY_COMPARE(w.content()->depth(), 1);
        QCOMPARE(w.shell->currentTab(), ShellTab::Downloads);
    }

    void backClosesRootBeforePane() {
        ShellWindow w;
        w.content()->push(new PlaceholderPage("详情", true));
        QTRY_COMPARE(w.content()->depth(), 2);
        // The sheet goes on the root navigator, above the whole shell, which leaves two things to
        // close: the sheet and the page in the pane.
        showSheet(w.shell, [](QWidget*) { return new QWidget; });
        QTRY_COMPARE(w.root->depth(), 2);

        key(&w.window, Qt::Key_Escape);
        QTRY_COMPARE(w.root->depth(), 1);
        // One Escape closes one layer. The root goes from 2 to 1 while the pane stays at 2; the
        // second Escape then takes the pane from 2 to 1.
        QCOMPARE(w.content()->depth(), 2);
        key(&w.window, Qt::Key_Escape);
        QTRY_COMPARE(w.content()->depth(), 1);
        // At a tab's root nothing is left to close.
        QVERIFY(!back(w.shell));

        // The mouse's back button does the same.
        w.content()->push(new PlaceholderPage("详情", true));
        QTRY_COMPARE(w.content()->depth(), 2);
        // Just the press is sent, so going back must not wait for the release. The point lies
        // right of the 218 wide side panel, inside the pane.
        QTest::mousePress(w.shell, Qt::BackButton, {}, QPoint(600, 400));
        QTRY_COMPARE(w.content()->depth(), 1);
    }

    void ctrlFOnlyWhenShellOnTop() {
        ShellWindow w;
        showSheet(w.shell, [](QWidget*) { return new QWidget; });
        QTRY_COMPARE(w.root->depth(), 2);
        key(&w.window, Qt::Key_F, Qt::ControlModifier);
        // Both depths stay as they were: the shortcut neither opens a search behind the sheet nor
        // puts one above it.
        QCOMPARE(w.content()->depth(), 1);
        QCOMPARE(w.root->depth(), 2);

        w.root->pop();
        QTRY_COMPARE(w.root->depth(), 1);
        // Over an open page the search opens above it, in the pane.
        auto* detail = new PlaceholderPage("详情", true);
        w.content()->push(detail);
        key(&w.window, Qt::Key_F, Qt::ControlModifier);
        // Three levels: the tab, the detail page and the search. The detail page is covered and
        // not replaced.
        QTRY_COMPARE(w.content()->depth(), 3);
        QVERIFY(w.content()->top() != detail);
    }

    // The frameless window keeps its own controls above every page: full-window pages and
    // dialogs pushed on the root navigator lie below the title bar, whose buttons still act.
    void titleBarStaysAbovePages() {
        ShellWindow w;
        auto* bar = w.window.findChild<ShellTitleBar*>();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->mapTo(&w.window, QPoint(0, 0)), QPoint(0, 0));
        const int below = bar->height();
        QCOMPARE(w.shell->mapTo(&w.window, QPoint(0, 0)).y(), below);

        // Finds a button by its tool tip and gives null if none matches, which is checked before
        // reaches() dereferences it.
        const auto buttonAt = [&](const QString& tip) -> QWidget* {
            for (auto* b : bar->findChildren<DesktopWindowButton*>())
                if (b->toolTip() == tip) return b;
            return nullptr;
        };
        // Asks the window which widget lies at the target's centre. childAt() returns the topmost,
        // deepest visible child there, so the target or one of its own children counts as reached,
        // and a page or barrier drawn over the bar would be returned in its place and fail.
        const auto reaches = [&](QWidget* target) {
            QWidget* hit = w.window.childAt(target->mapTo(&w.window, target->rect().center()));
            return hit && (hit == target || target->isAncestorOf(hit));
        };
        auto* page = new PlaceholderPage(QStringLiteral("登录"), true);
        w.root->push(page, noTransition());
        QCOMPARE(page->mapTo(&w.window, QPoint(0, 0)).y(), below);
        // The page gives up exactly the bar's height. It must fill the rest of the window as well
        // as start below the bar.
        QCOMPARE(page->height(), w.window.height() - below);
        for (const QString& tip :
             {QStringLiteral("最小化"), QStringLiteral("最大化"), QStringLiteral("关闭")}) {
            QVERIFY2(buttonAt(tip), qPrintable(tip));
            QVERIFY2(reaches(buttonAt(tip)), qPrintable(tip));
        }
        QVERIFY(reaches(bar->findChild<DragArea*>()));

        // A dialog over the page leaves the bar usable as well.
        showSheet(page, [](QWidget*) { return new QWidget; });
        QTRY_COMPARE(w.root->depth(), 3);
        QVERIFY(reaches(buttonAt(QStringLiteral("关闭"))));
        QVERIFY(reaches(bar->findChild<DragArea*>()));
        // Takes off the sheet and then the page, without waiting in between; the depth goes from 3
        // back to 1.
        w.root->pop();
        w.root->pop();
        QTRY_COMPARE(w.root->depth(), 1);
    }

    void closeWithoutRunningDownloadCloses() {
        ShellWindow w;
        wm->systemClose();
        QTRY_VERIFY(wm->destroyed);
        // Depth 1 shows that no dialog came up: with no download running, the close goes straight
        // through.
        QCOMPARE(w.root->depth(), 1);
    }

    // The choice is also the object name of the button to tap, except for "dismiss", which stands
    // for Escape. The last two columns are the state expected of the window manager afterwards.
    void closeWhileDownloading_data() {
        QTest::addColumn<QString>("choice");  // closeTray, closeQuit or dismiss
        QTest::addColumn<int>("trayReply");   // 0 success, 1 error "tray", 2 not implemented
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("tray works") << "closeTray" << 0 << false << false;
        // If the host cannot put the window in the tray, or gives no answer as in the next row,
        // the window is minimised instead, so the download goes on and the window can still be
        // reached.
        QTest::newRow("tray fails") << "closeTray" << 1 << true << false;
        QTest::newRow("host does not answer") << "closeTray" << 2 << true << false;
        QTest::newRow("quit") << "closeQuit" << 0 << false << true;
        QTest::newRow("dismissed") << "dismiss" << 0 << false << false;
    }
    void closeWhileDownloading() {
        QFETCH(QString, choice);
        QFETCH(int, trayReply);
        QFETCH(bool, minimised);
        QFETCH(bool, destroyed);
        bvtest::FakeHostChannel channel;
        // Reply 2 matches neither line, so the channel is left with no answer for "tray" at all.
        if (trayReply == 0) channel.answer("tray", bvtest::FakeHostChannel::success());
        if (trayReply == 1) channel.answer("tray", bvtest::FakeHostChannel::error("tray"));

        dev::ServedFile stalled;
        stalled.data = QByteArray(64 * 1024, 'x');
        // The server stops after 1,024 of the 65,536 bytes, which keeps the task in Downloading
        // for as long as the test needs it.
        stalled.stallAfter = 1024;
        (*backend)->serveFile("/files/big.bin", stalled);
        DownloadCenter& dc = DownloadCenter::I();
        const DownloadTaskPtr task = dc.start({(*backend)->url("/files/big.bin")}, "big.bin");
        // The task must be running before the close is asked for, or the shell would close without
        // a dialog.
        QTRY_COMPARE(task->status, TaskStatus::Downloading);

        ShellWindow w;
        wm->systemClose();
        QTRY_VERIFY(child(w.root, "closeDialog"));
        // "退出" is a flat text button beside the filled "收至托盘继续".
        auto* quit = qobject_cast<QAbstractButton*>(child(w.root, "closeQuit"));
        QVERIFY(quit && !qobject_cast<PillBtn*>(quit));
        QCOMPARE(quit->text(), QStringLiteral("退出"));
        QVERIFY(qobject_cast<PillBtn*>(child(w.root, "closeTray")));
        // A second request while the dialog is open changes nothing.
        wm->systemClose();
        // The shell and one dialog. A second dialog for the second request would make it 3.
        QCOMPARE(w.root->depth(), 2);

        if (choice == QLatin1String("dismiss"))
            key(&w.window, Qt::Key_Escape);
        else
            tap(child(w.root, choice.toLatin1().constData()));
        QTRY_COMPARE(w.root->depth(), 1);
        // Choosing closes the dialog first, and the tray call or the quit follows. The flags below
        // are final once this wait is over.
        QTRY_VERIFY(!closing(w.shell));
        QCOMPARE(wm->minimized, minimised);
        QCOMPARE(wm->destroyed, destroyed);
        // The host is asked about the tray for that choice alone; quitting and dismissing leave it
        // out.
        QCOMPARE(channel.methods().contains("tray"), choice == QLatin1String("closeTray"));
        // The download centre outlives this test, and a task left running would bring up the
        // dialog in later tests that close the window, such as titleBarButtons.
        dc.cancel(task);
        dc.remove(task);
    }

    // The order in which the card picks its text: the name wins though a username is there too,
    // then the username, then a fixed text.
    void userCard_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << QJsonObject{{"name", "小林"}, {"username", "lin"}} << "小林";
        QTest::newRow("username") << QJsonObject{{"username", "lin"}} << "lin";
        QTest::newRow("neither") << QJsonObject{} << "Brivane用户";
    }
    void userCard() {
        QFETCH(QJsonObject, user);
        QFETCH(QString, text);
        // The me tab asks the backend who is signed in; a token it does not know signs out.
        (*backend)->route("GET", "/me", [user](const dev::Request&) { return dev::Response::json(user); });
        // Clears the route on every way out, including the early return of a failed check, so
        // later tests do not get this user from the backend.
        auto routes = qScopeGuard([this] { (*backend)->clearRoutes(); });
        ShellWindow w;
        QCOMPARE(w.shell->sidePanel()->userCardText(), QStringLiteral("登录Brivane账户"));
        // Signed out, the sheet closes without a sign-in: the tab stays.
        tap(child(w.shell, "userCard"));
        QTRY_COMPARE(w.root->depth(), 2);
        key(&w.window, Qt::Key_Escape);
        QTRY_COMPARE(w.root->depth(), 1);
        QCOMPARE(w.shell->currentTab(), ShellTab::Home);

        // Signed in while the sheet is open: its closing leads to the me tab.
        tap(child(w.shell, "userCard"));
        QTRY_COMPARE(w.root->depth(), 2);
        // Waits for the sign-in to finish while the sheet is still open. What leads to the me tab
        // is the sign-in state when the sheet closes, not a button within it.
        QCoro::waitFor(Api::I().setAuth(QJsonObject{{"token", "t-1"}, {"user", user}}));
        QCOMPARE(w.shell->sidePanel()->userCardText(), text);
        key(&w.window, Qt::Key_Escape);
        QTRY_COMPARE(w.shell->currentTab(), ShellTab::Me);
        QCOMPARE(w.root->depth(), 1);

        tap(child(w.shell, "sideEntry0"));
        QCOMPARE(w.shell->currentTab(), ShellTab::Home);
        tap(child(w.shell, "userCard"));
        // Signed in, the card switches the tab at once, with no sheet between.
        QCOMPARE(w.shell->currentTab(), ShellTab::Me);
        // A null value signs out. It resets the card and leaves later tests with a signed-out Api.
        QCoro::waitFor(Api::I().setAuth(QJsonValue()));
        QCOMPARE(w.shell->sidePanel()->userCardText(), QStringLiteral("登录Brivane账户"));
    }

    void sidePanelCollapses() {
        ShellWindow w;
        QCOMPARE(w.shell->sidePanel()->width(), 218);
        auto* toggle = child(w.shell, "sideToggle");
        // The tool tip names what the next click will do, not the present state, so it changes
        // each time the panel does.
        QCOMPARE(toggle->toolTip(), QStringLiteral("收起侧栏"));
        tap(toggle);
        QTRY_COMPARE(w.shell->sidePanel()->width(), 68);
        QCOMPARE(toggle->toolTip(), QStringLiteral("展开侧栏"));
        tap(toggle);
        QTRY_COMPARE(w.shell->sidePanel()->width(), 218);
    }

    void titleBarButtons() {
        ShellWindow w;
        auto* drag = child(&w.window, "dragArea");
        QTest::mouseDClick(drag, Qt::LeftButton, {}, drag->rect().center());
        QVERIFY(wm->maximized);
        QTest::mouseDClick(drag, Qt::LeftButton, {}, drag->rect().center());
        QVERIFY(!wm->maximized);

        const auto buttons = w.window.findChildren<DesktopWindowButton*>();
        // The tests below pick the buttons by index, so both their number and the order in which
        // they were created matter.
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("最小化"));
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("最大化"));
        QCOMPARE(buttons[2]->toolTip(), QStringLiteral("关闭"));
        tap(buttons[1]);
        QVERIFY(wm->maximized);
        tap(buttons[1]);
        QVERIFY(!wm->maximized);
        tap(buttons[0]);
        QVERIFY(wm->minimized);

        // Hover tints: faint ink on the first two, red on close.
        for (auto* b : buttons) {
            // The pointer does not really move here, so an enter event is made by hand to bring up
            // the hover tint.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(b, &enter);
        }
        QColor faint = C::ink;
        // An alpha of 0.07 is about 18 of 255. QColor compares its stored parts exactly, so the
        // button's tint needs the same base colour and alpha.
        faint.setAlphaF(0.07);
        QCOMPARE(buttons[0]->background(), faint);
        QCOMPARE(buttons[2]->background(), QColor::fromRgba(0xFFE81123));
        tap(buttons[2]);
        QTRY_VERIFY(wm->destroyed);
    }

    void menusListTheirEntries() {
        ShellWindow w;
        const auto menus = w.window.findChildren<DesktopMenu*>();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->title(), QStringLiteral("设置"));
        QMenu* list = menus[0]->open();
        QStringList texts;
        for (QAction* a : list->actions()) texts << a->text();
        // The order is part of the check, as the entries are triggered by position below: index 1
        // has to be the downloads entry.
        QCOMPARE(texts, QStringList({"外观", "下载管理", "下载目录", "通知设置", "清除缓存", "检查更新"}));
        // Choosing an entry runs its action.
        list->actions().at(1)->trigger();
        QCOMPARE(w.shell->currentTab(), ShellTab::Downloads);
        list->close();
        QMenu* help = menus[1]->open();
        texts.clear();
        for (QAction* a : help->actions()) texts << a->text();
        QCOMPARE(texts, QStringList({"关于Brivane", "用户协议", "隐私政策"}));
        help->actions().at(2)->trigger();
        // The legal page opens in the pane above the current tab, so the tab counts 1 and the page
        // 2.
        QTRY_COMPARE(w.content()->depth(), 2);
        QVERIFY(qobject_cast<LegalPage*>(w.content()->top()));
        // Both legal entries open the same class, and the title tells which text was asked for.
        QCOMPARE(qobject_cast<LegalPage*>(w.content()->top())->title(), QStringLiteral("隐私政策"));
        help->close();

        // The open list takes the pointer away, so the button's tint is looked at again on close.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(menus[1], &enter);
        QVERIFY(menus[1]->hovered());
        QMenu* again = menus[1]->open();
        // The pointer is moved 200 to the left and 300 down from the button while the list is
        // open. This must come before the close, because closing is when the button looks again at
        // whether the pointer is over it.
        QCursor::setPos(menus[1]->mapToGlobal(QPoint(-200, 300)));
        again->close();
        QVERIFY(!menus[1]->hovered());
    }

    void themeChangeRepaintsTheFrame() {
        ShellWindow w;
        auto* bar = child(&w.window, "shellTitleBar");
        auto* side = w.shell->sidePanel();
        QCoro::waitFor(setThemeMode("dark"));
        // Takes a point halfway along the bar near its top edge, to meet the background and not a
        // control. rgb() drops the alpha, so just the colour is compared.
        QCOMPARE(bvtest::grab(bar).pixelColor(bar->width() / 2, 5).rgb(), QColor::fromRgba(0xFF1C1F27).rgb());
        QCOMPARE(bvtest::grab(side).pixelColor(5, side->height() / 2).rgb(),
                 QColor::fromRgba(0xFF1C1F27).rgb());
        QCoro::waitFor(setThemeMode("light"));
        QCOMPARE(bvtest::grab(bar).pixelColor(bar->width() / 2, 5).rgb(), QColor::fromRgba(0xFFFFFDF7).rgb());
        // The mode is shared by all tests, so it goes back to "system".
        QCoro::waitFor(setThemeMode("system"));
    }

    // Pictures of the shell for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        for (const char* mode : {"light", "dark"}) {
            ThemeCtl::mode().set(mode);
            ThemeCtl::resolve();
            ShellWindow w;
            tap(child(w.shell, "sideEntry1"));
            // Waits for the entrance animation to end, as a picture taken earlier would show the
            // tab part way through it.
            QTRY_VERIFY(!rvRunning(w.shell));
            bvtest::saveGrab(&w.window, dir + "/shell_" + mode + ".png");
            tap(child(w.shell, "sideToggle"));
            QTRY_COMPARE(w.shell->sidePanel()->width(), 68);
            bvtest::saveGrab(&w.window, dir + "/shell_collapsed_" + mode + ".png");
            // Calls the dialog directly, so no stalled download is needed for the picture.
            showCloseDialog(w.shell);
            QTRY_VERIFY(child(w.root, "closeDialog"));
            QTRY_VERIFY(!w.root->isAnimating());
            bvtest::saveGrab(&w.window, dir + "/close_dialog_" + mode + ".png");
            QMenu* list = w.window.findChildren<DesktopMenu*>().first()->open();
            QTRY_VERIFY(list->isVisible());
            // The list is a popup window of its own and would be missing from a grab of the
            // shell's window, so it is grabbed by itself.
            bvtest::saveGrab(list, dir + "/menu_" + mode + ".png");
            list->close();
        }
        ThemeCtl::mode().set("system");
        ThemeCtl::resolve();
    }

    void clearCacheRemovesOnlyOwnFiles() {
        const QString own = appCacheFolder();
        QVERIFY(QDir().mkpath(own + "/images/ab"));
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the line, leaving an empty file to be cleared.
        QFile(own + "/images/ab/pic").open(QIODevice::WriteOnly);
        QFile(own + "/update.exe").open(QIODevice::WriteOnly);
        // Another program's file beside ours in the shared temporary folder.
        QTemporaryFile outside(QDir::tempPath() + "/other-program-XXXXXX.txt");
        QVERIFY(outside.open());

        ShellWindow w;
        menu(w.shell, MenuAction::ClearCache);
        QVERIFY(QDir(own).exists());
        // With this filter just files directly in the folder count, so subfolders may remain. The
        // file deeper down needs its own check below.
        QVERIFY(QDir(own).isEmpty(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(!QFile::exists(own + "/images/ab/pic"));
        // The image cache's folders stay, so it can go on writing into them.
        QVERIFY(QDir(own + "/images/ab").exists());
        QVERIFY(QFile::exists(outside.fileName()));
        QTRY_COMPARE(ToastQueue::I().current(), QStringLiteral("缓存已清除"));
        // Nothing to remove still reports the clearing.
        clearCachedFiles(own + "/missing");
    }

    void clearCacheEmptiesThePrivateFolder() {
        const QString temp = privateTempFolder();
        // With an empty path the folders below would be made at the root of the file system, so
        // the test stops here instead.
        QVERIFY(!temp.isEmpty());
        // Clearing works on the cache folder, so the private one has to lie within it. The slash
        // keeps a neighbour whose name merely starts the same from passing.
        QVERIFY(temp.startsWith(appCacheFolder() + "/"));
        QVERIFY(QDir().mkpath(temp + "/Brivane-stage-1/data"));
        QFile(temp + "/Brivane-stage-1/data/app.so").open(QIODevice::WriteOnly);
        QFile(temp + "/Brivane-2.3.0.zip").open(QIODevice::WriteOnly);
        QFile(temp + "/Brivane-2.3.0.zip.part").open(QIODevice::WriteOnly);
        QFile(temp + "/share-1.png").open(QIODevice::WriteOnly);
        // A link to a folder elsewhere goes; what it points at stays.
        QTemporaryDir elsewhere;
        QFile(elsewhere.filePath("keep.txt")).open(QIODevice::WriteOnly);
        // A removal that followed the link would empty the folder behind it, and keep.txt would be
        // gone.
        QVERIFY(QFile::link(elsewhere.path(), temp + "/link"));

        ShellWindow w;
        menu(w.shell, MenuAction::ClearCache);
        QVERIFY(QDir(temp).exists());
        // Folders count too, unlike in the image cache, where they stay. Hidden and system entries
        // are listed so that a dot file or a dangling link cannot be overlooked.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QFile::exists(elsewhere.filePath("keep.txt")));
        QTRY_COMPARE(ToastQueue::I().current(), QStringLiteral("缓存已清除"));
    }

    void checkUpdateMenuShowsTheOffer() {
        ShellWindow w;
        menu(w.shell, MenuAction::CheckUpdate);
        QTRY_VERIFY(child(w.root, "updateSheet"));
        auto* versions = w.root->findChild<ElidedLabel*>("updateVersions");
        QVERIFY(versions);
        // The running build's platform.
        QVERIFY(versions->text().contains("  →  v2.3.0 · " + buildPlatformLabel()));
        // Closes the offer and waits until it is gone, so the window is not destroyed while the
        // sheet is still open.
        closeSheet(child(w.root, "updateSheet"));
        QTRY_VERIFY(!child(w.root, "updateSheet"));
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
