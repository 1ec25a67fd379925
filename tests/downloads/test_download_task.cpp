/*
 * Checks how a download task is stored and shown, and how file names are made fit for the disk.
 * Records are written by DownloadTask::toJsonText and read back by fromJson, which fills gaps with
 * defaults but throws on some wrong types. parseTaskTime and formatTaskTime turn text into
 * microseconds since the epoch and back. The later tests give names to safeBaseName, clashName and
 * pathInside, and rename real files in a temporary folder. No test leaves state behind for
 * another, so each can run alone.
 */
#include "core/safe_file_name.h"
#include "downloads/download_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// QtTest calls the private slots by itself. A slot ending in _data adds rows of input and expected
// result, and the slot of the same name without the ending runs once per row, reading the columns
// by name with QFETCH.
class TestDownloadTask : public QObject {
    Q_OBJECT

    static QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

    // Turns the throwing contract of fromJson into a bool for the typeRules table. An exception
    // not derived from std::exception is not caught here and would escape into the test run.
    static bool readable(const QByteArray& text) {
        try {
            DownloadTask::fromJson(parse(text));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

private Q_SLOTS:
    void newTaskDefaults() {
        const qint64 before = nowMicros();
        // The last argument is the expected size, not the total: total stays 0 until something
        // sets it, as the check below shows.
        DownloadTask t("1", "a.zip", {"http://x/a.zip"}, 10);
        QCOMPARE(t.status, TaskStatus::Waiting);
        QVERIFY(t.cancelToken && !t.cancelToken->isCancelled());
        QVERIFY(!t.appId);
        QCOMPARE(t.total, 0);
        QVERIFY(t.updated >= before);
    }

    void recordRoundTrip() {
        DownloadTask t("1717000000000000", "setup.exe", {"https://a/x", "https://b/x"}, 4096);
        t.version = "1.2";
        t.partial = "/d/setup.exe.1717000000000000.part";
        t.validator = "\"abc\"";
        t.source = "https://b/x";
        t.appId = 42;
        t.received = 1024;
        t.total = 4096;
        t.status = TaskStatus::Paused;
        t.error = "上次下载中断，可点击继续";
        t.speed = 99;
        t.lineIndex = 1;
        t.pausing = true;
        t.updated = parseTaskTime("2025-03-01T14:05:09.123456").value();

        const QByteArray text = t.toJsonText();
        QStringList keys;
        // Collects the keys in written order from the raw text, because a parsed QJsonObject sorts
        // its keys and would hide the order. A key is a quoted word right after { or a comma and
        // right before a colon. The second url follows a comma too, but its quoted text is not a
        // plain word, so it is not taken for a key.
        static const QRegularExpression key(QStringLiteral("[{,]\"(\\w+)\":"));
        for (const auto& m : key.globalMatch(QString::fromUtf8(text))) keys << m.captured(1);
        QCOMPARE(keys,
                 QStringList({"id", "version", "partial", "validator", "source", "appId", "name", "urls",
                              "expected_size", "received", "total", "status", "path", "error", "updated"}));
        // Pins compact output with no spaces: id comes first and updated last, with the time
        // written at full microsecond precision.
        QVERIFY(text.startsWith("{\"id\":\"1717000000000000\",\"version\":\"1.2\","));
        QVERIFY(text.endsWith(",\"updated\":\"2025-03-01T14:05:09.123456\"}"));
        // toJson and toJsonText must hold the same data; only the order of the keys may differ,
        // since comparing objects ignores order.
        QCOMPARE(QJsonDocument::fromJson(text).object(), t.toJson());

        const DownloadTask r = DownloadTask::fromJson(parse(text));
        QCOMPARE(r.id, t.id);
        QCOMPARE(r.name, t.name);
        QCOMPARE(r.urls, t.urls);
        QCOMPARE(r.expectedSize, 4096);
        QCOMPARE(r.version, t.version);
        QCOMPARE(r.partial, t.partial);
        QCOMPARE(r.validator, t.validator);
        QCOMPARE(r.source, t.source);
        QCOMPARE(r.appId, std::optional<qint64>(42));
        QCOMPARE(r.received, 1024);
        QCOMPARE(r.total, 4096);
        QCOMPARE(r.status, t.status);
        QCOMPARE(r.error, t.error);
        QCOMPARE(r.updated, t.updated);
        // Not stored: a read task starts afresh.
        QCOMPARE(r.speed, 0);
        // The task written above had speed 99, line index 1 and pausing set, so these checks would
        // fail if any of the three found its way into the record.
        QCOMPARE(r.lineIndex, 0);
        QVERIFY(!r.pausing);
        // The token belongs to one object in memory. If both tasks held the same one, cancelling
        // either would cancel the other.
        QVERIFY(r.cancelToken != t.cancelToken);
    }

    void timeWithoutMicroseconds() {
        DownloadTask t("1", "a", {}, 0);
        // 120 milliseconds with no microseconds left over is written with three digits, .120 and
        // not .120000, so the length of the stored time varies.
        t.updated = parseTaskTime("2025-03-01T14:05:09.120").value();
        QVERIFY(t.toJsonText().endsWith("\"updated\":\"2025-03-01T14:05:09.120\"}"));
    }

    void lenientDefaults() {
        const qint64 before = nowMicros();
        const DownloadTask t = DownloadTask::fromJson(
            parse("{\"id\":1717000000000000,\"name\":\"a.zip\",\"received\":1024.0,\"total\":2048.9,"
                  "\"expected_size\":7.5,\"updated\":\"not a date\",\"version\":null}"));
        // An id stored as a JSON number becomes its plain decimal text, without exponent or
        // fraction. This one is below 2 to the power of 53, so a double holds it exactly.
        QCOMPARE(t.id, QStringLiteral("1717000000000000"));
        // The record has no status, and a task without one counts as finished, not as waiting.
        QCOMPARE(t.status, TaskStatus::Done);
        QCOMPARE(t.urls, QStringList());
        QCOMPARE(t.received, 1024);
        // Fractions are cut off, not rounded: 2048.9 gives 2048 and 7.5 gives 7.
        QCOMPARE(t.total, 2048);
        QCOMPARE(t.expectedSize, 7);
        QCOMPARE(t.version, QString());
        QCOMPARE(t.path, QString());
        // "not a date" does not make the record unreadable; the task takes the time of reading
        // instead, which cannot be earlier than the time noted at the start.
        QVERIFY(t.updated >= before);

        const DownloadTask missing = DownloadTask::fromJson(parse("{}"));
        // A missing id turns into the text "null", not an empty string, so code that looks for a
        // task without an id can't test for emptiness.
        QCOMPARE(missing.id, QStringLiteral("null"));
        QVERIFY(missing.updated >= before);

        // A stored time that cannot be represented reads as the current time.
        const DownloadTask far = DownloadTask::fromJson(parse("{\"updated\":\"999999-12-31T23:59:59\"}"));
        QVERIFY(far.updated >= before);
        QVERIFY(far.updated <= nowMicros());
    }

    void timesAtTheEndsOfTheRange() {
        // The microseconds of a time before the epoch count forwards from its millisecond.
        QVERIFY(formatTaskTime(-1).endsWith(".999999"));
        // The smallest 64-bit value ends in 775808 microseconds below zero. Counted forwards from
        // the second before, that is 1000000 - 775808 = 224192, the fraction expected below.
        const QString earliest = formatTaskTime(std::numeric_limits<qint64>::min());
        QVERIFY2(earliest.startsWith('-'), qPrintable(earliest));
        QVERIFY(earliest.endsWith(".224192"));
        const QString latest = formatTaskTime(std::numeric_limits<qint64>::max());
        // The largest value lies a little over 292,000 years after 1970, so the year starts with
        // 29. Only the first digits and the fraction are compared, which keeps the local time zone
        // out of the result.
        QVERIFY2(latest.startsWith("29"), qPrintable(latest));
        QVERIFY(latest.endsWith(".775807"));
    }

    void statusTexts() {
        // The stored texts are the record's format: each one reads back as itself.
        for (const char* text : {"waiting", "downloading", "paused", "cancelled", "failed", "done"}) {
            const DownloadTask t = DownloadTask::fromJson(parse(QByteArray("{\"status\":\"") + text + "\"}"));
            QCOMPARE(t.toJson().value("status").toString(), QString::fromLatin1(text));
        }
        QCOMPARE(DownloadTask::fromJson(parse("{\"status\":3}")).status, TaskStatus::Done);
        // Matching is case-sensitive, and an unknown text falls back to Done just as a number
        // does, without an exception.
        QCOMPARE(DownloadTask::fromJson(parse("{\"status\":\"Paused\"}")).status, TaskStatus::Done);
    }

    // Wrong types are not treated alike: version, partial, appId, urls and received refuse them,
    // while status and name accept a number. A null for urls reads like a missing field.
    void typeRules_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<bool>("readable");
        QTest::newRow("version number") << QByteArray("{\"version\":1}") << false;
        QTest::newRow("partial bool") << QByteArray("{\"partial\":true}") << false;
        QTest::newRow("appId text") << QByteArray("{\"appId\":\"5\"}") << false;
        // appId must be a whole number. Unlike the sizes in lenientDefaults, a fraction is refused
        // here and not cut off.
        QTest::newRow("appId fraction") << QByteArray("{\"appId\":1.5}") << false;
        QTest::newRow("appId integer") << QByteArray("{\"appId\":5}") << true;
        QTest::newRow("urls text") << QByteArray("{\"urls\":\"http://x\"}") << false;
        QTest::newRow("urls null") << QByteArray("{\"urls\":null}") << true;
        QTest::newRow("received text") << QByteArray("{\"received\":\"12\"}") << false;
        QTest::newRow("status number") << QByteArray("{\"status\":3}") << true;
        QTest::newRow("name number") << QByteArray("{\"name\":3}") << true;
    }

    void typeRules() {
        QFETCH(QByteArray, record);
        QFETCH(bool, readable);
        // The fetched bool hides the static function of the same name, so the call has to name the
        // class.
        QCOMPARE(TestDownloadTask::readable(record), readable);
    }

    void isoParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("local micro") << "2025-03-01T14:05:09.123456" << true;
        QTest::newRow("space") << "2025-03-01 14:05:09" << true;
        QTest::newRow("date only") << "2025-03-01" << true;
        QTest::newRow("zulu") << "2025-03-01T14:05:09Z" << true;
        QTest::newRow("offset") << "2025-03-01T14:05:09+08:00" << true;
        QTest::newRow("bad month") << "2025-13-01T14:05:09" << false;
        QTest::newRow("garbage") << "yesterday" << false;
        // Beyond what 64 bits of microseconds hold (about 292,000 years either side).
        QTest::newRow("far future") << "+999999-12-31T23:59:59" << false;
        QTest::newRow("far past") << "-999999-01-01T00:00:00Z" << false;
        QTest::newRow("far but representable") << "200000-01-01T00:00:00Z" << true;
    }

