/*
 * Checks how the download folder is read, chosen and reset, first through the plain functions and
 * then by clicking the buttons of the settings sheet. The function tests work on a Prefs file
 * inside a temporary root that init replaces before each run. The sheet tests use the preferences
 * of the shared Api instead, which carry over from one run to the next, so they set or clear the
 * stored folder themselves. Real folders are created on disk throughout.
 */
#include "core/api.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/time_scale.h"
#include "downloads/download_dir.h"
#include "downloads/download_dir_settings.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A pane wide enough for the dialog form, with a first page to call from.
struct Pane : bvtest::Pane {
    QStringList toasts;
    // Context of the connection. It is declared after toasts and so destroyed first, which ends
    // the connection before the list it appends to is gone.
    QObject scope;
    Pane() : bvtest::Pane({1000, 760}) {
        QObject::connect(&ToastQueue::I(), &ToastQueue::started, &scope,
                         [this](const QString& t) { toasts << t; });
    }
    // A toast still on screen must not outlive its window.
    ~Pane() {
        // The destructor body runs before members and base are torn down, so a toast that starts
        // during this wait is still recorded.
        bvtest::waitFor([] { return ToastQueue::I().phase() == ToastQueue::Phase::Idle; });
    }
    // Null when the top page is not a SheetPage, so callers verify it before use.
    SheetPage* sheet() const { return qobject_cast<SheetPage*>(nav->top()); }
};

// The position is in the widget's own coordinates. w must not be null, since its rect is read
// before the click.
void tap(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

}  // namespace

