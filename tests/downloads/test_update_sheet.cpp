/*
 * Drives the update sheet as a user would, with mouse events on widgets found by object name,
 * against a local backend that serves the config answer and the packages. open() starts the
 * sheet's coroutine and hands back its task; a typical test works on the sheet, closes it and
 * waits for the task to be ready. Backend, Api and fake process last for the whole run, while the
 * pane and the stored state are renewed before each test. The fake process notes program starts
 * and quit requests, so the install step can run to its end without starting a program or ending
 * the test run.
 */
#include "downloads/update_sheet.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/private_folder.h"
#include "core/time_scale.h"
#include "downloads/update_install.h"
#include "downloads/update_package.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

// The running build's platform: the Windows build names itself "Windows x64".
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_64)
const QString kPlatform = QStringLiteral("Windows x64");
#elif defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
const QString kPlatform = QStringLiteral("Linux x64");
#else
// Other builds take the label from the program itself, so there the comparison shows just that the
// sheet uses it.
const QString kPlatform = buildPlatformLabel();
#endif

// `w` must not be null: its rect() is read before the click is sent.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Gives null when no descendant has that object name, which is how the tests check that a button
// or bar is absent.
template <class T = QWidget>
T* child(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

// A missing label reads as an empty string, so a QTRY check can poll for a text before its label
// exists.
QString text(QWidget* root, const QString& name) {
    auto* label = child<ElidedLabel>(root, name);
    return label ? label->text() : QString();
}

QStringList texts(QWidget* root, const QString& name) {
    QStringList out;
    for (ElidedLabel* l : root->findChildren<ElidedLabel*>(name)) out << l->text();
    return out;
}

// Empty while the sheet has no main button, so a test can wait across the download, when the
// button is gone, for the next label.
QString mainLabel(QWidget* root) {
    auto* main = child<PillBtn>(root, "updateMain");
    return main ? main->label() : QString();
}

// The fixed seed gives the same bytes for the same size. The first four are replaced by the
// signature of a ZIP entry without changing the length, so `size` must be at least 4; the rest is
// random letters, not a package that could be unpacked.
QByteArray blob(qint64 size) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(5);
    for (char& c : out) c = char('a' + gen.bounded(26));
    out.replace(0, 4, QByteArray("PK\x03\x04", 4));
    return out;
}

class FakeProcess : public UpdateProcess {
public:
    QStringList programs;
    QList<int> quits;
    // Reporting success lets the flow go on to its quit request, as after a real start.
    bool startDetached(const QString& program, const QStringList&, const QString&, QString*) override {
        programs << program;
        return true;
    }
    qint64 processId() const override { return 77; }
    QString executablePath() const override { return QStringLiteral("/opt/brivane/brivane"); }
    // Noted instead of obeyed, since quitting would end the test run.
    void quitAfter(int delayMs) override { quits << delayMs; }
};

// The default notes mix a "-" bullet, a blank line, an indented "*" bullet with trailing spaces
// and a bare line. The digest has the right form but belongs to none of the served files, so a
// test whose download is to succeed must set its own.
UpdateOffer offer(QString notes = "- 新增下载校验\n\n  * 修复闪退  \n优化启动", bool force = false) {
    return UpdateOffer{.current = "1.4.2",
                       .latest = "2.0",
                       .url = "https://dl.example.org/Brivane-2.0.zip",
                       .notes = std::move(notes),
                       .sha256 = QString(64, 'a'),
                       .force = force};
}

}  // namespace

class TestUpdateSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<bvtest::TestBackend> backend;
    std::unique_ptr<bvtest::Pane> pane;
    FakeProcess process;

    // Looked up anew at each call, as the page comes and goes with the sheet; null when none is
    // open.
    SheetPage* page() const { return pane->nav->findChild<SheetPage*>(); }
    QWidget* sheet() const { return pane->nav->findChild<QWidget*>("updateSheet"); }
    // The task must be kept by the caller: its isReady() turns true once the sheet has closed.
    QCoro::Task<> open(UpdateOffer o) { return showUpdateSheet(pane->root, std::move(o)); }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
        backend = std::make_unique<bvtest::TestBackend>();
        QVERIFY(backend->ok());
        apitest::freshApi();
        QVERIFY(apitest::initApi());
        // Hands out a pointer to a member, so cleanupTestCase() sets it back to null before this
        // object goes.
        setUpdateProcess(&process);
    }
    void init() {
        pane = std::make_unique<bvtest::Pane>(QSize(1000, 760));
        process.programs.clear();
        process.quits.clear();
        // The same version as `current` in offer(), so both ways of opening the sheet show
        // "v1.4.2".
        Updater::resetForTests([] { return QStringLiteral("1.4.2"); });
        // laterStoresTheVersionAndCloses() leaves "2.0" stored here, which must not reach into the
        // next test.
        Api::I().prefs().remove(QString(prefkeys::skipVersion));
        (*backend)->clearRoutes();
        // Files found in this folder after a download then come from that test, not from an
        // earlier one.
        QDir(privateTempFolder()).removeRecursively();
    }
    void cleanup() { pane.reset(); }
    void cleanupTestCase() {
        setUpdateProcess(nullptr);
        Api::resetForTests();
        backend.reset();
    }

    void showsVersionsAndNotesAsABottomSheet() {
        QCoro::Task<> shown = open(offer());
        QTRY_VERIFY(sheet());
        QCOMPARE(page()->kind(), SheetKind::BottomSheet);
        QTRY_VERIFY(!pane->nav->isAnimating());
        const QRect panel = page()->panelRect();
        QCOMPARE(panel.width(), 620);
        QCOMPARE(panel.left(), (pane->nav->width() - 620) / 2);
        // QRect::bottom() is the last row inside the rectangle, hence the 1 taken off for a panel
        // that touches the lower edge.
        QCOMPARE(panel.bottom(), pane->nav->height() - 1);

        QCOMPARE(text(sheet(), "updateTitle"), QString("发现新版本"));
        QCOMPARE(text(sheet(), "updateVersions"), "v1.4.2  →  v2.0 · " + kPlatform);
        // The blank line is dropped, either kind of bullet becomes "• ", and the bare line gets
        // one as well; outer spaces are trimmed.
        QCOMPARE(texts(sheet(), "updateNoteLine"),
                 QStringList({"• 新增下载校验", "• 修复闪退", "• 优化启动"}));
        QCOMPARE(mainLabel(sheet()), QString("立即更新"));
        QCOMPARE(text(sheet(), "updateLater"), QString("以后再说"));
        QVERIFY(!child(sheet(), "updateProgress"));
        QVERIFY(!child(sheet(), "updateError"));
        pane->nav->maybePop();
        QTRY_VERIFY(shown.isReady());
    }

    void emptyNotesAndLongNotes() {
        // The first line holds just a space and is dropped; the second is " - ", whose bullet
        // remains with no text after it.
        QCoro::Task<> first = open(offer(" \n - \n"));
        QTRY_VERIFY(sheet());
        // A line that is only a bullet is still an item.
        QCOMPARE(texts(sheet(), "updateNoteLine"), QStringList{"• "});
        closeSheet(sheet());
        QTRY_VERIFY(first.isReady());

        QCoro::Task<> second = open(offer(""));
        QTRY_VERIFY(sheet());
        // Notes without a single line are replaced by one stock sentence, so the list is not left
        // blank.
        QCOMPARE(texts(sheet(), "updateNoteLine"), QStringList{"修复问题，提升使用体验"});
        closeSheet(sheet());
        QTRY_VERIFY(second.isReady());

        QStringList many;
        for (int i = 1; i <= 60; ++i) many << QString("- 第 %1 项改进").arg(i);
        QCoro::Task<> third = open(offer(many.join('\n')));
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(!pane->nav->isAnimating());
        QWidget* notes = child(sheet(), "updateNotes");
        QTRY_VERIFY(notes->height() > 0);
        // The notes may take up three tenths of the window: at a height of 760 that is 228 pixels.
        // Sixty lines need more, so the scroll bar must have a range.
        QVERIFY(notes->height() <= int(0.3 * pane->window.height()));
        auto* scroll = child<QScrollArea>(notes, "updateNotesScroll");
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        closeSheet(sheet());
        QTRY_VERIFY(third.isReady());
    }

    void laterStoresTheVersionAndCloses() {
        QCoro::Task<> shown = open(offer());
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(!pane->nav->isAnimating());
        tap(child(sheet(), "updateLater"));
        QTRY_VERIFY(shown.isReady());
        QCOMPARE(Api::I().prefs().getString(QString(prefkeys::skipVersion)), QString("2.0"));
    }

    void forcedSheetCannotBeDismissed() {
        QCoro::Task<> shown = open(offer("", true));
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(!pane->nav->isAnimating());
        QCOMPARE(text(sheet(), "updateTitle"), QString("需要更新后继续使用"));
        QVERIFY(!child(sheet(), "updateLater"));
        QCOMPARE(mainLabel(sheet()), QString("立即更新"));

        // Outside the panel, Back, and a drag to the bottom.
        QTest::mouseClick(page(), Qt::LeftButton, {}, QPoint(10, 10));
        pane->nav->maybePop();
        QWidget* panel = page()->panel();
        // A point inside the panel near its top left corner, where the drag takes hold; the mouse
        // events go to the page.
        const QPoint from = panel->geometry().topLeft() + QPoint(40, 10);
        QTest::mousePress(page(), Qt::LeftButton, {}, from);
        QTest::mouseMove(page(), from + QPoint(0, 300));
        QTest::mouseRelease(page(), Qt::LeftButton, {}, from + QPoint(0, 300));
        // The panel may follow the mouse for a while but has to come back to rest at 0.
        QTRY_COMPARE(page()->dragOffset(), 0.0);
        QVERIFY(sheet());
        QVERIFY(!shown.isReady());
        // The page below and the sheet on top of it: neither attempt has popped anything.
        QCOMPARE(pane->nav->depth(), 2);
        // A forced sheet does not close for the user, so the pane is taken down with it while
        // `shown` still exists.
        pane.reset();
    }

    void downloadsAndInstallsFromTheSheet() {
        const QByteArray data = blob(400000);
        dev::ServedFile served;
        served.data = data;
        served.contentType = "application/zip";
        // 400000 bytes at this rate take about half a second, long enough for the progress text to
        // be seen.
        served.bytesPerSecond = 800000;
        (*backend)->serveFile("/u/Brivane.zip", served);
        UpdateOffer o = offer();
        o.url = backend->site() + "/u/Brivane.zip";
        // The digest of the bytes really served, in place of the made-up one from offer().
        o.sha256 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        QCoro::Task<> shown = open(o);
        QTRY_VERIFY(sheet());
        tap(child(sheet(), "updateMain"));
        // No button while it runs.
        QTRY_VERIFY(child(sheet(), "updateProgress"));
        QVERIFY(!child(sheet(), "updateMain"));
        QVERIFY(!child(sheet(), "updateLater"));
        QTRY_VERIFY(text(sheet(), "updateProgressText").contains("% · "));
        QVERIFY(text(sheet(), "updateProgressText").startsWith("正在下载 "));
        // 400000 / 1024 is 390.6, shown rounded as 391.
        QVERIFY(text(sheet(), "updateProgressText").contains(" / 391 KB"));

        QTRY_COMPARE(mainLabel(sheet()), QString("安装并重启"));
        QCOMPARE(process.programs, QStringList{"/bin/sh"});
        // One quit request, 350 ms after the start, which leaves the sheet time to show its new
        // label.
        QCOMPARE(process.quits, QList<int>{350});
        QVERIFY(QFile::exists(privateTempFolder() + "/Brivane-2.0.zip"));
        // Still there because the fake process did not run the script.
        QVERIFY(QFile::exists(privateTempFolder() + "/Brivane-update-2.0.sh"));
        closeSheet(sheet());
        QTRY_VERIFY(shown.isReady());
    }

    void failureOffersDownloadAgain() {
        dev::ServedFile served;
        served.status = 404;
        (*backend)->serveFile("/u/missing.zip", served);
        UpdateOffer o = offer();
        o.url = backend->site() + "/u/missing.zip";
        QCoro::Task<> shown = open(o);
        QTRY_VERIFY(sheet());
        tap(child(sheet(), "updateMain"));
        QTRY_COMPARE(mainLabel(sheet()), QString("重新下载"));
        QCOMPARE(text(sheet(), "updateError"), QString("下载失败：链接失效或无访问权限，请更换来源"));
        // The way out that was hidden during the download is back after the failure.
        QVERIFY(child(sheet(), "updateLater"));
        QVERIFY(process.programs.isEmpty());
        closeSheet(sheet());
        QTRY_VERIFY(shown.isReady());
    }

    void sizeUnknownShowsTheMovingBar() {
        dev::ServedFile served;
        served.data = blob(300000);
        served.contentType = "application/zip";
        // A chunked answer carries no Content-Length, so there is no total to work out a
        // percentage from. Stalling at 100000 of 300000 bytes keeps the download unfinished while
        // the sheet is looked at.
        served.chunked = true;
        served.stallAfter = 100000;
        (*backend)->serveFile("/u/chunked.zip", served);
        UpdateOffer o = offer();
        o.url = backend->site() + "/u/chunked.zip";
        QCoro::Task<> shown = open(o);
        QTRY_VERIFY(sheet());
        tap(child(sheet(), "updateMain"));
        QTRY_VERIFY(child(sheet(), "updateProgress"));
        QCOMPARE(text(sheet(), "updateProgressText"), QString("正在下载…"));
        QVERIFY(!child(sheet(), "updateMain"));
        // Closing cancels the download.
        closeSheet(sheet());
        QTRY_VERIFY(shown.isReady());
    }

    void checkForUpdateUsesItsScreen() {
        (*backend)->route("GET", "/config", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"latest_windows_version", "1.4.2"},
                                                   {"windows_download_url", "https://dl.example.org/p.zip"}});
        });
        // Can be awaited on the spot: the offered version equals the running one, so no sheet
        // opens and a toast gives the answer.
        apitest::await(checkForUpdate(pane->root, true));
        QTRY_COMPARE(ToastQueue::I().current(), QString("已经是最新版本 v1.4.2"));

        (*backend)->clearRoutes();
        (*backend)->route("GET", "/config", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"latest_windows_version", "2.1"},
                                                   {"windows_download_url", "https://dl.example.org/p.zip"},
                                                   {"windows_notes", "- 更快"}});
        });
        // Not awaited, for this check stays pending as long as its sheet is open. Updater::busy()
        // has to hold for that whole time and end with it.
        QCoro::Task<> check = checkForUpdate(pane->root, false);
        QTRY_VERIFY(sheet());
        QCOMPARE(text(sheet(), "updateVersions"), "v1.4.2  →  v2.1 · " + kPlatform);
        QVERIFY(Updater::busy());
        closeSheet(sheet());
        QTRY_VERIFY(check.isReady());
        QVERIFY(!Updater::busy());
    }

    // Pictures of the sheet for a look by eye: BV_SHOTS=<folder>.
    void screenshots() {
        const QString dir = qEnvironmentVariable("BV_SHOTS");
        if (dir.isEmpty()) QSKIP("BV_SHOTS not set");
        QCoro::Task<> a = open(offer());
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(!pane->nav->isAnimating());
        bvtest::saveGrab(&pane->window, dir + "/update_sheet.png");
        closeSheet(sheet());
        QTRY_VERIFY(a.isReady());
        QCoro::Task<> b = open(offer("", true));
        QTRY_VERIFY(sheet());
        QTRY_VERIFY(!pane->nav->isAnimating());
        bvtest::saveGrab(&pane->window, dir + "/update_sheet_forced.png");
        // The forced sheet is still open at this point; a new pane gets rid of it.
        pane = std::make_unique<bvtest::Pane>(QSize(1000, 760));

        dev::ServedFile served;
        served.data = blob(300000);
        served.contentType = "application/zip";
        // Stops at 120000 of 300000 bytes, so the picture catches a download at rest at 40 %.
        served.stallAfter = 120000;
        (*backend)->serveFile("/u/shot.zip", served);
        UpdateOffer o = offer();
        o.url = backend->site() + "/u/shot.zip";
        QCoro::Task<> c = open(o);
        QTRY_VERIFY(sheet());
        tap(child(sheet(), "updateMain"));
        QTRY_VERIFY(text(sheet(), "updateProgressText").contains("% · "));
        bvtest::saveGrab(&pane->window, dir + "/update_sheet_downloading.png");
        closeSheet(sheet());
        QTRY_VERIFY(c.isReady());

        // Nothing is served under this name, which brings up the error state.
        o.url = backend->site() + "/u/none.zip";
        QCoro::Task<> d = open(o);
        QTRY_VERIFY(sheet());
        tap(child(sheet(), "updateMain"));
        QTRY_COMPARE(mainLabel(sheet()), QString("重新下载"));
        bvtest::saveGrab(&pane->window, dir + "/update_sheet_error.png");
    }
};

QTEST_MAIN(TestUpdateSheet)
#include "test_update_sheet.moc"
