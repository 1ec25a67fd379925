/*
 * Checks how download lines are measured, remembered, ranked and divided into passes. The pure
 * functions get made-up results, while the probe runs real HTTP requests against a local backend
 * and keeps its findings in Prefs files inside a temporary folder. Each test that probes uses a
 * file name of its own there, so stored entries do not carry over from one test to another. Time
 * comes from _now, which lets a test age an entry by hours without waiting.
 */
#include "detail/line_probe.h"

#include "core/prefs.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using apitest::await;

// The name doubles as the key. Most tests leave it at the default, because they tell lines apart
// by address alone.
QJsonObject source(const QString& url, const QString& name = QStringLiteral("线路")) {
    return QJsonObject{{"key", name}, {"name", name}, {"url", url}};
}

LineResult result(const char* url, bool ok, double speed) {
    return LineResult{source(QString::fromLatin1(url)), speed, ok, QString()};
}

// Reduces sources to their addresses, so that a failed comparison prints readable text and order
// is checked along with content.
QStringList urls(const QList<QJsonObject>& sources) {
    QStringList out;
    for (const QJsonObject& s : sources) out << sourceUrl(s);
    return out;
}

// The addresses differ in their last part only and are not requested; the tests use them to follow
// which source went where.
QList<QJsonObject> numbered(int n) {
    QList<QJsonObject> out;
    for (int i = 0; i < n; ++i) out << source(QStringLiteral("http://127.0.0.1/%1").arg(i));
    return out;
}

}  // namespace

