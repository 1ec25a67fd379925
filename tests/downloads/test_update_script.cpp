/*
 * Runs the text of posixUpdateScript() under /bin/sh in a throwaway folder and judges it by its
 * exit code, by what is left on disk and by what fake desktop tools were told. Packages are built
 * byte by byte, so that entries with odd paths, links or sizes can be tried. A test writes a
 * package, starts a child shell that plays the running program, starts the script with that
 * child's process id and waits for it to finish. The paths are members that init() sets afresh for
 * each test and data row; startScript() reads them, so a test that changes one must do so first.
 */
#include "downloads/update_install.h"
#include "downloads/update_package.h"

#include "lib/dev_server.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// One entry of a hand-made ZIP: names and kinds that packing tools refuse to write.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    quint32 mode = 0100644;  // S_IFREG, S_IFDIR (name ends "/") or S_IFLNK (data: target)
    // The headers record both lengths, so a deflated run of zeros makes a valid entry that is
    // small in the package and large once unpacked.
    bool deflate = false;
};

// Raw deflate: zlib's stream without its length prefix, header and checksum.
QByteArray deflated(const QByteArray& data) {
    // qCompress puts a 4-byte length before the zlib stream, which has a 2-byte header of its own
    // and a 4-byte checksum at its end. So 10 bytes go: 6 in front and 4 behind. A ZIP entry of
    // method 8 holds just what lies between.
    const QByteArray z = qCompress(data, 9);
    return z.mid(4 + 2, z.size() - 4 - 2 - 4);
}

// The checksum that ZIP uses, worked out bit by bit without a table. Empty data gives ~0xFFFFFFFF,
// which is 0, the right value for folder entries.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= quint8(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 when it is clear, so the
        // polynomial is mixed in just for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
