/*
 * Checks how the download folder setting is resolved, stored and dropped, using real directories
 * on disk. A new temporary root and a Prefs file inside it are made before each test, so a stored
 * key does not carry over to the next one. Tests set the key directly or through
 * applyChosenDownloadDirectory, then compare the label, the resolved path and what exists on disk.
 */
#include "core/download_dir.h"
#include "core/prefs.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestDownloadDir : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    // Declared after _root, so on destruction it goes first, while the folder holding its file
    // still exists.
    std::unique_ptr<Prefs> _prefs;

    // A path that can't be created: it lies below a plain file.
    QString blocked() {
        const QString file = _root->filePath("plain-file");
        QFile f(file);
        // A second call in the same test finds the file and leaves it alone. Creating "sub" must
        // fail because its parent is not a directory.
        if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write("x");
        return file + "/sub";
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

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
        // None of a, b or c exists yet, so resolving the path has to create the whole chain.
        const QString chosen = _root->filePath("a/b/c");
        _prefs->setString(kDownloadDirectoryKey, chosen);
        QCOMPARE(downloadDirectoryLabel(*_prefs), chosen);
        QCOMPARE(currentDownloadDirectory(*_prefs), chosen);
        QVERIFY(QDir(chosen).exists());
    }

    void unreachableFolderIsForgotten() {
        _prefs->setString(kDownloadDirectoryKey, blocked());
        // Resolving the folder is what drops the bad key, so this call has to come before the
        // contains and label checks.
        QCOMPARE(currentDownloadDirectory(*_prefs),
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QVERIFY(!_prefs->contains(kDownloadDirectoryKey));
        QCOMPARE(downloadDirectoryLabel(*_prefs), QStringLiteral("系统下载目录"));
        // The removal reached the file, not only memory.
        QVERIFY(!Prefs(_prefs->path()).contains(kDownloadDirectoryKey));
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
        // A cancelled dialog is nullopt, while a blank answer is a present string of three spaces;
        // both must leave the key unset. The conditional calls blocked() for pick 3 alone, so the
        // other rows get no plain file.
        const std::optional<QString> picked = pick == 0   ? std::nullopt
                                              : pick == 1 ? std::optional<QString>("   ")
                                              : pick == 2 ? std::optional<QString>(fresh)
                                                          : std::optional<QString>(blocked());
        QCOMPARE(int(applyChosenDownloadDirectory(*_prefs, picked)), result);
        QCOMPARE(_prefs->contains(kDownloadDirectoryKey), stored);
        if (stored) {
            QVERIFY(QDir(fresh).exists());
            QCOMPARE(_prefs->getString(kDownloadDirectoryKey), fresh);
            QCOMPARE(currentDownloadDirectory(*_prefs), fresh);
        }
    }

    void resetForgetsTheFolder() {
        QCOMPARE(applyChosenDownloadDirectory(*_prefs, _root->filePath("x")), DirectoryChoice::Stored);
        QVERIFY(resetDownloadDirectory(*_prefs));
        QCOMPARE(downloadDirectoryLabel(*_prefs), QStringLiteral("系统下载目录"));
    }
};

QTEST_GUILESS_MAIN(TestDownloadDir)
#include "test_download_dir.moc"