    void isoParsing() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(parseTaskTime(text).has_value(), ok);
    }

    void isoZones() {
        // An offset is applied and not dropped: 14:05:09 at +08:00 is the same instant as 06:05:09
        // UTC.
        QCOMPARE(parseTaskTime("2025-03-01T14:05:09+08:00").value(),
                 parseTaskTime("2025-03-01T06:05:09Z").value());
        QCOMPARE(parseTaskTime("2025-03-01T06:05:09Z").value(), 1740809109000000LL);
    }

    void rate_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("speed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<QString>("line");
        // 2097152 bytes per second is 2.00 MB of 1048576 bytes. The 150000000 bytes left take 71.5
        // seconds, shown as 71 whole seconds, or 1 minute 11.
        QTest::newRow("example") << "downloading" << qint64(2097152) << qint64(150000000) << qint64(0)
                                 << "2.00 MB/s · 约 1分11秒";
        // Only 30 bytes are left, which is less than a second at this speed, so the time is left
        // out and the speed stands alone.
        QTest::newRow("under a second left")
            << "downloading" << qint64(1048576) << qint64(100) << qint64(70) << "1.00 MB/s";
        QTest::newRow("no total") << "downloading" << qint64(1048576) << qint64(0) << qint64(5000)
                                  << "1.00 MB/s";
        // 131072 / 1048576 is exactly 0.125, a tie at two decimals. It must give 0.13, where
        // rounding halves to even would give 0.12.
        QTest::newRow("tie rounds up")
            << "downloading" << qint64(131072) << qint64(0) << qint64(0) << "0.13 MB/s";
        QTest::newRow("paused") << "paused" << qint64(1048576) << qint64(100) << qint64(0) << "";
        QTest::newRow("no speed") << "downloading" << qint64(0) << qint64(100) << qint64(0) << "";
    }

    void rate() {
        QFETCH(QString, status);
        QFETCH(qint64, speed);
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(QString, line);
        DownloadTask t("1", "a", {}, 0);
        t.status = taskStatusFromText(status);
        t.speed = speed;
        t.total = total;
        t.received = received;
        QCOMPARE(t.rate(), line);
    }

    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("reserved") << "a:b?.zip"
                                  << "a_b_.zip";
        QTest::newRow("slashes") << "../../etc/passwd"
                                 << ".._.._etc_passwd";
        // Names made only of dots, and empty ones, leave nothing usable, so a fixed name takes
        // their place.
        QTest::newRow("dot dot") << ".."
                                 << "download";
        QTest::newRow("dot") << "."
                             << "download";
        QTest::newRow("empty") << ""
                               << "download";
        QTest::newRow("control") << QString("a\nb\tc.exe") << "a_b_c.exe";
        QTest::newRow("trailing dots") << "setup.exe. . "
                                       << "setup.exe";
        // Windows reserves device names such as CON and COM1 in any letter case, even with an
        // extension. The underscore goes in front so that the extension survives.
        QTest::newRow("device") << "CON.txt"
                                << "_CON.txt";
        QTest::newRow("device com") << "com1"
                                    << "_com1";
        QTest::newRow("not a device") << "console.txt"
                                      << "console.txt";
        QTest::newRow("dotfile") << ".bashrc"
                                 << ".bashrc";
        QTest::newRow("chinese") << "应用 安装包.exe"
                                 << "应用 安装包.exe";
        QTest::newRow("c1 controls") << QString::fromUtf16(u"a\u0085b\u009Fc\u0080.zip") << "a_b_c_.zip";
        QTest::newRow("no-break space kept")
            << QString::fromUtf16(u"a\u00A0b.zip") << QString::fromUtf16(u"a\u00A0b.zip");
        // The limit is 219 bytes of UTF-8 with the extension included: 215 for the stem and 4 for
        // ".exe". One more letter in the stem is cut before the extension.
        const QString at219 = QString(215, 'a') + ".exe";
        QTest::newRow("219 bytes kept") << at219 << at219;
        QTest::newRow("220 bytes cut before the extension") << QString(216, 'a') + ".exe" << at219;
        QTest::newRow("304 characters") << QString(300, 'b') + ".zip" << QString(215, 'b') + ".zip";
        // Three bytes each: 71 of them fill 213 bytes; a 72nd would pass 215.
        QTest::newRow("cut between characters")
            << QString(100, QChar(0x5B89)) + ".exe" << QString(71, QChar(0x5B89)) + ".exe";
        // An emoji with its skin tone is one character of 8 bytes; it is not split.
        QTest::newRow("cut between graphemes")
            << QString(210, 'c') + QString::fromUtf16(u"\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD") + ".png"
            << QString(210, 'c') + ".png";
        // An ending this long is not kept apart as an extension, so the cut falls inside it: 2 +
        // 217 = 219 bytes.
        QTest::newRow("long extension is part of the name")
            << "x." + QString(300, 'e') << "x." + QString(217, 'e');
        // The cut at 219 bytes would keep the dot after the 218 letters, so trailing dots and
        // spaces must be removed after cutting, not only before.
        QTest::newRow("cut leaves no trailing dot")
            << QString(218, 'd') + ". " + QString(40, 'z') << QString(218, 'd');
        // A letter with 108 combining marks is one character of 217 bytes: the cut drops it.
        const QString heavy = "a" + QString(108, QChar(0x0301));
        // The input is 4 + 217 = 221 bytes. Dropping the heavy letter leaves "CON ", and trimming
        // the space leaves a device name, so the device check has to see the shortened name.
        QTest::newRow("cut back to a device name") << "CON " + heavy << "_CON";
        QTest::newRow("cut back to a device name with extension") << "CON " + heavy + ".txt"
                                                                  << "_CON.txt";
        QTest::newRow("cut leaves no space before the extension") << "report " + heavy + ".txt"
                                                                  << "report.txt";
        // The input fills all 219 bytes, and the underscore would make it 220. One x is given up
        // to stay within the limit: 6 + 213 = 219.
        QTest::newRow("device name at the limit")
            << "LPT1." + QString(214, 'x') << "_LPT1." + QString(213, 'x');
    }

    void safeNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeBaseName(name), safe);
    }

    void clashNames() {
        QCOMPARE(clashName("setup.exe", 7), QStringLiteral("setup-7.exe"));
        QCOMPARE(clashName("a_b_.zip", 7), QStringLiteral("a_b_-7.zip"));
        QCOMPARE(clashName("README", 7), QStringLiteral("README-7"));
        // A leading dot does not start an extension, so the number goes at the end. In x.tar.gz
        // only the part after the last dot counts as one.
        QCOMPARE(clashName(".bashrc", 7), QStringLiteral(".bashrc-7"));
        QCOMPARE(clashName("x.tar.gz", 7), QStringLiteral("x.tar-7.gz"));
    }

    void pathsStayInside() {
        QTemporaryDir dir;
        QVERIFY(pathInside(dir.path(), "a.zip").endsWith("a.zip"));
        QCOMPARE(pathInside(dir.path(), ".."), QString());
        QCOMPARE(pathInside(dir.path(), "../a.zip"), QString());
        // Even a path that would stay within the folder is refused: the name must be a single
        // component, and the answer to a refused name is an empty string.
        QCOMPARE(pathInside(dir.path(), "sub/a.zip"), QString());
    }

    void renameNeverReplaces() {
        QTemporaryDir dir;
        const QString a = dir.filePath("a"), b = dir.filePath("b");
        for (const QString& p : {a, b}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each file holds its own path, so the content read later tells which file is at b.
            // Leaving the loop body closes the file and writes it out before the rename.
            f.write(p.toUtf8());
        }
        // The result is an errno value, with 0 for success. A refused rename leaves both files in
        // place, which the second rename of a relies on.
        QCOMPARE(renameNoReplace(a, b), EEXIST);
        QFile kept(b);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), b.toUtf8());
        QCOMPARE(renameNoReplace(a, dir.filePath("c")), 0);
        QVERIFY(!QFile::exists(a));
    }
};

// These tests need no windows, so a core application is enough. The moc output is included after
// the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestDownloadTask)
#include "test_download_task.moc"
