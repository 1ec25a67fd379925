/*
 * Runs UpdateFlow and installUpdatePackage against a local DevServer and a temporary folder,
 * checking which packages are fetched, reused, refused or handed on. A typical test publishes
 * bytes with serve(), builds an offer carrying their digest and awaits download(). The flow then
 * calls the lambda from flow(), which notes the path in _installed and returns _installAnswer, so
 * nothing real is installed. Starting the script is tested apart, through a FakeProcess that
 * stands in for the process services until cleanup() withdraws it.
 */
#include "downloads/update_package.h"

#include "downloads/update_install.h"
#include "lib/dev_server.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Content that no validation rule mistakes for a web page, beginning like a ZIP.
QByteArray blob(qint64 size, quint32 seed) {
    // The size should be at least 4: the prefix then replaces as many bytes as it brings and the
    // length stays as asked. The loop writes every byte, so none is left uninitialized.
    QByteArray out(size, Qt::Uninitialized);
    // The same seed gives the same bytes on each run, while two seeds give contents with different
    // digests, as packageInFolder() needs for its cached and fresh packages.
    QRandomGenerator gen(seed);
    for (char& c : out) c = char('a' + gen.bounded(26));
    out.replace(0, 4, QByteArray("PK\x03\x04", 4));
    return out;
}

// Gives 64 lower-case hex digits, so a test that wants another spelling has to change the case
// itself.
QString digestOf(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The process services as the installation sees them.
class FakeProcess : public UpdateProcess {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString workDir;
    };
    // When false, startDetached() still records the call and then reports failure.
    bool succeed = true;
    QList<Start> starts;
    QList<int> quits;
    // Expected back in two parts: "/opt/brivane" as the target folder and "brivane" as the program
    // name.
    QString executable = QStringLiteral("/opt/brivane/brivane");

    // Records before answering, so a refused start counts in starts too.
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workDir,
                       QString* error) override {
        starts.append({program, arguments, workDir});
        if (!succeed && error) *error = QStringLiteral("denied");
        return succeed;
    }
    // A fixed number, so that the "--parent-pid" argument can be compared exactly.
    qint64 processId() const override { return 4242; }
    QString executablePath() const override { return executable; }
    // Only notes the delay; really quitting would end the test run.
    void quitAfter(int delayMs) override { quits.append(delayMs); }
};

}  // namespace