// Low half first, to go with the low byte first in put16: 0x04034b50 comes out as 50 4B 03 04,
// whatever the machine's byte order.
void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// Stored (uncompressed) entries, made on Unix so that the modes count.
QByteArray makeZip(const QList<ZipEntry>& entries) {
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& e : entries) {
        // Taken before the header is appended: the central record must point at the first byte of
        // the local header.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(e.data);
        const QByteArray body = e.deflate ? deflated(e.data) : e.data;
        // Both headers share the run of fields from the needed version to the extra length. The
        // central one adds the maker's version in front of it and five fields after it.
        const auto header = [&](QByteArray& to, bool local) {
            put32(to, local ? 0x04034b50 : 0x02014b50);
            // High byte 3 marks a Unix maker, low byte 20 means version 2.0. Without the 3, an
            // unpacker need not read the external attributes as a Unix mode.
            if (!local) put16(to, (3 << 8) | 20);
            put16(to, 20);
            put16(to, 0x0800);
            put16(to, e.deflate ? 8 : 0);
            put32(to, 0);
            put32(to, crc);
            put32(to, quint32(body.size()));
            put32(to, quint32(e.data.size()));
            put16(to, quint16(e.name.size()));
            put16(to, 0);
            if (!local) {
                put16(to, 0);
                put16(to, 0);
                put16(to, 0);
                // The mode sits in the upper 16 bits: 0100755 is 0x81ED, so the field holds
                // 0x81ED0000.
                put32(to, e.mode << 16);
                put32(to, offset);
            }
            to.append(e.name);
        };
        header(out, true);
        out.append(body);
        header(central, false);
    }
    // Read before the directory is appended, for this is where the directory begins.
    const quint32 centralAt = quint32(out.size());
    out.append(central);
    put32(out, 0x06054b50);
    // Two 16-bit disk numbers in one write, both 0 for a package in one piece.
    put32(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

// The new program: it notes the folder it was started in.
const QByteArray kNewProgram = "#!/bin/sh\npwd > started.txt\n";
// The old one says who it is.
const QByteArray kOldProgram = "#!/bin/sh\necho old program\n";

// With `top` "Brivane-2.0" the program is "Brivane-2.0/brivane"; with an empty one it is "brivane"
// at the root, and no top folder entry is written. There is no data/keep.txt in it, so a test can
// tell whether a file that the package lacks survives.
QList<ZipEntry> release(const QByteArray& top, bool withProgram = true) {
    QList<ZipEntry> entries;
    if (!top.isEmpty()) entries.append({top + "/", {}, 040755});
    if (withProgram) entries.append({top + (top.isEmpty() ? "" : "/") + "brivane", kNewProgram, 0100755});
    entries.append({top + (top.isEmpty() ? "" : "/") + "data/", {}, 040755});
    entries.append({top + (top.isEmpty() ? "" : "/") + "data/app.txt", "new app", 0100644});
    return entries;
}

// A fixture file; an executable one is a program for the script to find or start.
void writeFile(const QString& path, const QByteArray& data, bool executable = false) {
    // Ends the whole run at once: on a half-made fixture, later checks could pass or fail for the
    // wrong reason.
    if (!bvtest::writeFile(path, data)) qFatal("cannot write fixture");
    if (executable) QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// A QVERIFY or QCOMPARE that fails inside a helper marks the test as failed but returns from the
// helper alone, so the test itself runs on.
class TestUpdateScript : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    // Comes first in the script's PATH, so a fake in here hides the real tool of the same name.
    QString _bin;
    QString _private;
    QString _target;
    QString _package;
    QString _script;
    // Plays the program being updated: the script gets its process id and must replace nothing
    // while it runs.
    std::unique_ptr<QProcess> _parent;
    std::unique_ptr<QProcess> _run;

    QString record(const QString& tool) const { return _root->filePath(tool + ".txt"); }

    // A stand-in for a desktop tool that writes its arguments, one a line, and succeeds;
    // it also notes what lay beside the package and beside the program while it ran.
    void fakeTool(const QString& name) {
        // For zenity this writes zenity.txt with the arguments and zenity-saw.txt with the listing
        // of both folders. An argument with line breaks in it takes up several lines, so such a
        // text has to be searched for in the whole file.
        writeFile(_bin + "/" + name,
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record(name).toUtf8() +
                      "'\nls -A '" + _private.toUtf8() + "' '" + _root->path().toUtf8() + "' > '" +
                      record(name + "-saw").toUtf8() + "'\n",
                  true);
    }

    // The program that the script waits for: runs until its input closes.
    qint64 startParent() {
        // `read` blocks until a line or the end of input arrives, so closeWriteChannel() is what
        // lets this process end.
        _parent = std::make_unique<QProcess>();
        _parent->start("/bin/sh", {"-c", "read line"});
        if (!_parent->waitForStarted()) return 0;
        return _parent->processId();
    }

    // `fileBlocks`: a limit on the size of every file it writes, in 512-byte blocks.
    void startScript(qint64 parentPid, const QString& exe = "brivane", int fileBlocks = 0) {
        // Written anew for each run, since the script's file has to be gone by the end of one, as
        // checkNothingLeft() demands.
        writeFile(_script, posixUpdateScript());
        _run = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", _bin + ":" + env.value("PATH"));
        _run->setProcessEnvironment(env);
        _run->setWorkingDirectory(_private);
        const QStringList arguments = {_script,     "--parent-pid", QString::number(parentPid),
                                       "--package", _package,       "--target",
                                       _target,     "--exe",        exe};
        // The limit is set in a shell and passes on through exec, which keeps the process, so
        // `_run` still reports the script's own exit code. After `-c` the first argument becomes
        // `$0` (the script) and the rest `$@`, so paths need no further quoting.
        if (fileBlocks > 0)
            _run->start(
                "/bin/sh",
                QStringList{"-c", QString("ulimit -f %1; exec /bin/sh \"$0\" \"$@\"").arg(fileBlocks)} +
                    arguments);
        else
            _run->start("/bin/sh", arguments);
        QVERIFY(_run->waitForStarted());
    }

    // -1 means a timeout of 20 seconds or a crash, so neither can be taken for the exit code 1 of
    // a reported failure.
    int finishScript() {
        if (!_run->waitForFinished(20000)) return -1;
        return _run->exitStatus() == QProcess::NormalExit ? _run->exitCode() : -1;
    }

    // A parent that has already gone.
    qint64 endedParent() {
        // The id is read while the process runs, since QProcess gives 0 once it has ended.
        // waitForFinished() also collects the child, so no zombie keeps the id in use and the
        // script waiting.
        const qint64 pid = startParent();
        _parent->closeWriteChannel();
        _parent->waitForFinished();
        return pid;
    }

    QString expectedReport(const QString& reason) const {
        return "Brivane更新失败：" + reason + "\n\n更新包保留在：" + _package +
               "\n请重新点击更新，或下载安装版覆盖安装。";
    }

    // The report ends by showing the package's folder, in the background.
    void waitForTheFolderShown() {
        // Polls, because the script may exit before the tool in the background has written its
        // record. trimmed() drops the line break that the fake tool adds.
        QTRY_COMPARE(bvtest::readFile(record("xdg-open")).trimmed(), _private.toUtf8());
    }

    void checkNothingLeft() {
        QStringList left = entriesOf(_private);
        // Work folders are looked for in two places, inside the private folder and beside the
        // program folder. The script's own file lies in the private folder and is checked by its
        // path.
        QCOMPARE(left.filter("Brivane-stage-"), QStringList());
        QCOMPARE(entriesOf(_root->path()).filter("Brivane-update-"), QStringList());
        QVERIFY(!QFile::exists(_script));
    }

    // The failure box came after the clean-up.
    void checkCleanedBeforeTheBox() {
        const QByteArray saw = bvtest::readFile(record("zenity-saw"));
        // An empty record would pass the two checks that follow, so it is ruled out first.
        QVERIFY(!saw.isEmpty());
        QVERIFY(!saw.contains("Brivane-stage-"));
        // This covers the script's own file too: the listing takes in the private folder, so
        // "Brivane-update-2.0.sh" must be gone before the box opens.
        QVERIFY(!saw.contains("Brivane-update-"));
    }

    // The old program, whole, and it still runs.
    void checkTargetUntouched() {
        QCOMPARE(bvtest::readFile(_target + "/brivane"), kOldProgram);
        QCOMPARE(bvtest::readFile(_target + "/data/app.txt"), QByteArray("old app"));
        QCOMPARE(bvtest::readFile(_target + "/data/keep.txt"), QByteArray("kept"));
        // The new program writes this file into the folder it is started in, so a start from here
        // would show.
        QVERIFY(!QFile::exists(_target + "/started.txt"));
        QProcess old;
        old.setWorkingDirectory(_target);
        // Running it shows more than equal bytes do: the file must also have kept its right to
        // execute.
        old.start(_target + "/brivane", {});
        QVERIFY(old.waitForFinished());
        QCOMPARE(old.exitCode(), 0);
        QCOMPARE(old.readAllStandardOutput(), QByteArray("old program\n"));
    }

private Q_SLOTS:
    void initTestCase() {
        bvtest::initTestEnvironment();
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            QFAIL("unzip is missing (scripts/packages.txt)");
    }

    void init() {
        // Replacing `_root` deletes the previous test's folder, so cleanup() has to end the
        // processes that work in it beforehand.
        _root = std::make_unique<QTemporaryDir>();
        _bin = _root->filePath("bin");
        _private = _root->filePath("private");
        _target = _root->filePath("program");
        _package = _private + "/Brivane-2.0.zip";
        _script = _private + "/Brivane-update-2.0.sh";
        QDir().mkpath(_private);
        writeFile(_target + "/brivane", kOldProgram, true);
        writeFile(_target + "/data/app.txt", "old app");
        writeFile(_target + "/data/keep.txt", "kept");
        // The waiting loop marks that it ran, then sleeps for real.
        const QString sleep = QStandardPaths::findExecutable("sleep");
        // The real tool is called by its full path, because by name the script's PATH would lead
        // back to this file.
        writeFile(_bin + "/sleep",
                  "#!/bin/sh\n: > '" + record("sleep").toUtf8() + "'\nexec '" + sleep.toUtf8() + "' \"$@\"\n",
                  true);
        fakeTool("zenity");
        fakeTool("xdg-open");
    }

    void cleanup() {
        // A failed check leaves a test early, perhaps with the parent or the script still running.
        if (_parent && _parent->state() != QProcess::NotRunning) {
            _parent->kill();
            _parent->waitForFinished();
        }
        if (_run && _run->state() != QProcess::NotRunning) {
            _run->kill();
            _run->waitForFinished();
        }
        _parent.reset();
        _run.reset();
    }

    void installsAfterTheParentEnds_data() {
        QTest::addColumn<QByteArray>("top");
        QTest::newRow("one top folder") << QByteArray("Brivane-2.0");
        QTest::newRow("at the root") << QByteArray();
    }
    void installsAfterTheParentEnds() {
        QFETCH(QByteArray, top);
        writeFile(_package, makeZip(release(top)));
        const qint64 parent = startParent();
        QVERIFY(parent > 0);
        startScript(parent);

        // Still waiting for the program to end: nothing is replaced yet.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record("sleep")), 10000);
        // The marker shows that the script has reached its waiting loop, so the target is looked
        // at while the parent still runs.
        checkTargetUntouched();
        QCOMPARE(_run->state(), QProcess::Running);

        _parent->closeWriteChannel();
        QVERIFY(_parent->waitForFinished());
        QCOMPARE(finishScript(), 0);
        QCOMPARE(bvtest::readFile(_target + "/brivane"), kNewProgram);
        QCOMPARE(bvtest::readFile(_target + "/data/app.txt"), QByteArray("new app"));
        // Not in the package, so it must outlive the update.
        QCOMPARE(bvtest::readFile(_target + "/data/keep.txt"), QByteArray("kept"));
        // Started in the program folder.
        QTRY_COMPARE(bvtest::readFile(_target + "/started.txt").trimmed(),
                     QDir(_target).canonicalPath().toUtf8());
        QVERIFY(!QFile::exists(_package));
        checkNothingLeft();
        QVERIFY(!QFile::exists(record("zenity")));
    }

    void failuresAreReportedAndKeepThePackage_data() {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no program") << makeZip(release("Brivane-2.0", false)) << "更新包中找不到主程序";
        // The program is accepted at the root or one folder down, as installsAfterTheParentEnds()
        // shows; two folders down counts as not found.
        QTest::newRow("program deeper down")
            << makeZip({{"a/", {}, 040755}, {"a/b/", {}, 040755}, {"a/b/brivane", kNewProgram, 0100755}})
            << "更新包中找不到主程序";
        // These rows carry a valid program entry as well, so the path is what gets the package
        // refused, not a missing program.
        QTest::newRow("parent folder")
            << makeZip({{"brivane", kNewProgram, 0100755}, {"../evil.txt", "x"}}) << "更新包中有不安全的路径";
        QTest::newRow("parent folder inside")
            << makeZip({{"brivane", kNewProgram, 0100755}, {"a/../../evil.txt", "x"}})
            << "更新包中有不安全的路径";
        // To Unix the backslash is an ordinary character and this is one plain file name; it has
        // to be refused all the same.
        QTest::newRow("backslash parent")
            << makeZip({{"brivane", kNewProgram, 0100755}, {"..\\evil.txt", "x"}})
            << "更新包中有不安全的路径";
        QTest::newRow("absolute") << makeZip({{"brivane", kNewProgram, 0100755}, {"/tmp/evil.txt", "x"}})
                                  << "更新包中有不安全的路径";
        // Mode 0120777 makes the entry a link and its data the target: once unpacked, "data" would
        // lead to /etc.
        QTest::newRow("link") << makeZip({{"brivane", kNewProgram, 0100755}, {"data", "/etc", 0120777}})
                              << "更新包中有不安全的链接";
        QTest::newRow("not a zip") << QByteArray(4000, 'x') << "更新包不是有效的 ZIP 文件";
        // 4 MiB of zeros in a package of a few kilobytes.
        QTest::newRow("unpacks far beyond its size")
            << makeZip({{"brivane", kNewProgram, 0100755},
                        {"data/zeros.bin", QByteArray(4 << 20, '\0'), 0100644, true}})
            << "更新包解压后过大（超过更新包的 20 倍或 2 GB），可能已损坏";
    }

    // A copy that fails half-way (a file where the package has a folder or the other way
    // round, a full disk) leaves the old program whole; the new one is never half in place.
    void failedCopyKeepsTheOldProgram_data() {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<int>("fileBlocks");
        // The old program has a file data/app.txt, so a folder of that name cannot be made in its
        // place.
        QTest::newRow("a file where the package has a folder") << makeZip({{"brivane", kNewProgram, 0100755},
                                                                           {"data/", {}, 040755},
                                                                           {"data/app.txt/", {}, 040755},
                                                                           {"data/app.txt/inner.txt", "x"}})
                                                               << 0;
        QTest::newRow("a folder where the package has a file")
            << makeZip({{"brivane", kNewProgram, 0100755}, {"data", "a file now"}}) << 0;
        // The program folder holds a file bigger than what may still be written.
        QTest::newRow("full disk") << makeZip(release("Brivane-2.0")) << 64;
    }
    void failedCopyKeepsTheOldProgram() {
        QFETCH(QByteArray, zip);
        QFETCH(int, fileBlocks);
        // 262144 bytes against a limit of 64 * 512 = 32768: the package's small files fit, a copy
        // of this one does not. The limit binds the script and its children, not the test that
        // writes the file here.
        if (fileBlocks) writeFile(_target + "/data/big.bin", QByteArray(256 * 1024, 'b'));
        writeFile(_package, zip);
        startScript(endedParent(), "brivane", fileBlocks);
        QCOMPARE(finishScript(), 1);
        checkTargetUntouched();
        // A write to the original that the limit cut short would show in its length.
        if (fileBlocks) QCOMPARE(QFileInfo(_target + "/data/big.bin").size(), 256 * 1024);
        QVERIFY(QFile::exists(_package));
        checkNothingLeft();
        checkCleanedBeforeTheBox();
        QVERIFY(QString::fromUtf8(bvtest::readFile(record("zenity"))).contains("无法复制新版本文件"));
        waitForTheFolderShown();
    }
    void failuresAreReportedAndKeepThePackage() {
        QFETCH(QByteArray, zip);
        QFETCH(QString, reason);
        writeFile(_package, zip);
        startScript(endedParent());
        QCOMPARE(finishScript(), 1);
        checkTargetUntouched();
        // The place where "../evil.txt" would come out if it were unpacked in the private folder.
        QVERIFY(!QFile::exists(_root->filePath("evil.txt")));
        QVERIFY(!QFile::exists(_private + "/../evil.txt"));
        QVERIFY(QFile::exists(_package));
        checkNothingLeft();
        checkCleanedBeforeTheBox();
        // The fake tool writes one argument a line, so the title and the flag can be matched as
        // whole lines. The report has line breaks of its own and is searched for in the unsplit
        // text.
        const QStringList shown = QString::fromUtf8(bvtest::readFile(record("zenity"))).split('\n');
        QVERIFY(shown.contains("--title=Brivane开源集"));
        QVERIFY(shown.contains("--no-markup"));
        QVERIFY(QString::fromUtf8(bvtest::readFile(record("zenity")))
                    .contains("--text=" + expectedReport(reason)));
        waitForTheFolderShown();
    }

    void refusesAFolderItCannotWrite() {
        writeFile(_package, makeZip(release("Brivane-2.0")));
        QFile::setPermissions(_target, QFile::ReadOwner | QFile::ExeOwner);
        // File rights do not bind root, for whom the refusal cannot be provoked.
        if (QFileInfo(_target).isWritable()) {
            QFile::setPermissions(_target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("the folder stays writable for this user");
        }
        startScript(endedParent());
        QCOMPARE(finishScript(), 1);
        // Given back before the target is looked at, and so that its entries can be deleted with
        // the fixture.
        QFile::setPermissions(_target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        checkTargetUntouched();
        QVERIFY(QString::fromUtf8(bvtest::readFile(record("zenity"))).contains("没有写入程序目录的权限"));
        waitForTheFolderShown();
    }

    void missingProgramFolderIsReported() {
        writeFile(_package, makeZip(release("Brivane-2.0")));
        QDir(_target).removeRecursively();
        // This folder was not made, and the script must name it in the report without creating it.
        _target = _root->filePath("gone");
        startScript(endedParent());
        QCOMPARE(finishScript(), 1);
        QVERIFY(!QFile::exists(_target));
        QVERIFY(QString::fromUtf8(bvtest::readFile(record("zenity")))
                    .contains("--text=" + expectedReport("找不到程序目录：" + _target)));
        QVERIFY(QFile::exists(_package));
        checkNothingLeft();
        waitForTheFolderShown();
    }

    void badArgumentsAreReported() {
        writeFile(_package, makeZip(release("Brivane-2.0")));
        // Leads out of the program folder; the report has to name the argument at fault, `exe`.
        startScript(endedParent(), "../brivane");
        QCOMPARE(finishScript(), 1);
        checkTargetUntouched();
        QVERIFY(QString::fromUtf8(bvtest::readFile(record("zenity"))).contains("参数无效：exe"));
        waitForTheFolderShown();
    }

    // The demo backend's offer and package go the whole way: download, digest, unpacking.
    void demoPackageInstalls() {
        dev::DevServer server;
        server.enableDemo();
        QVERIFY(server.start() > 0);
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(server.api("/config"))));
        // Polling keeps the event loop turning, which the server in this same process needs in
        // order to answer.
        QTRY_VERIFY(reply->isFinished());
        const QJsonObject config = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        const UpdateOffer offer{.current = "2.2.7",
                                .latest = config.value("latest_windows_version").toString(),
                                .url = config.value("windows_download_url").toString(),
                                .notes = config.value("windows_notes").toString(),
                                .sha256 = config.value("windows_sha256").toString()};
        QCOMPARE(offer.latest, QString("2.3.0"));
        QCOMPARE(offer.sha256.size(), 64);
        QVERIFY(!updateNoteLines(offer.notes).isEmpty());

        QString handed;
        // The callback just notes the finished package's path and returns an empty string, after
        // which errorLine() must be empty too. Starting the script is left to this test, so that
        // it runs with the fake tools and the fixture's target.
        UpdateFlow flow(offer, _private, [&](QString path) {
            handed = path;
            return QString();
        });
        apitest::await(flow.download());
        QCOMPARE(flow.errorLine(), QString());
        // The download is named after the offered version, so both paths move from 2.0 to 2.3.0
        // before startScript() reads them.
        _package = _private + "/Brivane-2.3.0.zip";
        _script = _private + "/Brivane-update-2.3.0.sh";
        QCOMPARE(handed, _package);

        startScript(endedParent());
        QCOMPARE(finishScript(), 0);
        QVERIFY(bvtest::readFile(_target + "/brivane").startsWith("#!/bin/sh"));
        QVERIFY(bvtest::readFile(_target + "/README.txt").contains("2.3.0"));
        QVERIFY(QFileInfo(_target + "/brivane").isExecutable());
        checkNothingLeft();
        // The demo program has run: it shows its note.
        QTRY_VERIFY(bvtest::readFile(record("zenity")).contains("--info"));
    }
};

QTEST_MAIN(TestUpdateScript)
#include "test_update_script.moc"