class TestDownloadDir : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    // Declared after _root, so at the end it is destroyed before the folder that holds its file.
    std::unique_ptr<Prefs> _prefs;

    // A path that can't be created: it lies below a plain file.
    QString blocked() {
        // Creating a folder below a plain file fails whatever rights the user has, while a
        // read-only folder would not stop root.
        const QString file = _root->filePath("plain-file");
        QFile f(file);
        if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write("x");
        return file + "/sub";
    }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
        // The slot is synchronous, so it spins the event loop until the coroutine ends; the sheet
        // tests need the preferences of this Api.
        QCoro::waitFor(Api::I().init());
        QVERIFY(Api::I().initialised());
    }

    void cleanupTestCase() { Api::resetForTests(); }

    // Qt Test calls this before every test function and every data row. Replacing _root deletes
    // the earlier folder with its contents.
    void init() {
        _root = std::make_unique<QTemporaryDir>();
        _prefs = std::make_unique<Prefs>(_root->filePath("prefs.json"));
    }

    void defaultIsTheDownloadsFolder() {
        QCOMPARE(downloadDirectoryLabel(*_prefs), QStringLiteral("系统下载目录"));
        const QString dir = currentDownloadDirectory(*_prefs);
        QCOMPARE(dir, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QVERIFY(QDir(dir).exists());
    }

    void storedFolderIsCreatedAndUsed() {
        // None of the three levels exists yet, so the parents must be created as well.
        const QString chosen = _root->filePath("a/b/c");
        _prefs->setString(QString(prefkeys::downloadDirectory), chosen);
        // Asked before the folder exists: the label shows the stored path as it is.
        QCOMPARE(downloadDirectoryLabel(*_prefs), chosen);
        QCOMPARE(currentDownloadDirectory(*_prefs), chosen);
        QVERIFY(QDir(chosen).exists());
    }

    void unreachableFolderIsForgotten() {
        // Written straight to the preferences, because applyChosenDownloadDirectory refuses such a
        // path.
        _prefs->setString(QString(prefkeys::downloadDirectory), blocked());
        QCOMPARE(currentDownloadDirectory(*_prefs),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QVERIFY(!_prefs->contains(QString(prefkeys::downloadDirectory)));
        QCOMPARE(downloadDirectoryLabel(*_prefs), QStringLiteral("系统下载目录"));
        // The removal reached the file, not only memory.
        QVERIFY(!Prefs(_prefs->path()).contains(QString(prefkeys::downloadDirectory)));
    }

    void documentsWhenNoDownloadsFolderCanBeMade() {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Only inside the tests' own home folder.
        if (!downloads.startsWith(QDir::homePath() + '/'))
            QSKIP("the Downloads folder is not the tests' own");
        // A plain file takes the folder's place, so Downloads can't be created and Documents is
        // next in line.
        QDir(downloads).removeRecursively();
        QFile blocker(downloads);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString dir = currentDownloadDirectory(*_prefs);
        // Removed before the comparison: a failing QCOMPARE leaves the function at once, and a
        // leftover file would break the tests that need Downloads.
        QVERIFY(blocker.remove());
        QCOMPARE(dir, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }

    void choosing_data() {
        QTest::addColumn<int>("pick");  // 0 none, 1 blank, 2 new folder, 3 blocked
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stored");
        QTest::newRow("cancelled") << 0 << int(DirectoryChoice::Unchanged) << false;
        QTest::newRow("blank") << 1 << int(DirectoryChoice::Unchanged) << false;
        QTest::newRow("new folder") << 2 << int(DirectoryChoice::Stored) << true;
        QTest::newRow("can't be created") << 3 << int(DirectoryChoice::Failed) << false;
    }

    void choosing() {
        QFETCH(int, pick);
        QFETCH(int, result);
        QFETCH(bool, stored);
        const QString fresh = _root->filePath("new/folder");
        const std::optional<QString> picked = pick == 0   ? std::nullopt
                                              : pick == 1 ? std::optional<QString>("   ")
                                              : pick == 2 ? std::optional<QString>(fresh)
                                                          : std::optional<QString>(blocked());
        // Compared as int, since the enum value travelled through an int column.
        QCOMPARE(int(applyChosenDownloadDirectory(*_prefs, picked)), result);
        QCOMPARE(_prefs->contains(QString(prefkeys::downloadDirectory)), stored);
        if (stored) {
            QVERIFY(QDir(fresh).exists());
            QCOMPARE(_prefs->getString(QString(prefkeys::downloadDirectory)), fresh);
            QCOMPARE(currentDownloadDirectory(*_prefs), fresh);
        }
    }

    void resetForgetsTheFolder() {
        // Stores a folder first, so that the reset has something to remove.
        QCOMPARE(applyChosenDownloadDirectory(*_prefs, _root->filePath("x")), DirectoryChoice::Stored);
        QVERIFY(resetDownloadDirectory(*_prefs));
        QCOMPARE(downloadDirectoryLabel(*_prefs), QStringLiteral("系统下载目录"));
    }

    // Only a stored folder closes the sheet. A folder that can't be created leaves it open with a
    // message, a cancelled or blank pick leaves it open in silence.
    void sheetChoosesAFolder_data() {
        QTest::addColumn<QString>("picked");  // "" = cancelled
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("toast");
        QTest::newRow("new folder") << "new/picked" << true << "下载目录已更新";
        QTest::newRow("cancelled") << "" << false << "";
        QTest::newRow("blank") << "   " << false << "";
        QTest::newRow("can't be created") << "blocked" << false << "当前设备暂不支持选择目录";
    }

    void sheetChoosesAFolder() {
        QFETCH(QString, picked);
        QFETCH(bool, closes);
        QFETCH(QString, toast);
        Prefs& prefs = Api::I().prefs();
        // An earlier row may have stored a folder here, and the label check below expects none.
        prefs.remove(QString(prefkeys::downloadDirectory));
        bvtest::FakeFileChooser chooser;
        const QString path = picked == "blocked"          ? blocked()
                             : picked.trimmed().isEmpty() ? picked
                                                          : _root->filePath(picked);
        if (!picked.isEmpty()) chooser.folders.enqueue(path);

        Pane pane;
        const QStringList& toasts = pane.toasts;
        // The sheet is already on top when the call returns; the task becomes ready once the sheet
        // closes.
        auto task = showDownloadDirectorySettings(pane.root);
        SheetPage* page = pane.sheet();
        QVERIFY(page);
        auto* label = page->findChild<ElidedLabel*>("downloadDirLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("系统下载目录"));
        tap(page->findChild<QWidget*>("chooseDownloadDir"));
        QTRY_COMPARE(chooser.calls.size(), 1);
        if (closes) {
            QTRY_VERIFY(task.isReady());
            QTRY_COMPARE(toasts, QStringList{toast});
            QCOMPARE(prefs.getString(QString(prefkeys::downloadDirectory)), path);
            QVERIFY(QDir(path).exists());
        } else {
            // Gives a wrong close or a wrong write one turn of the event loop to show up before
            // the checks that nothing changed.
            QCoreApplication::processEvents();
            QVERIFY(!task.isReady());
            QVERIFY(!prefs.contains(QString(prefkeys::downloadDirectory)));
            if (!toast.isEmpty()) QTRY_COMPARE(toasts, QStringList{toast});
            // For the silent rows this is the check that no toast appeared.
            QCOMPARE(toasts.isEmpty(), toast.isEmpty());
        }
    }

    void sheetResetsToTheSystemFolder() {
        Prefs& prefs = Api::I().prefs();
        // This folder is not created here; the sheet only has to show its path.
        prefs.setString(QString(prefkeys::downloadDirectory), _root->filePath("mine"));
        Pane pane;
        auto task = showDownloadDirectorySettings(pane.root);
        SheetPage* page = pane.sheet();
        QVERIFY(page);
        QCOMPARE(page->findChild<ElidedLabel*>("downloadDirLabel")->text(), _root->filePath("mine"));
        tap(page->findChild<QWidget*>("resetDownloadDir"));
        QTRY_VERIFY(task.isReady());
        QVERIFY(!prefs.contains(QString(prefkeys::downloadDirectory)));
        QTRY_COMPARE(pane.toasts, QStringList{"已恢复系统下载目录"});
    }
};

// The moc file is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestDownloadDir)
#include "test_download_dir.moc"
