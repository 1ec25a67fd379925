/*
 * Tests how download lines are merged, measured, sorted and labelled, and how JSON answers are
 * read. The list functions get small hand-made JSON maps, while LineClient talks over HTTP to a
 * local DevServer that is started for each run and stopped after it. Tasks are mostly driven to
 * their end by run, which turns an exception into an empty optional. That lets a test tell a call
 * that threw from a line that was measured and found unusable.
 */
#include "downloads/download_lines.h"

#include "lib/dev_server.h"
#include "support/api_support.h"
#include "support/support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cmath>
#include <optional>

namespace {

// A null host leaves the key "host" out, while an empty but non-null one would be inserted. The
// template is built either way, so it has no host in it when host is null.
QJsonObject line(const QString& key, const QString& host, const QString& testUrl = {}) {
    QJsonObject o{{"key", key}, {"name", key}, {"template", "https://" + host + "/{url}"}};
    if (!host.isNull()) o.insert("host", host);
    if (!testUrl.isEmpty()) o.insert("test_url", testUrl);
    return o;
}

// A map without a key gives an empty string in its place, so positions and size stay those of the
// input.
QStringList keysOf(const QList<QJsonObject>& lines) {
    QStringList out;
    for (const QJsonObject& l : lines) out << l.value("key").toString();
    return out;
}

// The task's value, or none when it failed.
template <typename T>
std::optional<T> run(QCoro::Task<T> task) {
    // Catches everything, so a test sees that the task failed but not why.
    try {
        return apitest::await(std::move(task));
    } catch (...) {
        return std::nullopt;
    }
}

// The task is taken by value, so the coroutine's frame owns it while it waits. out is a bare
// pointer and must outlive the coroutine; it stays unset if the task throws.
QCoro::Task<> keep(QCoro::Task<LineSpeed> task, std::optional<LineSpeed>* out) {
    *out = co_await std::move(task);
}

// The number of bytes a result counted, from its rate and time.
qint64 bytesOf(const LineSpeed& s) {
    // Reverses the rate: 64 KiB in 500 ms is 128 KB/s, and 128 * 1024 * 500 / 1000 gives 65536
    // again. Times below 1 ms count as 1, as in the measurement, and rounding removes the floating
    // point error.
    const double t = double(std::clamp<qint64>(s.ms, 1, 999999));
    return std::llround(s.kbps * 1024 * t / 1000);
}

}  // namespace

class TestDownloadLines : public QObject {
    Q_OBJECT

    std::unique_ptr<dev::DevServer> _server;
    // Usable only between init and cleanup, as the address belongs to the server of the current
    // run.
    QString url(const QString& path) const { return _server->url(path); }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    void init() {
        _server = std::make_unique<dev::DevServer>();
        QVERIFY(_server->start() > 0);
    }

    void cleanup() {
        // Some tests have already stopped the server themselves, so stop can run twice.
        _server->stop();
        _server.reset();
    }

    void builtInLinesAreMirrorTemplatesMeasuredOnOneArchive() {
        AcceleratorSetup setup;
        // The shipped maps hold no test_url; builtInLines adds it, by putting the archive's
        // address in the place of {url} in the template.
        setup.builtInLines = AcceleratorSetup::shippedLines();
        const QList<QJsonObject> lines = builtInLines(setup);
        QCOMPARE(lines.size(), 19);
        QSet<QString> hosts, keys;
        for (const QJsonObject& l : lines) {
            const QString host = l.value("host").toString();
            hosts << host;
            keys << l.value("key").toString();
            QCOMPARE(l.value("template").toString(), "https://" + host + "/{url}");
            QCOMPARE(l.value("test_url").toString(),
                     "https://" + host + "/https://github.com/git/git/archive/refs/tags/v2.48.1.zip");
            QCOMPARE(l.value("key").toString(), l.value("key").toString().toLower());
        }
        // Sets as large as the list prove that no host or key occurs twice. mergeLines keeps one
        // line per host, so a repeated host would lose a line.
        QCOMPARE(hosts.size(), 19);
        QCOMPARE(keys.size(), 19);
        // Fresh maps: a caller's change never reaches the next read.
        QVERIFY(!AcceleratorSetup::shippedLines().first().contains("test_url"));
    }