class TestLineProbe : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Milliseconds. All test functions share this clock, so a test that moves it forward moves it
    // back by the same amount.
    qint64 _now = 1'760'000'000'000;

    // The setup points to the caller's Prefs, which must outlive the probe. The clock is read at
    // each call, so a later change of _now counts at once. The timeouts are short to let the rows
    // with a silent server end quickly.
    ProbeSetup setupWith(Prefs& prefs) {
        ProbeSetup s;
        s.prefs = &prefs;
        s.now = [this] { return _now; };
        s.connectTimeout = std::chrono::milliseconds(1500);
        s.receiveTimeout = std::chrono::milliseconds(400);
        return s;
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    void stableKeys() {
        // Fixed numbers: a per-process hash (qHash) would change them on every run.
        QCOMPARE(stableHash(QString()), 14695981039346656037ull);
        // Entries are looked up by this number after a restart, so a changed hash would leave the
        // stored ones unreachable.
        QCOMPARE(stableHash(QStringLiteral("a")), 12638187200555641996ull);
        // The key is a prefix followed by the hash in decimal, so its length does not grow with
        // the address.
        QCOMPARE(lineProbeKey(QStringLiteral("a")), QStringLiteral("bv_line_12638187200555641996"));
        QVERIFY(lineProbeKey(QStringLiteral("https://x/1")) != lineProbeKey(QStringLiteral("https://x/2")));
    }

    void speedText_data() {
        QTest::addColumn<double>("bps");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 KB/s";
        // 512 / 1024 is 0.5, which rounds up to 1, while 511 stays just below the half and gives
        // 0.
        QTest::newRow("half KiB rounds up") << 512.0 << "1 KB/s";
        QTest::newRow("below half") << 511.0 << "0 KB/s";
        QTest::newRow("500 KiB") << 512000.0 << "500 KB/s";
        // 2560 / 1024 is exactly 2.5 and becomes 3, so halves round up and not to the even
        // neighbour.
        QTest::newRow("tie 2.5 KiB") << 2560.0 << "3 KB/s";
        // The unit is chosen before rounding. One byte below 1 MiB still counts in KB, and
        // 1023.999 then rounds to 1024.
        QTest::newRow("just below 1 MiB") << 1048575.0 << "1024 KB/s";
        QTest::newRow("1 MiB") << 1048576.0 << "1.0 MB/s";
        QTest::newRow("2.5 MiB") << 2621440.0 << "2.5 MB/s";
        // 1310720 / 1048576 is exactly 1.25. Rounding halves to even would print 1.2 here.
        QTest::newRow("tie 1.25 MiB") << 1310720.0 << "1.3 MB/s";
    }
    void speedText() {
        QFETCH(double, bps);
        QFETCH(QString, text);
        QCOMPARE(speedFmt(bps), text);
    }

    void ranking() {
        // The two failed lines keep the order they came in, a before e, so equal entries must not
        // be swapped.
        const QList<LineResult> ranked =
            rankLines({result("a", false, 0), result("b", true, 10), result("c", true, 0),
                       result("d", true, 500), result("e", false, 0)});
        QStringList order;
        for (const LineResult& r : ranked) order << sourceUrl(r.source);
        // A manual line (speed 0, working) sits below measured ones and above failed ones.
        QCOMPARE(order, QStringList({"d", "b", "c", "a", "e"}));
    }

    void startOrder() {
        // The index refers to the whole ranked list, failed lines included. Picking 1 puts b
        // first, then a and c in rank order, and x is dropped.
        const QList<LineResult> ranked = {result("a", true, 900), result("b", true, 500),
                                          result("x", false, 0), result("c", true, 100)};
        QCOMPARE(startAddresses(ranked, 1), QStringList({"b", "a", "c"}));
        QCOMPARE(startAddresses(ranked, 0), QStringList({"a", "b", "c"}));
        QVERIFY(startAddresses(ranked, 2).isEmpty());  // a failed line cannot be picked
    }

    void firstPass() {
        // Up to twelve sources fit in one pass. A shorter list comes back whole and in its own
        // order.
        const QList<QJsonObject> three = numbered(3);
        QCOMPARE(urls(firstPassSources(three, "f.exe")), urls(three));
        const QList<QJsonObject> twelve = numbered(12);
        QCOMPARE(firstPassSources(twelve, "f.exe").size(), 12);
        const QList<QJsonObject> twenty = numbered(20);
        const QStringList a = urls(firstPassSources(twenty, "app-1.0.exe"));
        QCOMPARE(a.size(), 12);
        // The first four of the twenty are always kept, in place. The other eight places are
        // filled from the remaining sixteen in an order that depends on the file name.
        QCOMPARE(a.mid(0, 4), urls(twenty.mid(0, 4)));
        // A set drops repeats, so twelve here means that no source was taken twice.
        QCOMPARE(QSet<QString>(a.begin(), a.end()).size(), 12);
        // The same file is shuffled the same way every time; another file differently.
        QCOMPARE(urls(firstPassSources(twenty, "app-1.0.exe")), a);
        // This holds on every run, because the order follows from the name and not from chance.
        QVERIFY(urls(firstPassSources(twenty, "app-2.0.exe")) != a);
        // The rest: what the first pass left, in the asset's order.
        QList<LineResult> tested;
        // Marks the first pass as tested. Speed and success do not matter here, since a source
        // counts as tested by being in this list.
        for (const QJsonObject& s : firstPassSources(twenty, "app-1.0.exe"))
            tested << LineResult{s, 1, true, {}};
        const QStringList rest = urls(untestedSources(twenty, tested));
        // 20 sources less the 12 tested ones.
        QCOMPARE(rest.size(), 8);
        // Sorts a copy by position in the full list. If that changes nothing, the rest was already
        // in the asset's order.
        QStringList sorted = rest;
        std::sort(sorted.begin(), sorted.end(), [&](const QString& x, const QString& y) {
            return urls(twenty).indexOf(x) < urls(twenty).indexOf(y);
        });
        QCOMPARE(rest, sorted);
    }

    void acceptance_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::newRow("206 range") << "/m/ranged" << true;
        QTest::newRow("200 whole file") << "/m/whole" << true;
        QTest::newRow("403") << "/m/forbidden" << false;
        QTest::newRow("html page") << "/m/html" << false;
        QTest::newRow("empty body") << "/m/empty" << false;
        QTest::newRow("hangs after headers") << "/m/hang" << false;
        QTest::newRow("answer never comes") << "/m/silent" << false;
        // Five redirects are the limit. Both chains end at the same working file, so their length
        // is the only difference between this row and the next.
        QTest::newRow("5 redirects") << "/r5/0" << true;
        QTest::newRow("6 redirects") << "/r6/0" << false;
        QTest::newRow("not a web address") << "ftp" << false;
    }
    void acceptance() {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        bvtest::TestBackend backend;
        QVERIFY(backend.ok());
        // 300 KiB is far more than the 32 KiB a probe asks for, so a good file cannot run out
        // during the measurement.
        const QByteArray big(300 * 1024, 'x');
        backend->serveFile("/m/ranged", {.data = big});
        // This server ignores the range and answers 200 with the whole file, which must count as
        // working too.
        backend->serveFile("/m/whole", {.data = big, .ranges = false});
        backend->serveFile("/m/forbidden", {.data = big, .status = 403, .statusBody = "forbidden"});
        // The page is padded to a file's length, so it cannot be refused merely for being short.
        backend->serveFile("/m/html", {.data = "<html>mirror error</html>" + big,
                                       .contentType = "text/html; charset=utf-8"});
        backend->serveFile("/m/empty", {.data = QByteArray()});
        // The headers arrive and then nothing, so the 400 ms receive timeout has to end this one.
        backend->serveFile("/m/hang", {.data = big, .stallAfter = 0});
        // Four seconds is longer than both timeouts, so the probe has to give up before any header
        // comes.
        backend->routeRaw("GET", "/m/silent",
                          [](const dev::Request&) { return dev::Response::text("x").withDelay(4000); });
        // For n = 5 the steps go from /r5/0 to /r5/4 and from there to the file, which makes five
        // redirects. With n = 6 there is one more.
        for (int n : {5, 6})
            for (int i = 0; i < n; ++i)
                backend->redirect(
                    QStringLiteral("/r%1/%2").arg(n).arg(i),
                    i + 1 < n ? QStringLiteral("/r%1/%2").arg(n).arg(i + 1) : QStringLiteral("/m/ranged"));
        Prefs prefs(_dir.filePath(QStringLiteral("accept.json")));
        // The word ftp in a row stands for a full address with that scheme, because the backend
        // can only build web addresses for its paths.
        const QString url = path == "ftp" ? QStringLiteral("ftp://127.0.0.1/x") : backend.server().url(path);
        const LineResult r = await(probeLine(source(url), setupWith(prefs)));
        QCOMPARE(r.ok, ok);
        if (ok) {
            QVERIFY(r.speed > 0);
            QVERIFY(r.note.contains(QStringLiteral(" · ")) && r.note.endsWith(QStringLiteral("ms")));
        } else {
            // Every kind of failure gives the same text and a speed of 0, so a refusal and a
            // timeout look alike to the user.
            QCOMPARE(r.note, QStringLiteral("暂时不可用"));
            QCOMPARE(r.speed, 0.0);
        }
        // Stored either way, keys in their fixed order.
        const QString stored = prefs.getString(lineProbeKey(url));
        // Compared as text and not as parsed JSON, because parsing would hide a change in key
        // order. The time must be the one from _now, and a failure is stored just like a success.
        QVERIFY2(stored.startsWith(
                     QStringLiteral("{\"at\":%1,\"ok\":%2,\"speed\":").arg(_now).arg(ok ? "true" : "false")),
                 qPrintable(stored));
        QVERIFY(stored.contains(QStringLiteral("\"note\":")));
        if (path == "/m/ranged" || path == "/m/whole") {
            const dev::Request sent = *backend->last("GET", path);
            // Bytes 0 to 32767 are 32 KiB. The header is the same for both servers, as the probe
            // cannot know beforehand which one will honour it.
            QCOMPARE(sent.header("Range"), QStringLiteral("bytes=0-32767"));
            // A mirror is a foreign server, so the app's own token header must not be sent to it.
            QVERIFY(!sent.hasHeader("X-BV-Token"));
        }
    }

    void wholeFileReadStops() {
        bvtest::TestBackend backend;
        // A mirror that ignores the range and sends 8 MiB slowly: the probe ends after 32 KiB.
        backend->serveFile(
            "/m/big", {.generated = 8 * 1024 * 1024, .ranges = false, .bytesPerSecond = 2 * 1024 * 1024});
        Prefs prefs(_dir.filePath(QStringLiteral("big.json")));
        // The complete 8 MiB at 2 MiB per second would take about four seconds, so finishing in
        // under two shows that the read was cut short.
        QElapsedTimer t;
        t.start();
        const LineResult r = await(probeLine(source(backend.server().url("/m/big")), setupWith(prefs)));
        QVERIFY(r.ok);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    }

    void cache() {
        bvtest::TestBackend backend;
        backend->serveFile("/m/a", {.data = QByteArray(64 * 1024, 'a')});
        backend->serveFile("/m/down", {.data = QByteArray(), .status = 502});
        // Both blocks below open this same file, which is what makes the second one behave like a
        // restart.
        const QString path = _dir.filePath(QStringLiteral("cache.json"));
        const QString a = backend.server().url("/m/a");
        const QString down = backend.server().url("/m/down");
        {
            // The block ends this object's life before the file is opened again, so the second
            // part sees what was saved and not what was in memory.
            Prefs prefs(path);
            const LineResult first = await(probeLine(source(a), setupWith(prefs)));
            QVERIFY(first.ok);
            QVERIFY(!await(probeLine(source(down), setupWith(prefs))).ok);
            QCOMPARE(backend->hits("/m/a"), 1);
            QCOMPARE(backend->hits("/m/down"), 1);

            // Within 6 h: from the cache, the failure too, without a request.
            _now += kProbeValidMs - 1;
            // One millisecond short of the limit, which is the oldest an entry may be and still be
            // used.
            const LineResult again = await(probeLine(source(a), setupWith(prefs)));
            QVERIFY(again.ok);
            // The text and the speed come back unchanged, so both must be stored in full and not
            // worked out again.
            QCOMPARE(again.note, first.note);
            QCOMPARE(again.speed, first.speed);
            QVERIFY(!await(probeLine(source(down), setupWith(prefs))).ok);
            QCOMPARE(backend->hits("/m/a"), 1);
            QCOMPARE(backend->hits("/m/down"), 1);
            _now -= kProbeValidMs - 1;
        }
        {
            // After a restart the stored entries are found under the same keys.
            Prefs reopened(path);
            QVERIFY(await(probeLine(source(a), setupWith(reopened))).ok);
            QCOMPARE(backend->hits("/m/a"), 1);
            // Exactly 6 h old: measured again.
            _now += kProbeValidMs;
            // An age equal to the limit is already too old. Together with the check one
            // millisecond earlier this fixes the exact border.
            QVERIFY(await(probeLine(source(a), setupWith(reopened))).ok);
            QCOMPARE(backend->hits("/m/a"), 2);
            _now -= kProbeValidMs;
        }
    }

    void unreadableCacheAndManualLine() {
        bvtest::TestBackend backend;
        backend->serveFile("/m/a", {.data = QByteArray(1024, 'a')});
        Prefs prefs(_dir.filePath(QStringLiteral("odd.json")));
        const QString a = backend.server().url("/m/a");
        // Three kinds of damage: no JSON at all, fields left out, and a time given as text. Each
        // must count as no entry, because a half-read one could pass for a measurement.
        for (const QString& bad : {QStringLiteral("not json"), QStringLiteral("{\"at\":1}"),
                                   QStringLiteral("{\"at\":\"x\",\"ok\":true,\"speed\":1,\"note\":\"n\"}")}) {
            prefs.setString(lineProbeKey(a), bad);
            QVERIFY(!cachedLine(setupWith(prefs), source(a)));
        }
        // The last damaged entry is still stored at this point, so the probe has to measure. The
        // file is 1 KiB, which also shows that one shorter than the requested range is accepted.
        QVERIFY(await(probeLine(source(a), setupWith(prefs))).ok);
        QCOMPARE(backend->hits("/m/a"), 1);

        // Nothing is served at this path, so a request would fail, and the hit counter would show
        // it.
        QJsonObject manual = source(backend.server().url("/m/never"));
        manual.insert("probe", false);
        const LineResult m = await(probeLine(manual, setupWith(prefs)));
        // A manual line counts as working so that it can be picked. Its speed of 0 places it below
        // the measured lines in the ranking.
        QVERIFY(m.ok);
        QCOMPARE(m.speed, 0.0);
        QCOMPARE(m.note, QStringLiteral("可手动选择"));
        QCOMPARE(backend->hits("/m/never"), 0);
        // No entry is written, since nothing was measured. If the line may be probed later, no
        // stored result stands in the way.
        QVERIFY(!prefs.contains(lineProbeKey(sourceUrl(manual))));
    }
};

// The probe and its backend need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestLineProbe)
#include "test_line_probe.moc"
