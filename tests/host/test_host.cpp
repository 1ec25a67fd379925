// Runs the real host program from a folder of its own, with a fake application library
// as its data/app.so, and reads what the fake saw.
#include "codec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one run of the program left behind. The defaults are also the result of a run that timed
// out or did not start: -1 matches no expected exit code, so such a test fails there.
struct Run {
    int exitCode = -1;
    bool crashed = false;
    // Kept as a list because order and repeats matter; a repeated key in values would keep its
    // last value.
    QByteArrayList events;
    QMap<QByteArray, QByteArray> values;
};

QString fakeApp(const QString& kind) {
    return QStringLiteral(BV_FAKEAPPS_DIR "/") + kind + QStringLiteral(BV_FAKEAPP_SUFFIX);
}

#ifdef Q_OS_WIN
const QString kModule = QStringLiteral("data/app.dll");
const QString kProgram = QStringLiteral("brivane.exe");
#else
const QString kModule = QStringLiteral("data/app.so");
const QString kProgram = QStringLiteral("brivane");
#endif

// QFile::copy refuses to overwrite, so a target that already exists gives false. The added owner
// bits let the copy be read and started whatever the source's mode was.
bool copyInto(const QString& from, const QString& dir, const QString& name) {
    const QString to = QDir(dir).absoluteFilePath(name);
    // The name may hold a folder, as in data/app.so, and QFile::copy does not create it.
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
}

}  // namespace