// Qt Test runs init() and cleanup() around each data row as well as around each plain test, so no
// row sees the files or request counts of another.
class TestUpdatePackage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    std::unique_ptr<dev::DevServer> _server;
    QString _folder;
    QStringList _installed;  // packages handed to the installer
    QString _installAnswer;  // what the installer answers
    // Handed to the flow when flow() builds it, so a test changes it before that call.
    DownloadTiming _timing;

    // The address comes from the running server, so this works only after init() has started it.
    UpdateOffer offerFor(const QString& path, const QString& sha256, const QString& latest = "2.0") const {
        return UpdateOffer{
            .current = "1.0", .latest = latest, .url = _server->url(path), .notes = {}, .sha256 = sha256};
    }
    // The lambda captures this fixture and an empty answer from it means success. The path is
    // noted before the answer is given, so failed starts are counted in _installed as well.
    std::unique_ptr<UpdateFlow> flow(UpdateOffer offer) {
        return std::make_unique<UpdateFlow>(
            std::move(offer), _folder,
            [this](QString path) {
                _installed << path;
                return _installAnswer;
            },
            _timing);
    }
    // Has to agree with updatePackageName() for ZIP packages: version "2.0" gives
    // "Brivane-2.0.zip" in the private folder.
    QString package(const QString& latest = "2.0") const { return _folder + "/Brivane-" + latest + ".zip"; }
    // Overwrites the data and content type of the given settings. A test that needs another type
    // calls serveFile() itself, as downloadFailures() does.
    void serve(const QString& path, const QByteArray& data, dev::ServedFile served = {}) {
        served.data = data;
        served.contentType = "application/zip";
        _server->serveFile(path, served);
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    void init() {
        _root = std::make_unique<QTemporaryDir>();
        _folder = _root->filePath("private");
        QVERIFY(QDir().mkpath(_folder));
        _server = std::make_unique<dev::DevServer>();
        QVERIFY(_server->start() > 0);
        _installed.clear();
        _installAnswer.clear();
        // Undoes the short limit that the stalled download test sets.
        _timing = {};
    }

    // Also runs after a failed check has left a test early. The FakeProcess is a local of its
    // test, so the pointer to it must not stay registered for the next one.
    void cleanup() {
        _server->stop();
        _server.reset();
        setUpdateProcess(nullptr);
    }

    // Only the path of the address decides, whatever its case: ".EXE" counts, while "setup.exe" in
    // the query or fragment does not.
    void kind_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("installer");
        QTest::newRow("installer") << "https://dl.example.org/Brivane-Setup.EXE" << true;
        QTest::newRow("installer with query") << "https://dl.example.org/setup.exe?sign=1" << true;
        QTest::newRow("exe only in the query") << "https://dl.example.org/get?file=setup.exe" << false;
        QTest::newRow("exe only in the fragment") << "https://dl.example.org/p.zip#setup.exe" << false;
        QTest::newRow("zip") << "https://dl.example.org/Brivane-2.0.zip" << false;
    }
    void kind() {
        QFETCH(QString, url);
        QFETCH(bool, installer);
        const UpdatePackageKind kind = updatePackageKind(url);
        QCOMPARE(kind == UpdatePackageKind::Installer, installer);
        // The file name is built from version and kind, not from the address: "Brivane-Setup.EXE"
        // is stored as "Brivane-2.0.exe".
        QCOMPARE(updatePackageName("2.0", kind),
                 installer ? QString("Brivane-2.0.exe") : QString("Brivane-2.0.zip"));
    }

    // Each line is trimmed and loses one leading bullet at most, so "--双横线" keeps its second dash.
    // Lines that are blank after trimming are dropped, and "\r\n" endings leave no trace.
    void noteLines() {
        QCOMPARE(updateNoteLines("  - 新增下载校验 \n\n* 修复闪退\r\n•  优化启动\n--双横线\n普通一行\n   \n"),
                 QStringList({"新增下载校验", "修复闪退", "优化启动", "-双横线", "普通一行"}));
        QVERIFY(updateNoteLines(" \n \n").isEmpty());
    }

    void downloadsVerifiesAndInstalls() {
        const QByteArray data = blob(300000, 1);
        dev::ServedFile served;
        // 300000 bytes at this rate take about 0.2 seconds, long enough for progress values
        // between 0 and 1 to be seen.
        served.bytesPerSecond = 1500000;
        serve("/u/pkg.zip", data, served);
        // Upper case with spaces around still matches.
        auto f = flow(offerFor("/u/pkg.zip", "  " + digestOf(data).toUpper() + " \n"));
        QList<double> seen;
        connect(f.get(), &UpdateFlow::changed, this, [&] {
            // Progress is optional, so changes that come without a value are left out of the list.
            if (f->progress()) seen << *f->progress();
        });
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString());
        QCOMPARE(f->progress(), std::optional<double>(1.0));
        QCOMPARE(f->packagePath(), package());
        QCOMPARE(bvtest::readFile(package()), data);
        QVERIFY(!QFile::exists(package() + ".part"));
        QCOMPARE(_installed, QStringList{package()});
        QCOMPARE(f->received(), qint64(data.size()));
        QCOMPARE(f->total(), qint64(data.size()));
        // Equal neighbours are allowed, but progress may never step back.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](double v) { return v > 0 && v < 1; }));
        // Always from the first byte, without a range.
        QVERIFY(!_server->last("GET", "/u/pkg.zip")->hasHeader("Range"));
    }

    // A blank digest is treated like a wrong one: a package that cannot be checked is not
    // installed.
    void digestMismatchInstallsNothing_data() {
        QTest::addColumn<QString>("digest");
        QTest::newRow("none offered") << "  ";
        QTest::newRow("different") << QString(64, 'a');
    }
    void digestMismatchInstallsNothing() {
        QFETCH(QString, digest);
        serve("/u/pkg.zip", blob(5000, 2));
        auto f = flow(offerFor("/u/pkg.zip", digest));
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString("下载失败：SHA256 校验失败，更新包可能不完整"));
        QVERIFY(!f->progress());
        QCOMPARE(f->packagePath(), QString());
        QVERIFY(_installed.isEmpty());
        QVERIFY(!QFile::exists(package()));
        QVERIFY(!QFile::exists(package() + ".part"));
        // Pressing "安装并重启" has nothing to install.
        apitest::await(f->install());
        QVERIFY(_installed.isEmpty());
    }

    // A package already in the folder is reused only above 1 MiB: 1048577 bytes are kept, 1048576
    // bytes are downloaded again.
    void packageInFolder_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<bool>("reused");
        QTest::newRow("over 1 MiB, matching") << qint64(1048577) << true << true;
        QTest::newRow("over 1 MiB, not matching") << qint64(1048577) << false << true;
        QTest::newRow("exactly 1 MiB") << qint64(1048576) << true << false;
        QTest::newRow("small") << qint64(4096) << true << false;
    }
    void packageInFolder() {
        QFETCH(qint64, size);
        QFETCH(bool, matches);
        QFETCH(bool, reused);
        const QByteArray cached = blob(size, 3);
        const QByteArray fresh = blob(200000, 4);
        QVERIFY(bvtest::writeFile(package(), cached));
        serve("/u/pkg.zip", fresh);
        const QByteArray expected = reused ? cached : fresh;
        // In the row that does not match, the digest fits neither the cached nor the fresh bytes.
        // The server still gets no request, because the mismatch ends this attempt instead of
        // starting a download.
        auto f = flow(offerFor("/u/pkg.zip", matches ? digestOf(expected) : digestOf("other")));
        apitest::await(f->download());
        QCOMPARE(_server->hits("/u/pkg.zip"), reused ? 0 : 1);
        if (matches) {
            QCOMPARE(f->errorLine(), QString());
            QCOMPARE(bvtest::readFile(package()), expected);
            QCOMPARE(_installed, QStringList{package()});
        } else {
            // A stale package goes, so that the next try downloads afresh.
            QCOMPARE(f->errorLine(), QString("下载失败：SHA256 校验失败，更新包可能不完整"));
            QVERIFY(!QFile::exists(package()));
            QVERIFY(_installed.isEmpty());
        }
    }

    // Rows with status 0 fail for another reason than the status: the content type or a dropped
    // connection.
    void downloadFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("line");
        QTest::newRow("gone") << 404 << QByteArray() << false << "下载失败：链接失效或无访问权限，请更换来源";
        QTest::newRow("bad gateway") << 502 << QByteArray() << false
                                     << "下载失败：下载服务器返回 502，请更换线路";
        QTest::newRow("web page") << 0 << QByteArray("text/html; charset=utf-8") << false
                                  << "下载失败：线路返回的不是安装文件";
        QTest::newRow("cut off") << 0 << QByteArray() << true
                                 << "下载失败：网络连接中断或超时，请检查网络后重试";
    }
    void downloadFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(bool, drop);
        QFETCH(QString, line);
        const QByteArray data = blob(50000, 5);
        dev::ServedFile served;
        served.data = data;
        served.status = status;
        served.contentType = type.isEmpty() ? QByteArray("application/zip") : type;
        // Cuts the transfer after 1000 of 50000 bytes. The offered digest is right, so the error
        // must come from the connection and not from the check.
        if (drop) served.dropAfter = 1000;
        _server->serveFile("/u/pkg.zip", served);
        auto f = flow(offerFor("/u/pkg.zip", digestOf(data)));
        QSignalSpy changed(f.get(), &UpdateFlow::changed);
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), line);
        QVERIFY(!f->progress());
        QVERIFY(f->packagePath().isEmpty());
        QVERIFY(_installed.isEmpty());
        QVERIFY(!QFile::exists(package()));
    }

    void stalledDownloadEndsAtTheReceiveLimit() {
        // The server stops after 2000 of 50000 bytes and keeps silent, so only this limit can end
        // the download. The user sees the same line as for a broken connection.
        _timing.receiveTimeout = std::chrono::milliseconds(300);
        dev::ServedFile served;
        served.stallAfter = 2000;
        const QByteArray data = blob(50000, 6);
        serve("/u/pkg.zip", data, served);
        auto f = flow(offerFor("/u/pkg.zip", digestOf(data)));
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString("下载失败：网络连接中断或超时，请检查网络后重试"));
        QVERIFY(_installed.isEmpty());
    }

    // A chunked answer carries no length: total() stays -1 and progress stays 0 until it jumps to
    // 1 at the end.
    void withoutLengthTheBarKeepsMoving() {
        const QByteArray data = blob(200000, 7);
        dev::ServedFile served;
        served.chunked = true;
        served.bytesPerSecond = 1000000;
        serve("/u/pkg.zip", data, served);
        auto f = flow(offerFor("/u/pkg.zip", digestOf(data)));
        QList<double> seen;
        connect(f.get(), &UpdateFlow::changed, this, [&] {
            if (f->progress()) seen << *f->progress();
        });
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString());
        // Unknown until the package is ready.
        QVERIFY(seen.size() >= 3);
        QCOMPARE(seen.last(), 1.0);
        // The final 1.0 is taken off first, so that the values left can all be compared with 0.
        seen.removeLast();
        QVERIFY(std::all_of(seen.begin(), seen.end(), [](double v) { return v == 0; }));
        QCOMPARE(f->total(), qint64(-1));
        QCOMPARE(_installed.size(), 1);
    }

    void closingCancelsTheDownload() {
        dev::ServedFile served;
        served.stallAfter = 100000;
        const QByteArray data = blob(300000, 8);
        serve("/u/pkg.zip", data, served);
        auto f = flow(offerFor("/u/pkg.zip", digestOf(data)));
        // The task is kept in a variable so that the test can see it finish after its flow is
        // gone.
        QCoro::Task<> running = f->download();
        // The server stalls at exactly 100000 of 300000 bytes, so the flow is destroyed in the
        // middle of a transfer.
        QTRY_COMPARE(f->received(), qint64(100000));
        f.reset();
        QTRY_VERIFY(running.isReady());
        QVERIFY(_installed.isEmpty());
        QVERIFY(!QFile::exists(package()));
    }

    // The count in _installed follows the attempts: 1 after the download whose start failed, 2
    // after the repeated install(), and still 2 once the file has been altered.
    void failedStartOffersInstallAgainAndChecksAgain() {
        const QByteArray data = blob(8000, 9);
        serve("/u/pkg.zip", data);
        _installAnswer = "无法启动更新脚本";
        auto f = flow(offerFor("/u/pkg.zip", digestOf(data)));
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString("无法启动更新程序：无法启动更新脚本"));
        QCOMPARE(f->packagePath(), package());
        QCOMPARE(f->progress(), std::optional<double>(1.0));

        _installAnswer.clear();
        apitest::await(f->install());
        QCOMPARE(_installed.size(), 2);

        // Changed on disk since it was checked: not started.
        QVERIFY(bvtest::writeFile(package(), blob(8000, 10)));
        apitest::await(f->install());
        QCOMPARE(_installed.size(), 2);
        QCOMPARE(f->errorLine(), QString("下载失败：SHA256 校验失败，更新包可能不完整"));
        QVERIFY(f->packagePath().isEmpty());
        QVERIFY(!QFile::exists(package()));
    }