    void developmentRunsSendEveryLineToTheStandIns() {
        // No request is sent in this test; only addresses are built from the two variables.
        qputenv("BRIVSTORE_GITHUB", "http://127.0.0.1:9/");
        qputenv("BRIVSTORE_MIRRORS", "http://127.0.0.1:9/mirror");
        const AcceleratorSetup setup = AcceleratorSetup::fromEnvironment();
        // Unset before the first check, because a failing check returns at once and would leave
        // the variables set for later tests.
        qunsetenv("BRIVSTORE_GITHUB");
        qunsetenv("BRIVSTORE_MIRRORS");
        QCOMPARE(setup.github.webAddress("/a/b"), QString("http://127.0.0.1:9/a/b"));
        QCOMPARE(setup.github.apiAddress("/repos/a/b"), QString("http://127.0.0.1:9/api/repos/a/b"));
        QCOMPARE(setup.github.rawAddress("/a/b/main/x.png"),
                 QString("http://127.0.0.1:9/raw/a/b/main/x.png"));
        for (const QJsonObject& l : builtInLines(setup)) {
            QVERIFY(l.value("template").toString().startsWith("http://127.0.0.1:9/mirror/"));
            QVERIFY(l.value("test_url").toString().startsWith("http://127.0.0.1:9/mirror/"));
            QVERIFY(l.value("test_url")
                        .toString()
                        .endsWith("/http://127.0.0.1:9/git/git/archive/refs/tags/v2.48.1.zip"));
        }
        // Without the variables: the real hosts.
        const AcceleratorSetup shipped = AcceleratorSetup::fromEnvironment();
        QCOMPARE(shipped.github.webHost(), QString("github.com"));
        QCOMPARE(shipped.github.rawAddress("/a/b/main/x.png"),
                 QString("https://raw.githubusercontent.com/a/b/main/x.png"));
        QCOMPARE(shipped.github.apiAddress("/x"), QString("https://api.github.com/x"));
    }