class TestHost : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // Shared by program folders and report files: the first test gets p1 and then report2.txt.
    // Numbers are not reused, which matters because the fake appends to its report and old lines
    // would mix with new ones.
    int folders_ = 0;

    // A fresh program folder holding brivane and, unless kind is empty, that fake as data/app.so.
    QString programFolder(const QString& kind) {
        const QString dir = root_.filePath(QStringLiteral("p%1").arg(++folders_));
        QDir().mkpath(dir);
        const QString built = QDir(qEnvironmentVariable("BV_BIN_DIR")).absoluteFilePath(kProgram);
        // This helper returns a value, so QVERIFY, which leaves with a bare return, cannot be used
        // here; qFatal ends the whole test program instead.
        if (!copyInto(built, dir, kProgram)) qFatal("cannot copy %s", qPrintable(built));
        if (!kind.isEmpty() && !copyInto(fakeApp(kind), dir, kModule))
            qFatal("cannot copy fake %s", qPrintable(kind));
        return dir;
    }

    // Starts the program; `program` is run directly or, when `shellCommand` is set, through
    // /bin/sh so that arguments can carry bytes a QString cannot.
    Run run(const QString& folder, const QString& mode = {}, const QStringList& args = {},
            const QString& workingDir = {}, const QString& shellCommand = {}) {
        const QString reportPath = root_.filePath(QStringLiteral("report%1.txt").arg(++folders_));
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform lets the program show and paint windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BV_FAKEAPP_REPORT"), reportPath);
        env.insert(QStringLiteral("BV_FAKEAPP_MODE"), mode);
        p.setProcessEnvironment(env);
        // The default working directory is the root and not the program's folder, so a run that
        // finds data/app.so has found it by the program's own location.
        p.setWorkingDirectory(workingDir.isEmpty() ? root_.path() : workingDir);
        const QString program = QDir(folder).absoluteFilePath(kProgram);
        // With sh -c the word after the command text becomes $0, so shellCommand can start the
        // program as "$0". In that case args is not used.
        if (shellCommand.isEmpty())
            p.start(program, args);
        else
            p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellCommand, program});
        Run r;
        // Gives up after 20 seconds, kills the program and reaps it, so that a hanging host fails
        // one test and does not block the rest.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        // Has meaning after a normal exit, which is why the tests for endings look at crashed
        // first.
        r.exitCode = p.exitCode();
        QFile report(reportPath);
        // No file at all is a valid outcome: when the library was never called, events and values
        // stay empty.
        if (report.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : report.readAll().split('\n')) {
                // Splits at the first '=', so a value may contain more of them. The empty piece
                // after the final newline has none and is skipped.
                const qsizetype eq = line.indexOf('=');
                if (eq < 0) continue;
                const QByteArray key = line.left(eq), value = line.mid(eq + 1);
                if (key == "event")
                    r.events << value;
                else
                    r.values.insert(key, value);
            }
        }
        return r;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(root_.isValid()); }

    void exitCodes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("events");
        // The full life of a window: the fake's empty mode calls destroy_window from a timer after
        // the first paint, and bv_destroy comes last.
        QTest::newRow("good") << "good" << 0 << QByteArrayList{"create", "view", "show", "paint", "destroy"};
        QTest::newRow("no library") << "" << 1 << QByteArrayList{};
        // No events here or in the next row: the host has to refuse the library before it calls
        // bv_create, even when bv_destroy is the one symbol it lacks.
        QTest::newRow("wrong ABI version") << "wrong_abi" << 1 << QByteArrayList{};
        QTest::newRow("missing symbol") << "missing_symbol" << 1 << QByteArrayList{};
        // Creation succeeded, so bv_destroy is still owed although the program then fails with 1.
        QTest::newRow("null view") << "null_view" << 1 << QByteArrayList{"create", "view", "destroy"};
    }
    void exitCodes() {
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, events);
        const Run r = run(programFolder(kind));
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.events, events);
    }

    // The three visible_at values place the moment of showing: still hidden in bv_create and
    // bv_view, visible by the time the view first paints.
    void windowIsRevealedOnlyForTheFirstFrame() {
        const QString folder = programFolder(QStringLiteral("good"));
        const Run r = run(folder);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.events, (QByteArrayList{"create", "view", "show", "paint", "destroy"}));
        QCOMPARE(r.values["visible_at_create"], "0");
        QCOMPARE(r.values["visible_at_view"], "0");
        QCOMPARE(r.values["visible_at_paint"], "1");
        QCOMPARE(QString::fromUtf8(r.values["title"]), QStringLiteral("Brivane开源集"));
        // Position and size are the unscaled rectangle, the one that applies at 96 dpi.
        QCOMPARE(r.values["pos"], "30,30");
        QCOMPARE(r.values["size"], "1180x760");
        QCOMPARE(r.values["view_parent"], "1");
        // Counts direct child widgets, so 1 means that the view is the window's sole child.
        QCOMPARE(r.values["children"], "1");
        QCOMPARE(r.values["view_fills"], "1");
        QCOMPARE(r.values["focus_proxy"], "1");
        QCOMPARE(r.values["icon"], "1");
        QCOMPARE(r.values["quit_on_last"], "0");
        QCOMPARE(r.values["product_version"], "2.2.7+27");
        QCOMPARE(QString::fromUtf8(r.values["data_dir"]), QDir(folder).absoluteFilePath("data"));
        QCOMPARE(QString::fromUtf8(r.values["assets_dir"]), QDir(folder).absoluteFilePath("data/assets"));
    }

    void endingTheWindow_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArrayList>("events");
        // Shared by the rows that reach a first frame; each adds what follows it.
        const QByteArrayList start{"create", "view", "show", "paint"};
        // Going through destroy_window does not ask the application, so close_requested is absent;
        // the next row closes the window itself and must show it.
        QTest::newRow("destroy_window") << "" << start + QByteArrayList{"destroy"};
        QTest::newRow("user closes, app lets it")
            << "close" << start + QByteArrayList{"close_requested", "destroy"};
        // destroy_window is called inside bv_view, so there is neither show nor paint, yet
        // bv_destroy still runs and the exit code is 0.
        QTest::newRow("destroyed before the first frame")
            << "early" << QByteArrayList{"create", "view", "destroy"};
        // The window vanishes without the host's function being called; the host must notice, call
        // bv_destroy once and end normally.
        QTest::newRow("window deleted under the host") << "delete" << start + QByteArrayList{"destroy"};
    }
    void endingTheWindow() {
        QFETCH(QString, mode);
        QFETCH(QByteArrayList, events);
        const Run r = run(programFolder(QStringLiteral("good")), mode);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.events, events);
    }

    void libraryInWorkingDirectoryIsNeverLoaded() {
        const QString cwd = root_.filePath(QStringLiteral("cwd"));
        // The null_view fake makes the program exit with 1 and never paints, so loading it by
        // mistake would show in both checks below.
        QVERIFY(copyInto(fakeApp(QStringLiteral("null_view")), cwd, kModule));
        // The program's own library wins over the one in the working directory…
        Run r = run(programFolder(QStringLiteral("good")), {}, {}, cwd);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.values["visible_at_paint"], "1");

        // …and without one of its own the program fails rather than use it.
        const QString cwdGood = root_.filePath(QStringLiteral("cwdGood"));
        // Now the good fake lies in the working directory: if it were loaded the run would exit
        // with 0 and report events, the opposite of what is expected.
        QVERIFY(copyInto(fakeApp(QStringLiteral("good")), cwdGood, kModule));
        r = run(programFolder({}), {}, {}, cwdGood);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.events.isEmpty());
    }

    // The C++ literal halves the doubled backslashes, so the shell's printf sees \377\376 and
    // emits the bytes FF FE. exec replaces the shell with the program, so the exit code read here
    // is the program's own.
    void argumentsArriveAsUtf8() {
#ifdef Q_OS_WIN
        QSKIP("the byte-level arguments need a POSIX shell");
#endif
        // argv[1] plain, argv[2] the bytes FF FE (not UTF-8), argv[3] Chinese, argv[4] empty.
        const Run r = run(programFolder(QStringLiteral("good")), {}, {}, {},
                          QStringLiteral("exec \"$0\" plain \"$(printf '\\377\\376')\" '开源' ''"));
        QCOMPARE(r.exitCode, 0);
        // The program name is not counted, and the argument that is not UTF-8 still is: it arrives
        // empty and does not shift those after it.
        QCOMPARE(r.values["argc"], "4");
        // Joined, this reads "706c61696e,,e5bc80e6ba90,": the second and fourth fields are empty.
        const QByteArrayList expected{QByteArray("plain").toHex(), "",
                                      QStringLiteral("开源").toUtf8().toHex(), ""};
        QCOMPARE(r.values["args"], expected.join(','));
    }

    // The fake sends its three messages during the first paint and then ends by destroy_window,
    // since "channel" is neither "close" nor "delete".
    void channelAnswersThroughTheTable() {
        const Run r = run(programFolder(QStringLiteral("good")), QStringLiteral("channel"));
        QCOMPARE(r.exitCode, 0);
        // Whether a tray exists depends on the machine, so the expected answer is chosen by asking
        // Qt in the test process.
        const QByteArray done = QSystemTrayIcon::isSystemTrayAvailable() ? *codec::encodeSuccess({})
                                                                         : *codec::encodeError("tray", "");
        QCOMPARE(r.values["reply_done"], done.toHex());
        // An empty reply is how a channel the host does not know is answered.
        QCOMPARE(r.values["reply_other_channel"], "");
        // One expected value with or without a tray: a message that cannot be read is reported as
        // such before the tray matters.
        QCOMPARE(r.values["reply_garbage"], codec::encodeError("malformed", "")->toHex());
    }
};

QTEST_MAIN(TestHost)
#include "test_host.moc"