#ifndef Q_OS_WIN
    void installerFormIsRefusedHere() {
        serve("/u/setup.exe", blob(8000, 11));
        // The digest is wrong on purpose: the error is about the installer form and there are no
        // requests, so the refusal comes before download and check.
        auto f = flow(offerFor("/u/setup.exe", digestOf("x")));
        apitest::await(f->download());
        QCOMPARE(f->errorLine(), QString("无法启动更新程序：安装版更新包（.exe）只能在 Windows 上安装"));
        QCOMPARE(_server->hits("/u/setup.exe"), 0);
        QVERIFY(_installed.isEmpty());
        // Called directly as well, since the installation refuses this form by itself and does not
        // rely on the flow.
        QCOMPARE(installUpdatePackage(_folder + "/Brivane-2.0.exe", "2.0", _folder),
                 QString("安装版更新包（.exe）只能在 Windows 上安装"));
    }

    // No package file is written here: this step only writes the script and passes the path on,
    // and the script does the unpacking.
    void zipInstallWritesTheScriptAndStartsIt() {
        FakeProcess process;
        setUpdateProcess(&process);
        QCOMPARE(installUpdatePackage(package(), "2.0", _folder), QString());
        const QString script = _folder + "/Brivane-update-2.0.sh";
        QCOMPARE(bvtest::readFile(script), posixUpdateScript());
        QCOMPARE(process.starts.size(), 1);
        QCOMPARE(process.starts[0].program, QString("/bin/sh"));
        QCOMPARE(process.starts[0].arguments,
                 QStringList({script, "--parent-pid", "4242", "--package", package(), "--target",
                              "/opt/brivane", "--exe", "brivane"}));
        // The program is asked to quit only after the script has started.
        QCOMPARE(process.quits, QList<int>{350});

        process.succeed = false;
        QCOMPARE(installUpdatePackage(package(), "2.0", _folder), QString("无法启动更新脚本"));
        // Still the one from the first call: after a failed start the program has to keep running.
        QCOMPARE(process.quits.size(), 1);

        // A folder that cannot take the script: nothing is started.
        const QString blocked = _root->filePath("blocked");
        // A plain file stands where the folder should be, so no script can be created below it.
        QVERIFY(bvtest::writeFile(blocked, "x"));
        QCOMPARE(installUpdatePackage(package(), "2.0", blocked), QString("无法写入更新脚本"));
        // The two starts are those of the earlier calls; this one added none.
        QCOMPARE(process.starts.size(), 2);
    }
#endif
};

QTEST_MAIN(TestUpdatePackage)
#include "test_update_package.moc"