    void githubHostIsTheHostOrASubdomain_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("github");
        QTest::newRow("itself") << "github.com" << true;
        QTest::newRow("letter case") << "GitHub.com" << true;
        QTest::newRow("subdomain") << "www.github.com" << true;
        // Ends with the host's name but has no dot before it, so a bare suffix comparison would
        // wrongly accept it.
        QTest::newRow("plain suffix") << "evilgithub.com" << false;
        // Starts with the host's name, yet belongs to another domain.
        QTest::newRow("prefix") << "github.com.evil.net" << false;
        QTest::newRow("empty") << "" << false;
    }
    void githubHostIsTheHostOrASubdomain() {
        QFETCH(QString, host);
        QFETCH(bool, github);
        QCOMPARE(GithubHosts{}.isWebHost(host), github);
    }

    // Expected keys are in order: the backend's lines first, then the built-ins whose host is not
    // taken yet. Every row merges with the same built-ins a and b.
    void mergeKeepsTheFirstLineOfEveryHost_data() {
        QTest::addColumn<QJsonArray>("backend");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("backend first, built-ins after")
            << QJsonArray{line("x", "x.example")} << QStringList{"x", "a", "b"};
        QTest::newRow("a backend host in other letter case replaces the built-in")
            << QJsonArray{line("bb", "B.Example")} << QStringList{"bb", "a"};
        QTest::newRow("two backend lines of one host: the first stays")
            << QJsonArray{line("x1", "x.example"), line("x2", "X.EXAMPLE")} << QStringList{"x1", "a", "b"};
        // The probe address gives a.example once letter case is ignored, so this line takes the
        // place of the built-in a.
        QTest::newRow("no host: the host of the test address")
            << QJsonArray{line("t", QString(), "https://A.example/probe")} << QStringList{"t", "b"};
        // A missing host, an empty host and a value that is not an object are all skipped without
        // failing the merge.
        QTest::newRow("no host anywhere: dropped")
            << QJsonArray{line("n", QString()), QJsonObject{{"host", ""}}, QJsonValue(7)}
            << QStringList{"a", "b"};
    }
    void mergeKeepsTheFirstLineOfEveryHost() {
        QFETCH(QJsonArray, backend);
        QFETCH(QStringList, keys);
        const QList<QJsonObject> builtIns = {line("a", "a.example"), line("b", "b.example")};
        QCOMPARE(keysOf(mergeLines(backend, builtIns)), keys);
    }

    void answersOfTheWrongShapeFallBackToTheBuiltIns() {
        const QList<QJsonObject> builtIns = {line("a", "a.example")};
        // An empty result means the answer can't be used: it is not an object, or its lines are
        // not an array.
        QVERIFY(!linesFromAnswer(QJsonArray{}, builtIns));
        QVERIFY(!linesFromAnswer(QJsonValue("lines"), builtIns));
        QVERIFY(!linesFromAnswer(QJsonObject{{"lines", QJsonObject{}}}, builtIns));
        QVERIFY(!linesFromAnswer(QJsonObject{{"lines", "a"}}, builtIns));
        // An object without lines is still a valid answer, one that adds nothing, so the built-ins
        // come out alone.
        const auto absent = linesFromAnswer(QJsonObject{}, builtIns);
        QVERIFY(absent);
        QCOMPARE(keysOf(*absent), QStringList{"a"});
    }

    void labels_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        QTest::newRow("64 KiB in 500 ms") << qint64(65536) << qint64(500) << "128 KB/s";
        // 64 KB in 0.04 s is 1600 KB/s, and 1600 / 1024 = 1.5625, shown with one decimal.
        QTest::newRow("64 KiB in 40 ms") << qint64(65536) << qint64(40) << "1.6 MB/s";
        // Without a lower limit of 1 ms this would divide by zero; 1 KB in 0.001 s is 1000 KB/s.
        QTest::newRow("0 ms counts as 1 ms") << qint64(1024) << qint64(0) << "1000 KB/s";
        QTest::newRow("a half rounds up") << qint64(127488) << qint64(1000) << "125 KB/s";     // 124.5
        // 1.25 is exact in binary, so rounding half to even would give 1.2 here.
        QTest::newRow("MB tie rounds away") << qint64(1310720) << qint64(1000) << "1.3 MB/s";  // 1.25
        // 1047552 / 1024 = 1023, one below the 1024 KB/s at which the unit changes.
        QTest::newRow("just below 1 MB/s") << qint64(1047552) << qint64(1000) << "1023 KB/s";
        // No bytes means an unusable line, not a speed of 0 KB/s.
        QTest::newRow("nothing received") << qint64(0) << qint64(30) << "不可用";
    }
    void labels() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        QCOMPARE(LineSpeed::measured(bytes, ms).label(), label);
    }

    void testingAndFailedLabels() {
        QCOMPARE(LineSpeed::testing().label(), QString("测速中…"));
        // A failure keeps its time, but the label doesn't show it.
        QCOMPARE(LineSpeed::failed(1200).label(), QString("不可用"));
        QCOMPARE(LineSpeed::measured(0, 5).kbps, 0.0);
    }

    void okLinesComeFirstFastestFirstTheRestInOrder() {
        const QList<QJsonObject> lines = {line("slow", "s"), line("bad", "b"),  line("new", "n"),
                                          line("fast", "f"), line("busy", "t"), line("same", "m")};
        LineResults results;
        // slow and same tie at 300, so they must keep their order in the list, behind fast with
        // 900.
        results.insert("slow", {true, 200, 300});
        results.insert("bad", LineSpeed::failed(80));
        results.insert("fast", {true, 100, 900});
        results.insert("busy", LineSpeed::testing());
        results.insert("same", {true, 300, 300});
        // Failed, untested and still running lines form one group in list order; none of them
        // ranks above another.
        QCOMPARE(keysOf(sortByResults(lines, results)),
                 (QStringList{"fast", "slow", "same", "bad", "new", "busy"}));

        // Sources sort the same way; GitHub's own address has no result of its own.
        const QJsonObject asset{
            {"sources", QJsonArray{QJsonObject{{"key", "official"}}, QJsonObject{{"key", "bad"}},
                                   QJsonObject{{"key", "fast"}}}}};
        // official has no result and bad has a failed one, so both stay in their order behind
        // fast.
        QCOMPARE(keysOf(sortedSources(asset, results)), (QStringList{"fast", "official", "bad"}));
        QVERIFY(sortedSources(QJsonObject{}, results).isEmpty());
    }

    void batchesOfFive() {
        QList<QJsonObject> lines;
        // 23 lines make four full batches, 0 to 19, and a fifth that starts at 20 and holds three.
        for (int i = 0; i < 23; ++i) lines << line(QString::number(i), QString("h%1").arg(i));
        QList<int> sizes;
        for (const auto& batch : lineBatches(lines, 5)) sizes << int(batch.size());
        QCOMPARE(sizes, (QList<int>{5, 5, 5, 5, 3}));
        QCOMPARE(lineBatches(lines, 5).at(4).first().value("key").toString(), QString("20"));
        QVERIFY(lineBatches({}, 5).isEmpty());
    }

    // The limit has to hold in two ways: through the Range header, and by ending the read when a
    // server ignores that header and sends all 400000 bytes.
    void aTestReadsAtMost64KiB() {
        const QByteArray big(400000, 'z');
        dev::ServedFile ranged;
        ranged.data = big;
        _server->serveFile("/ranged.zip", ranged);
        dev::ServedFile whole;
        whole.data = big;
        whole.ranges = false;  // answers 200 with everything
        _server->serveFile("/whole.zip", whole);
        dev::ServedFile small;
        small.data = QByteArray(5000, 'y');
        _server->serveFile("/small.zip", small);

        LineClient client;
        const auto ranges = run(client.test(QJsonObject{{"test_url", url("/ranged.zip")}}));
        QVERIFY(ranges && ranges->ok);
        QCOMPARE(bytesOf(*ranges), qint64(65536));
        // Both ends of a byte range are inclusive, so 0-65535 asks for 65536 bytes.
        QCOMPARE(_server->last("GET", "/ranged.zip")->header("Range"), QString("bytes=0-65535"));
        // A test address lies on a mirror's host, so the request must not carry this header.
        QVERIFY(!_server->last("GET", "/ranged.zip")->hasHeader("X-BV-Token"));

        const auto ignored = run(client.test(QJsonObject{{"test_url", url("/whole.zip")}}));
        QVERIFY(ignored && ignored->ok);
        QCOMPARE(bytesOf(*ignored), qint64(65536));

        const auto shorter = run(client.test(QJsonObject{{"test_url", url("/small.zip")}}));
        QVERIFY(shorter && shorter->ok);
        // A body shorter than the limit is measured by what arrived, not by what was asked for.
        QCOMPARE(bytesOf(*shorter), qint64(5000));
    }

    void failuresAreUnusableLines_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("416") << "/r416";
        QTest::newRow("404") << "/r404";
        // The status is a success, but without bytes there is no rate to compute.
        QTest::newRow("empty body") << "/empty";
        QTest::newRow("more than 4 redirects") << "/loop0";
        QTest::newRow("refused") << "dead";
        QTest::newRow("no test address") << "";
        QTest::newRow("not http") << "file:///etc/hostname";
    }
    void failuresAreUnusableLines() {
        QFETCH(QString, path);
        _server->routeRaw("GET", "/r416", [](const dev::Request&) { return dev::Response::text("", 416); });
        _server->routeRaw("GET", "/r404", [](const dev::Request&) { return dev::Response::text("no", 404); });
        _server->routeRaw("GET", "/empty", [](const dev::Request&) { return dev::Response::text("", 200); });
        // /loop0 needs six redirects to reach /loop6. A real file waits there, so only the number
        // of hops can make this row fail.
        for (int i = 0; i < 6; ++i)
            _server->redirect(QString("/loop%1").arg(i), QString("/loop%1").arg(i + 1));
        dev::ServedFile f;
        f.data = QByteArray(100000, 'q');
        _server->serveFile("/loop6", f);

        QJsonObject l;
        if (path == "dead") {
            // A server that was started and stopped again leaves a port where nothing listens, so
            // the connection is refused.
            dev::DevServer gone;
            const int port = gone.start();
            gone.stop();
            l.insert("test_url", QString("http://127.0.0.1:%1/x").arg(port));
        } else if (path.startsWith('/')) {
            l.insert("test_url", url(path));
        } else if (!path.isEmpty()) {
            l.insert("test_url", path);
        }
        // For the row with an empty path, l has no test_url at all.
        LineClient client;
        const auto result = run(client.test(l));
        // The task must return a failed LineSpeed rather than throw; run would turn an exception
        // into an empty optional.
        QVERIFY(result);
        QVERIFY(!result->ok);
        QVERIFY(result->ms >= 0);
        QCOMPARE(result->label(), QString("不可用"));
    }

    void aRedirectToAMirrorThatAnswers206IsMeasured() {
        dev::ServedFile f;
        f.data = QByteArray(200000, 'm');
        _server->serveFile("/mirror/file.zip", f);
        // Three hops here and the one from /hop3 make four redirects, the most that are followed.
        for (int i = 0; i < 3; ++i) _server->redirect(QString("/hop%1").arg(i), QString("/hop%1").arg(i + 1));
        _server->redirect("/hop3", "/mirror/file.zip", 302);
        LineClient client;
        const auto result = run(client.test(QJsonObject{{"test_url", url("/hop0")}}));
        QVERIFY(result && result->ok);
        QCOMPARE(bytesOf(*result), qint64(65536));
    }

    void aStalledOrTricklingLineEndsAtItsWaits() {
        dev::ServedFile stall;
        stall.data = QByteArray(100000, 's');
        // Sends 1000 bytes and then goes quiet, which the receive timeout of 300 ms has to end.
        stall.stallAfter = 1000;
        _server->serveFile("/stall.zip", stall);
        dev::ServedFile trickle;
        trickle.data = QByteArray(100000, 't');
        // At 4000 bytes a second the 65536 bytes would take over 16 s. Data keeps arriving, so it
        // is the overall deadline of 700 ms that has to end this one.
        trickle.bytesPerSecond = 4000;
        _server->serveFile("/trickle.zip", trickle);

        LineClient::Timing timing;
        timing.receiveTimeout = std::chrono::milliseconds(300);
        timing.deadline = std::chrono::milliseconds(700);
        LineClient client(timing);
        const auto stalled = run(client.test(QJsonObject{{"test_url", url("/stall.zip")}}));
        QVERIFY(stalled && !stalled->ok);
        const auto trickled = run(client.test(QJsonObject{{"test_url", url("/trickle.zip")}}));
        QVERIFY(trickled && !trickled->ok);
        // Well above 300 ms, which shows that the receive timeout did not end the test; the 100 ms
        // below the deadline leave room for timers.
        QVERIFY(trickled->ms >= 600);
        _server->stop();
    }

    void closingTheClientEndsItsTests() {
        dev::ServedFile stall;
        stall.data = QByteArray(100000, 's');
        stall.stallAfter = 10;
        _server->serveFile("/stall.zip", stall);
        // On the heap, so that it can be deleted while its test is still running.
        auto* client = new LineClient;
        // Declared before running and so destroyed after it, because keep writes through a pointer
        // to it.
        std::optional<LineSpeed> result;
        auto running = keep(client->test(QJsonObject{{"test_url", url("/stall.zip")}}), &result);
        // Deleting the client earlier could miss the case, as the request might not be under way
        // yet.
        QVERIFY(_server->waitForRequest("GET", "/stall.zip"));
        delete client;
        // The coroutine must finish even though its client is gone. A value arrives only if it
        // ends normally, since an exception would leave result empty.
        QVERIFY(bvtest::waitFor([&] { return result.has_value(); }, 1000));
        QVERIFY(!result->ok);
        _server->stop();
    }

    void githubAnswersAreMapsOrFailures() {
        _server->routeRaw("GET", "/map", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"tag_name", "v1"}});
        });
        // An empty body with status 200 counts as an empty map, not as a failure.
        _server->routeRaw("GET", "/blank", [](const dev::Request&) { return dev::Response::text("", 200); });
        _server->routeRaw("GET", "/list",
                          [](const dev::Request&) { return dev::Response::json(QJsonArray{1}); });
        _server->routeRaw("GET", "/html",
                          [](const dev::Request&) { return dev::Response::text("<html>", 200); });
        _server->routeRaw("GET", "/missing", [](const dev::Request&) {
            // The body is a valid JSON object, so it is the status that makes this a failure.
            return dev::Response::json(QJsonObject{{"message", "Not Found"}}, 404);
        });
        LineClient client;
        QCOMPARE(run(client.getObject(url("/map")))->value("tag_name").toString(), QString("v1"));
        QCOMPARE(*run(client.getObject(url("/blank"))), QJsonObject());
        // A list is valid JSON but not a map, and getObject throws for it; run shows that as an
        // empty optional.
        QVERIFY(!run(client.getObject(url("/list"))));
        QVERIFY(!run(client.getObject(url("/html"))));
        QVERIFY(!run(client.getObject(url("/missing"))));
        QVERIFY(!_server->last("GET", "/map")->hasHeader("X-BV-Token"));
    }
};

QTEST_MAIN(TestDownloadLines)
#include "test_download_lines.moc"
