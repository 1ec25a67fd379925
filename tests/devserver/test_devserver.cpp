/*
 * Tests for DevServer, the HTTP server the other tests run against, through real requests sent by
 * Qt's network classes. A test starts its own server on the port it is given, sets up routes,
 * scripts, served files or the demo, then checks both what the client received and what the server
 * logged. Requests go through send() or post(), and finish() turns the reply into a plain Got. The
 * server tests come first, followed by those of the demo: accounts, favourites, registration,
 * admin rights and QR sign-in. Sharing between tests is kept to the process environment, which the
 * tests that change it put back.
 */
#include "demo/catalog.h"
#include "demo/demo.h"
#include "lib/dev_server.h"
#include "support/support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>

using dev::DevServer;
using dev::Request;
using dev::Response;
using dev::ServedFile;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Snapshot of a finished or timed-out reply, so a test can check it after the QNetworkReply is
// gone. A reply without an HTTP answer leaves status at 0, which is how a dropped connection is
// told from an error status such as 500.
struct Got {
    bool finished = false;
    int status = 0;
    // Stays NoError when the wait merely timed out, so finished has to be read as well to know
    // that the request ended.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    qint64 ms = 0;

    // A body that is not a JSON object gives an empty object rather than a failure, so lookups
    // then yield "", 0 or false.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Fills n bytes with letters whose order shifts by one every 26 bytes, so a slice taken from the
// wrong offset shows up in a compare. Byte 0 is 'a' and byte 1 is 'h' (7), while byte 26 is (182 +
// 1) % 26 = 1, 'b'. The pattern repeats only after 676 bytes, so an error of exactly that distance
// would go unseen.
QByteArray sample(int n) {
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) out[i] = char('a' + (i * 7 + i / 26) % 26);
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and takes a slot ending in _data
// as the table for the slot of the same name. The plain private methods above the slots are
// helpers and are not run as tests.
class TestDevServer : public QObject {
    Q_OBJECT

    // A manager per test: Qt's resends after one test's dropped connections would
    // otherwise show up in the next test's request counts.
    std::unique_ptr<QNetworkAccessManager> _namHolder;
    // Valid only between init() and cleanup(); outside a test the holder is empty.
    QNetworkAccessManager& _nam() { return *_namHolder; }

    // Waits for the reply, copies out what the tests look at and schedules its deletion, so the
    // caller must not keep using the pointer. On timeout it still returns, with finished false and
    // whatever had arrived by then.
    Got finish(QNetworkReply* reply, int timeoutMs = 8000) {
        QElapsedTimer t;
        t.start();
        Got g;
        g.finished = bvtest::waitFor([reply] { return reply->isFinished(); }, timeoutMs);
        g.ms = t.elapsed();
        g.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        g.error = reply->error();
        // Returns only bytes nobody has read yet. stallEndsOnStopAndThrottle relies on this: its
        // own slot drains the reply first, so anything left here came later.
        g.body = reply->readAll();
        // Names are lowered because HTTP header names ignore case while QMap keys do not; tests
        // must look up "content-type", not "Content-Type".
        for (const auto& [k, v] : reply->rawHeaderPairs()) g.headers.insert(k.toLower(), v);
        reply->deleteLater();
        return g;
    }

    // Sends any verb and blocks until the answer is in. Redirects are followed by the manager, so
    // Got describes the last hop; diskFileAndRedirects counts the earlier ones through the
    // server's log.
    Got send(const QByteArray& verb, const QString& url, const Headers& headers = {},
             const QByteArray& body = {}) {
        QNetworkRequest req{QUrl(url)};
        for (const auto& [k, v] : headers) req.setRawHeader(k, v);
        // A caller's own Content-Type wins. The default is set only with a body, so a plain GET
        // carries no such header.
        if (!body.isEmpty() && !req.hasRawHeader("Content-Type"))
            req.setRawHeader("Content-Type", "application/json");
        return finish(_nam().sendCustomRequest(req, verb, body));
    }

    // An empty object is still sent as the two bytes "{}", so post(url, {}, token) has a body and
    // goes out as JSON.
    Got post(const QString& url, const QJsonObject& body, const QByteArray& token = {}) {
        Headers h;
        if (!token.isEmpty()) h.append({"X-BV-Token", token});
        return send("POST", url, h, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Gives an empty token when the sign-in is refused, since the error answer has no "token"
    // field; callers test isEmpty() instead of a status.
    QByteArray signIn(DevServer& s, const QString& name, const QString& password) {
        const Got g = post(s.api("/auth/login"), {{"username", name}, {"password", password}});
        return g.json().value("token").toString().toUtf8();
    }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() { _namHolder = std::make_unique<QNetworkAccessManager>(); }
    // Qt Test calls this after each test or data row, also when a failed check returned early. The
    // test's local server is already destroyed by then, and replies still owned by the manager go
    // with it.
    void cleanup() { _namHolder.reset(); }

    // Checks who answers when several handlers fit: a route set by the test comes before the demo,
    // and clearRoutes() removes the test's routes but leaves the demo in place. The 401 for /me at
    // the start and again at the end shows that.
    void routesCapturesAndPrecedence() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        QCOMPARE(send("GET", s.api("/me")).status, 401);  // the demo answers

        // Same path the demo just refused with 401; the test's route now takes it over without any
        // sign-in.
        s.route("GET", "/me", [](const Request&) { return Response::json(QJsonObject{{"who", "test"}}); });
        QCOMPARE(send("GET", s.api("/me")).json().value("who").toString(), QString("test"));

        // Captures count from 0 and leave out the whole match: for /apps/42/comments, 0 is "42"
        // and 1 is "comments". The pattern is written without the api prefix, which s.api() adds
        // on the client's side.
        s.route("GET", "/apps/(\\d+)/(\\w+)", [](const Request& r) {
            return Response::json(QJsonObject{{"id", r.captures.value(0)}, {"tab", r.captures.value(1)}});
        });
        const Got apps = send("GET", s.api("/apps/42/comments"));
        QCOMPARE(apps.json().value("id").toString(), QString("42"));
        QCOMPARE(apps.json().value("tab").toString(), QString("comments"));
        QCOMPARE(send("GET", s.api("/apps/42/x/y")).status, 404);  // anchored

        // The latest route wins over an earlier one for the same path.
        s.route("*", "/apps/(\\d+)/(\\w+)", [](const Request& r) { return Response::error(418, r.method); });
        // The handler puts the verb it saw into the error message, so the answer proves that the
        // "*" route ran and was given the real method.
        const Got teapot = send("DELETE", s.api("/apps/1/a"));
        QCOMPARE(teapot.status, 418);
        QCOMPARE(teapot.json().value("message").toString(), QString("DELETE"));

        // routeRaw() matches the path from the server's root, so it is reached through s.url() and
        // not s.api().
        s.routeRaw("GET", "/raw/.*", [](const Request&) { return Response::text("plain"); });
        const Got raw = send("GET", s.url("/raw/page.html"));
        QCOMPARE(raw.body, QByteArray("plain"));
        QVERIFY(raw.headers.value("content-type").startsWith("text/plain"));
        // An api route never answers a path outside the api.
        QCOMPARE(send("GET", s.url("/apps/42/comments")).status, 404);

        s.clearRoutes();
        QCOMPARE(send("GET", s.api("/me")).status, 401);
        const Got none = send("GET", s.api("/no/such"));
        QCOMPARE(none.status, 404);
        QVERIFY(!none.json().value("message").toString().isEmpty());
    }

    // Checks that the log keeps requests as the client sent them, raw and decoded. The catch-all
    // route answers everything with 200, so only the recording is under test.
    void requestLog() {
        DevServer s;
        QVERIFY(s.start() > 0);
        s.route("*", ".*", [](const Request&) { return Response::json(QJsonObject{}); });

        // The query mixes the awkward cases: percent-encoded UTF-8, '+' for a space, a key given
        // twice and a key without '='. Decoding must keep the order and both values of "a";
        // queryValue("a") then returns the first, "1", and "flag" has an empty value.
        send("GET", s.api("/search?q=%E4%B8%AD+%E6%96%87&b=2&a=1&a=3&flag"), {{"X-Custom", "yes"}});
        auto got = s.waitForRequest("GET", "/search");
        QVERIFY(got);
        QCOMPARE(got->path, QString("/wp-json/brivstore/v1/search"));
        QCOMPARE(got->apiPath(), QString("/search"));
        QCOMPARE(got->rawQuery, QString("q=%E4%B8%AD+%E6%96%87&b=2&a=1&a=3&flag"));
        const QList<QPair<QString, QString>> query{
            {"q", "中 文"}, {"b", "2"}, {"a", "1"}, {"a", "3"}, {"flag", ""}};
        QCOMPARE(got->query, query);
        QCOMPARE(got->queryValue("a"), QString("1"));
        // Sent as X-Custom and read as x-custom: lookup ignores case.
        QCOMPARE(got->header("x-custom"), QString("yes"));
        // Headers the client did not send must not appear in the log, so a test can rely on
        // hasHeader() to prove that a token was left out.
        QVERIFY(!got->hasHeader("X-BV-Token"));
        QVERIFY(!got->hasHeader("REMOTE_ADDR"));

        post(s.api("/topics"), {{"title", "标题"}}, "tok");
        got = s.last("POST", "/topics");
        QVERIFY(got);
        QCOMPARE(got->json().toObject().value("title").toString(), QString("标题"));
        QCOMPARE(got->header("X-BV-Token"), QString("tok"));

        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart text;
        text.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"kind\"");
        text.setBody("avatar");
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"file\"; filename=\"a.png\"");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
        // The length is given because the data holds a zero byte: without it QByteArray would stop
        // after 8 of the 10 bytes. The same literal is compared below, so a server that cuts parts
        // at a zero would fail.
        file.setBody(QByteArray("\x89PNG\r\n\x1a\n\0\1", 10));
        multi->append(text);
        multi->append(file);
        QNetworkReply* reply = _nam().post(QNetworkRequest(QUrl(s.api("/upload"))), multi);
        // Qt reads the parts while sending, so they must live as long as the reply. As its child
        // they are deleted with it by finish().
        multi->setParent(reply);
        QCOMPARE(finish(reply).status, 200);
        got = s.last("POST", "/upload");
        QVERIFY(got);
        QCOMPARE(got->parts.size(), 2);
        QCOMPARE(got->parts[0].name, QString("kind"));
        QCOMPARE(got->parts[0].data, QByteArray("avatar"));
        QCOMPARE(got->formValue("kind"), QString("avatar"));
        QCOMPARE(got->parts[1].filename, QString("a.png"));
        QCOMPARE(got->parts[1].contentType, QString("image/png"));
        QCOMPARE(got->part("file")->data, QByteArray("\x89PNG\r\n\x1a\n\0\1", 10));

        // The three are /search, /topics and /upload. Both verb and path are patterns here, and a
        // path may be given with or without the api prefix.
        QCOMPARE(s.count("*", ".*"), 3);
        QCOMPARE(s.count("GET", "/wp-json/brivstore/v1/search"), 1);  // the full path matches too
        QCOMPARE(s.count("POST", "/search"), 0);
        QCOMPARE(s.hits("/upload"), 1);
        s.clearLog();
        QCOMPARE(s.log().size(), 0);
        // Nothing asks for /never, so the wait has to give up after its 50 ms and report false
        // instead of blocking.
        QVERIFY(!s.waitForRequests("GET", "/never", 1, 50));
    }

    // Scripted answers are used in the order they were added and come before routes. Here request
    // 1 gets the 500, requests 2 and 3 get the delayed answer, and request 4 falls through to the
    // route.
    void scriptedAnswers() {
        DevServer s;
        QVERIFY(s.start() > 0);
        s.route("GET", "/feed", [](const Request&) { return Response::json(QJsonObject{{"ok", true}}); });
        s.script("GET", "/feed", Response::error(500, "坏了"));
        // The last argument is how often the answer is given: once when left out, twice here, and
        // -1 further down for every request until clearScripts().
        s.script("GET", "/feed", Response::json(QJsonObject{{"n", 2}}).withDelay(150), 2);

        Got g = send("GET", s.api("/feed"));
        QCOMPARE(g.status, 500);
        QCOMPARE(g.json().value("message").toString(), QString("坏了"));
        for (int i = 0; i < 2; ++i) {
            g = send("GET", s.api("/feed"));
            QCOMPARE(g.json().value("n").toInt(), 2);
            // Allows 10 ms below the scripted 150 so that coarse timers do not fail the test.
            QVERIFY2(g.ms >= 140, qPrintable(QString::number(g.ms)));
        }
        g = send("GET", s.api("/feed"));
        QCOMPARE(g.json().value("ok").toBool(), true);  // scripts used up: the route again

        // Qt resends a request when the connection closes before an answer, so a drop
        // that the client must see is scripted for every attempt.
        s.script("*", "/feed", Response::dropped(), -1);
        for (const QByteArray verb : {"GET", "POST"}) {
            g = send(verb, s.api("/feed"));
            QVERIFY(g.finished);
            QCOMPARE(g.status, 0);  // no answer at all
            QCOMPARE(g.error, QNetworkReply::RemoteHostClosedError);
        }
        s.clearScripts();

        // The only route for /feed is a GET, yet the POST below gets 503 as well: a script needs
        // no route behind it.
        s.script("*", "/feed", Response::error(503, "x"), -1);
        QCOMPARE(send("GET", s.api("/feed")).status, 503);
        QCOMPARE(send("POST", s.api("/feed")).status, 503);
        s.clearScripts();
        QCOMPARE(send("GET", s.api("/feed")).status, 200);
        QCOMPARE(s.count("DELETE", "/feed"), 0);
    }

    // Each row sets how the 100-byte file is served, the Range and If-Range headers to send, and
    // the expected answer. from and length name the slice of the file the body must equal, so
    // "bytes=10-" is 10 and 90: offsets 10 to 99.
    void rangedFiles_data() {
        QTest::addColumn<int>("etag");  // ServedFile::ETag
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<bool>("ifRange");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QByteArray>("ifRangeValue");  // "strong", "lm" stand for the file's own
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");

        // The enum travels through the table as an int and is cast back in rangedFiles().
        const int strong = int(ServedFile::ETag::Strong), weak = int(ServedFile::ETag::Weak),
                  none = int(ServedFile::ETag::None);
        QTest::newRow("whole") << strong << true << true << QByteArray() << QByteArray() << 200
                               << QByteArray() << 0 << 100;
        QTest::newRow("open range") << strong << true << true << QByteArray("bytes=10-") << QByteArray()
                                    << 206 << QByteArray("bytes 10-99/100") << 10 << 90;
        QTest::newRow("closed range") << strong << true << true << QByteArray("bytes=10-19") << QByteArray()
                                      << 206 << QByteArray("bytes 10-19/100") << 10 << 10;
        // An end beyond the file is clamped to the last byte: 95-200 becomes 95-99, five bytes,
        // and still counts as satisfiable.
        QTest::newRow("end past size") << strong << true << true << QByteArray("bytes=95-200") << QByteArray()
                                       << 206 << QByteArray("bytes 95-99/100") << 95 << 5;
        // "-5" means the last five bytes, not the range from 0 to 5, so the slice starts at 100 -
        // 5 = 95.
        QTest::newRow("suffix") << strong << true << true << QByteArray("bytes=-5") << QByteArray() << 206
                                << QByteArray("bytes 95-99/100") << 95 << 5;
        QTest::newRow("if-range strong match")
            << strong << true << true << QByteArray("bytes=50-") << QByteArray("strong") << 206
            << QByteArray("bytes 50-99/100") << 50 << 50;
        // When the validator no longer fits, the range is dropped and the whole file comes with
        // 200. A client that appended this body to its partial file would corrupt it.
        QTest::newRow("if-range mismatch") << strong << true << true << QByteArray("bytes=50-")
                                           << QByteArray("\"other\"") << 200 << QByteArray() << 0 << 100;
        // The file has a weak tag here, but the validator sent is its date, which can match on its
        // own; hence 206.
        QTest::newRow("if-range date") << weak << true << true << QByteArray("bytes=50-") << QByteArray("lm")
                                       << 206 << QByteArray("bytes 50-99/100") << 50 << 50;
        QTest::newRow("if-range weak tag never matches")
            << weak << true << true << QByteArray("bytes=50-") << QByteArray("weak") << 200 << QByteArray()
            << 0 << 100;
        // With ifRange off the server honours the range although the tag differs, which lets
        // client tests meet a server that sends part of a changed file.
        QTest::newRow("if-range ignored")
            << strong << true << false << QByteArray("bytes=50-") << QByteArray("\"other\"") << 206
            << QByteArray("bytes 50-99/100") << 50 << 50;
        // Such a server answers 200 with everything, and rangedFiles() also expects no
        // Accept-Ranges header from it.
        QTest::newRow("ranges ignored") << none << false << true << QByteArray("bytes=50-") << QByteArray()
                                        << 200 << QByteArray() << 0 << 100;
        QTest::newRow("past the end") << strong << true << true << QByteArray("bytes=100-") << QByteArray()
                                      << 416 << QByteArray("bytes */100") << 0 << 0;
    }
    void rangedFiles() {
        QFETCH(int, etag);
        QFETCH(bool, ranges);
        QFETCH(bool, ifRange);
        QFETCH(QByteArray, range);
        QFETCH(QByteArray, ifRangeValue);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, from);
        QFETCH(int, length);

        DevServer s;
        QVERIFY(s.start() > 0);
        const QByteArray data = sample(100);
        ServedFile servedFile;
        servedFile.data = data;
        servedFile.etag = ServedFile::ETag(etag);
        // Stored without quotes; the server adds them, and the W/ prefix for a weak tag, as the
        // expected headers below show.
        servedFile.etagValue = "v1";
        servedFile.ranges = ranges;
        servedFile.ifRange = ifRange;
        s.serveFile("/files/a.bin", servedFile);

        // With this header set by the caller, Qt does not offer compression itself and does not
        // unpack the answer, so g.body holds the bytes as sent.
        Headers h{{"Accept-Encoding", "identity"}};
        if (!range.isEmpty()) h.append({"Range", range});
        // The table cannot know the file's validators, so it holds the words "strong", "weak" and
        // "lm", replaced here. Any other text, such as "\"other\"", is sent as it is.
        if (ifRangeValue == "strong") ifRangeValue = "\"v1\"";
        if (ifRangeValue == "weak") ifRangeValue = "W/\"v1\"";
        if (ifRangeValue == "lm") ifRangeValue = servedFile.lastModified;
        if (!ifRangeValue.isEmpty()) h.append({"If-Range", ifRangeValue});
        const Got g = send("GET", s.url("/files/a.bin"), h);
        QCOMPARE(g.status, status);
        QCOMPARE(g.headers.value("content-range"), contentRange);
        if (status != 416) QCOMPARE(g.body, data.mid(from, length));
        const QByteArray expectTag = etag == int(ServedFile::ETag::Strong) ? "\"v1\""
                                     : etag == int(ServedFile::ETag::Weak) ? "W/\"v1\""
                                                                           : "";
        // A missing header reads as a null QByteArray, which compares equal to the empty one
        // expected when there is no tag.
        QCOMPARE(g.headers.value("etag"), expectTag);
        QCOMPARE(g.headers.value("last-modified"), servedFile.lastModified);
        QCOMPARE(g.headers.value("accept-ranges"), ranges ? QByteArray("bytes") : QByteArray());
        QCOMPARE(s.hits("/files/a.bin"), 1);
    }

    // fixedStatus 0 means the file is served normally, so those rows expect 200. The "html page"
    // row is a success with the wrong kind of content: only its Content-Type tells it from a real
    // archive.
    void fileFaults_data() {
        QTest::addColumn<int>("fixedStatus");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("403") << 403 << false << QByteArray("text/html; charset=utf-8");
        QTest::newRow("410") << 410 << false << QByteArray("text/html; charset=utf-8");
        QTest::newRow("502") << 502 << false << QByteArray("text/html; charset=utf-8");
        QTest::newRow("chunked") << 0 << true << QByteArray("application/zip");
        QTest::newRow("html page") << 0 << false << QByteArray("text/html; charset=utf-8");
    }
    void fileFaults() {
        QFETCH(int, fixedStatus);
        QFETCH(bool, chunked);
        QFETCH(QByteArray, contentType);
        DevServer s;
        QVERIFY(s.start() > 0);
        ServedFile servedFile;
        servedFile.data = sample(300000);
        servedFile.status = fixedStatus;
        servedFile.chunked = chunked;
        servedFile.contentType = contentType;
        servedFile.withHeader("Content-Disposition", "attachment; filename=\"x.zip\"");
        s.serveFile("/f", servedFile);
        const Got g = send("GET", s.url("/f"), {{"Accept-Encoding", "identity"}});
        QCOMPARE(g.status, fixedStatus ? fixedStatus : 200);
        QCOMPARE(g.headers.value("content-type"), contentType);
        // With a fixed status the test stops at status and type; the body of such an answer is not
        // checked.
        if (fixedStatus) return;
        QCOMPARE(g.error, QNetworkReply::NoError);
        QCOMPARE(g.body, servedFile.data);
        // A chunked answer cannot announce its size, so a client has no total to show; the body
        // must still arrive whole.
        QCOMPARE(g.headers.contains("content-length"), !chunked);
        QCOMPARE(g.headers.value("content-disposition"), QByteArray("attachment; filename=\"x.zip\""));
    }

    // Plays an interrupted download and its resumption: the first request is cut after 1000 bytes,
    // and the second asks for the rest and gets the other 199000.
    void dropAfterBytesThenWhole() {
        DevServer s;
        QVERIFY(s.start() > 0);
        ServedFile servedFile;
        servedFile.data = sample(200000);
        servedFile.dropAfter = 1000;
        // Limits the fault to the first request; the ranged request after it must be served
        // undisturbed.
        servedFile.faultHits = 1;
        s.serveFile("/big.zip", servedFile);
        Got g = send("GET", s.url("/big.zip"));
        QCOMPARE(g.status, 200);
        // Under load Qt now and then finishes a cut body without an error: the bytes tell.
        QCOMPARE(g.body, servedFile.data.left(1000));
        // The cut answer still announces the full 200000 bytes, which is what lets a client notice
        // that 1000 are too few.
        QCOMPARE(g.headers.value("content-length"), QByteArray::number(servedFile.data.size()));
        g = send("GET", s.url("/big.zip"), {{"Range", "bytes=1000-"}});
        QCOMPARE(g.status, 206);
        QCOMPARE(g.error, QNetworkReply::NoError);
        QCOMPARE(g.body, servedFile.data.mid(1000));
        QVERIFY(s.hits("/big.zip") >= 2);  // Qt may resend on the dead connection
    }

    // Covers two slow servers: one that sends at a limited rate, and one that goes silent with the
    // connection open, which stop() must be able to end.
    void stallEndsOnStopAndThrottle() {
        DevServer s;
        QVERIFY(s.start() > 0);
        ServedFile stall;
        stall.data = sample(50000);
        stall.stallAfter = 100;
        s.serveFile("/stall", stall);
        ServedFile slow;
        slow.data = sample(12000);
        slow.bytesPerSecond = 40000;
        s.serveFile("/slow", slow);

        const Got throttled = send("GET", s.url("/slow"));
        QCOMPARE(throttled.body, slow.data);
        // 12000 bytes at 40000 per second take about 300 ms; the limit leaves 50 ms of slack for
        // how the server spaces its writes.
        QVERIFY2(throttled.ms >= 250, qPrintable(QString::number(throttled.ms)));

        QNetworkReply* reply = _nam().get(QNetworkRequest(QUrl(s.url("/stall"))));
        QByteArray got;
        // Draining the reply as data arrives lets the test act while the request is still open,
        // which finish() cannot do because it waits for the end.
        connect(reply, &QNetworkReply::readyRead, this, [&] { got += reply->readAll(); });
        QVERIFY(bvtest::waitFor([&] { return got.size() >= 100; }));
        // Runs the pending events once more, so bytes sent beyond the 100 would be counted before
        // the compare.
        QTest::qWait(0);
        QCOMPARE(got.size(), 100);
        QElapsedTimer t;
        t.start();
        // The reply is still waiting for 49900 bytes at this point. stop() has to break off the
        // stalled answer, and finish() then sees the reply end.
        s.stop();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        const Got g = finish(reply);
        QVERIFY(g.finished);
        QVERIFY(g.body.isEmpty());  // nothing after the stall
        QCOMPARE(g.headers.value("content-length"), QByteArray("50000"));
    }

    // Serves a file from disk through two redirects, one to a relative path and one to a full URL
    // with 301, and checks that the Range header survives both hops.
    void diskFileAndRedirects() {
        // Declared before the server, so it is destroyed after it and the file is there for as
        // long as the server may read it.
        QTemporaryFile file;
        QVERIFY(file.open());
        const QByteArray data = sample(3 * 1024 * 1024 + 17);
        file.write(data);
        // The server opens the file by name, so data still held in this object's write buffer
        // would be missing from the answer.
        file.flush();
        DevServer s;
        QVERIFY(s.start() > 0);
        ServedFile servedFile;
        servedFile.diskPath = file.fileName();
        s.serveFile("/mirror/app.exe", servedFile);
        s.redirect("/go", "/hop");
        s.redirect("/hop", s.url("/mirror/app.exe"), 301);

        const Got g = send("GET", s.url("/go"), {{"Range", "bytes=1000000-"}});
        QCOMPARE(g.status, 206);
        // The size is 3145728 + 17 = 3145745, so the header must read "bytes
        // 1000000-3145744/3145745": the end is the last offset, one less than the size.
        QCOMPARE(g.headers.value("content-range"), QByteArray("bytes 1000000-") +
                                                       QByteArray::number(data.size() - 1) + "/" +
                                                       QByteArray::number(data.size()));
        QVERIFY(g.body == data.mid(1000000));
        // Qt at times resends a hop on a fresh connection, so the hops count at least once.
        QVERIFY(s.hits("/go") >= 1);
        QVERIFY(s.hits("/hop") >= 1);
        QCOMPARE(s.hits("/mirror/app.exe"), 1);
        QCOMPARE(s.hits("/elsewhere"), 0);
        QVERIFY(g.headers.value("etag").startsWith('"'));

        // A path that does not exist on disk is accepted when the file is registered and turns
        // into a 404 only when it is requested.
        ServedFile gone;
        gone.diskPath = file.fileName() + ".gone";
        s.serveFile("/missing", gone);
        QCOMPARE(send("GET", s.url("/missing")).status, 404);
    }

    // Release files of the apps come from the server itself, so the official download
    // works offline; one app's latest release is a prerelease.
    void demoReleaseFilesAreServedHere() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        const Got app = send("GET", s.api("/apps/1144"));
        QCOMPARE(app.status, 200);
        // Stays empty if no asset has the name searched for; the URL check below then fails and
        // prints the empty string.
        QJsonObject file;
        for (const QJsonValue& a : app.json().value("github").toObject().value("assets").toArray())
            if (a.toObject().value("name").toString() == "scrcpy-server-v3.1") file = a.toObject();
        const QString url = file.value("url").toString();
        QVERIFY2(url.startsWith(s.url("/")), qPrintable(url));
        QCOMPARE(file.value("sources").toArray().first().toObject().value("url").toString(), url);
        const Got got = send("GET", url);
        QCOMPARE(got.status, 200);
        // JSON numbers are doubles, so the size is compared as one.
        QCOMPARE(double(got.body.size()), file.value("size").toDouble());
        // Compared as QJsonValue and not through toBool(), which would also give false if the
        // field were missing.
        QCOMPARE(app.json().value("github").toObject().value("prerelease"), QJsonValue(false));

        const Got pre = send("GET", s.api("/apps/9203"));
        QCOMPARE(pre.json().value("github").toObject().value("prerelease"), QJsonValue(true));
        QVERIFY(pre.json().value("github").toObject().value("latest_tag").toString().contains("-rc"));
    }

    // A catalogue asked for before its snapshot can be read is read again later, and the demo
    // account's own comments appear with it: its figure is right whenever it is asked.
    void demoCommentsOnceTheCatalogueReads() {
        QTemporaryDir assets;
        QVERIFY(QDir().mkpath(assets.filePath("snapshot")));
        QFile apps(assets.filePath("snapshot/apps.json"));
        QVERIFY(apps.open(QIODevice::WriteOnly));
        QVERIFY(apps.write("[") == 1);  // half-copied
        apps.close();
        // Must be set before the demo first looks for its catalogue, or the real snapshot would be
        // read and the first figure would not be 0.
        qputenv("BV_ASSETS_DIR", assets.path().toUtf8());
        // Clears the variable on every way out, including a failed check that returns early, so
        // later tests do not look in a deleted directory.
        const auto unset = qScopeGuard([] { qunsetenv("BV_ASSETS_DIR"); });
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        dev::DemoState* st = s.demo();
        // Asks for the record afresh on each call, so the two compares see the state before and
        // after the snapshot becomes readable.
        const auto figure = [st] {
            return st->userRecord(*st->findUser(dev::kDemoUser)).value("stats").toObject().value("comments");
        };
        QCOMPARE(figure(), QJsonValue(0));
        QCOMPARE(send("GET", s.api("/apps/1102/comments")).status, 404);

        // QFile::copy() does not overwrite, so the broken file has to go first.
        QVERIFY(apps.remove());
        // Unset for a moment so that assetsDir() gives the real directory; with the variable in
        // place the copy would have the temporary directory as its source.
        qunsetenv("BV_ASSETS_DIR");
        QVERIFY(QFile::copy(dev::Catalog::assetsDir() + "/snapshot/apps.json", apps.fileName()));
        qputenv("BV_ASSETS_DIR", assets.path().toUtf8());
        QCOMPARE(figure(), QJsonValue(4));
        QCOMPARE(send("GET", s.api("/apps/1102/comments")).status, 200);
    }

    // Follows one account through a refused sign-in, a sign-in by email, use of the token and
    // sign-out. After the sign-out the same token must get 401, so tokens are ended on the server
    // and not just forgotten by the client.
    void demoAccounts() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        QVERIFY(s.demo());

        Got g = post(s.api("/auth/login"),
                     {{"username", "demo"}, {"password", "wrong"}, {"device", "BvApp windows"}});
        QCOMPARE(g.status, 403);
        QCOMPARE(g.json().value("message").toString(), QString("用户名或密码错误"));

        g = post(s.api("/auth/login"), {{"username", "demo@example.com"}, {"password", "demo123"}});
        QCOMPARE(g.status, 200);
        const QByteArray token = g.json().value("token").toString().toUtf8();
        QVERIFY(token.size() >= 32);
        const QJsonObject user = g.json().value("user").toObject();
        QCOMPARE(user.value("username").toString(), QString("demo"));
        QCOMPARE(user.value("is_admin").toBool(), false);
        QVERIFY(user.value("stats").toObject().contains("favorites"));

        g = send("GET", s.api("/me"), {{"X-BV-Token", token}});
        QCOMPARE(g.status, 200);
        QCOMPARE(g.json().value("id").toInt(), user.value("id").toInt());

        QCOMPARE(post(s.api("/auth/logout"), {}, token).status, 200);
        g = send("GET", s.api("/me"), {{"X-BV-Token", token}});
        QCOMPARE(g.status, 401);
        QCOMPARE(g.json().value("message").toString(), QString("请先登录"));

        // The password is kept only as a salted hash.
        const auto stored = s.demo()->findUser("demo");
        QVERIFY(stored && !stored->passwordHash.contains("demo123") && !stored->salt.isEmpty());
    }

    // The personal list and the detail page's star share one state, newest first.
    void favouritesList() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        QCOMPARE(send("GET", s.api("/me/favorites")).status, 401);
        const QByteArray token = signIn(s, "demo", "demo123");
        // Fetches the list again on each call, so every compare below sees what the server holds
        // at that moment.
        const auto ids = [&] {
            QList<int> out;
            const Got g = send("GET", s.api("/me/favorites"), {{"X-BV-Token", token}});
            for (const QJsonValue& v : g.json().value("items").toArray())
                out << v.toObject().value("id").toInt();
            return out;
        };
        // The list as it was before any change. The test ends by comparing against it, which works
        // only while neither 1124 nor 1107 is among the seeded apps.
        const QList<int> seeded = ids();
        QCOMPARE(seeded.size(), 8);
        QVERIFY(!seeded.contains(1124));

        QCOMPARE(post(s.api("/apps/1124/favorite"), {}, token).status, 200);
        QCOMPARE(ids().first(), 1124);
        // The other way to add a favourite: the id goes in the body instead of the path. Both must
        // feed the same list, so 1107 now stands before 1124.
        Got g = post(s.api("/me/favorites"), {{"id", 1107}}, token);
        QCOMPARE(g.json().value("favorited").toBool(), true);
        // The parentheses keep the comma inside the braces from being taken as a separator between
        // macro arguments.
        QCOMPARE(ids().mid(0, 2), (QList<int>{1107, 1124}));
        g = send("GET", s.api("/apps/1107"), {{"X-BV-Token", token}});
        QCOMPARE(g.json().value("favorited").toBool(), true);

        g = send("DELETE", s.api("/me/favorites/1107"), {{"X-BV-Token", token}});
        QCOMPARE(g.json().value("favorited").toBool(), false);
        QCOMPARE(send("DELETE", s.api("/apps/1124/favorite"), {{"X-BV-Token", token}}).status, 200);
        QCOMPARE(ids(), seeded);
        QCOMPARE(post(s.api("/me/favorites"), {{"id", 999999}}, token).status, 404);
        // Back to 8: both additions were undone, and the refused 999999 left no trace in the
        // count.
        g = send("GET", s.api("/me"), {{"X-BV-Token", token}});
        QCOMPARE(g.json().value("stats").toObject().value("favorites").toInt(), 8);
    }

    // Rows sit just outside the limits: names of 2 and 31 characters against 3 to 30, and a
    // password of 7 against 8. Valid rows use "12345678", exactly the minimum.
    void registration_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("two letters") << "ab"
                                     << "a@b.c"
                                     << "12345678" << 400 << "用户名要 3–30 位字母、数字或下划线";
        QTest::newRow("31 letters") << QString(31, u'a') << "a@b.c"
                                    << "12345678" << 400 << "用户名要 3–30 位字母、数字或下划线";
        // The password "1" is too short as well, yet the email message is expected: the email is
        // checked before the password.
        QTest::newRow("no at sign") << "newbie"
                                    << "ab.c"
                                    << "1" << 400 << "请填写正确的邮箱";
        QTest::newRow("7 characters") << "newbie"
                                      << "a@b.c"
                                      << "1234567" << 400 << "密码至少 8 位";
        // Differs from the existing "demo" only in case, so names have to be compared without
        // regard to it.
        QTest::newRow("name taken") << "Demo"
                                    << "x@y.z"
                                    << "12345678" << 409 << "该用户名已被注册";
        QTest::newRow("dot and hyphen") << "new.bie-1"
                                        << "n@b.c"
                                        << "12345678" << 200 << "";
    }
    void registration() {
        QFETCH(QString, username);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        // The name is sent with a space on either side. The answer must carry it without them, and
        // the sign-in at the end uses the trimmed form.
        const Got g = post(s.api("/auth/register"), {{"username", " " + username + " "},
                                                     {"nickname", ""},
                                                     {"email", email},
                                                     {"password", password},
                                                     {"device", "BvApp windows"}});
        QCOMPARE(g.status, status);
        if (status != 200) {
            QCOMPARE(g.json().value("message").toString(), message);
            return;
        }
        QCOMPARE(g.json().value("user").toObject().value("name").toString(), username);  // no nickname
        QVERIFY(!signIn(s, username, password).isEmpty());
    }

    // Checks the order of the answers on admin paths: 401 without a valid token, 403 for a
    // signed-in user who is no administrator, and 404 once the check is passed and nothing
    // answers.
    void rightsOfAdminPaths() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        const QByteArray user = signIn(s, "demo", "demo123");
        const QByteArray admin = signIn(s, "admin", "admin123");
        QVERIFY(!user.isEmpty() && !admin.isEmpty());

        Got g = send("GET", s.api("/admin/orders"));
        QCOMPARE(g.status, 401);
        QCOMPARE(g.json().value("message").toString(), QString("请先登录"));
        QCOMPARE(send("GET", s.api("/admin/orders"), {{"X-BV-Token", "forged"}}).status, 401);
        QCOMPARE(send("POST", s.api("/admin/apps/1"), {{"X-BV-Token", user}}).status, 403);
        // An administrator passes the check (no area answers this path here).
        QCOMPARE(send("GET", s.api("/admin/no-such-page"), {{"X-BV-Token", admin}}).status, 404);
        // Begins with the same letters as /admin but is a different path. An ordinary user must
        // get 404; a check on the bare prefix would give 403.
        QCOMPARE(send("GET", s.api("/administrator"), {{"X-BV-Token", user}}).status, 404);
    }

    // Plays both sides of the QR sign-in: the app starts it and polls the status, while the
    // phone's part is a post to /dev/qr/confirm. The state value ties the two together.
    void wechatQrSignIn() {
        DevServer s;
        s.enableDemo();
        QVERIFY(s.start() > 0);
        Got g = post(s.api("/auth/wechat/qr/start"), {{"device", "BvApp windows"}});
        QCOMPARE(g.status, 200);
        const QString url = g.json().value("url").toString();
        const QString state = g.json().value("state").toString();
        QVERIFY(url.startsWith(s.site() + "/dev/qr"));
        QVERIFY(!state.isEmpty());

        // The state goes into a query, so it is encoded; a '+' in it would otherwise be read as a
        // space.
        const QString status = s.api("/auth/wechat/qr/status?state=" + QUrl::toPercentEncoding(state));
        QCOMPARE(send("GET", status).json().value("status").toString(), QString("pending"));
        QCOMPARE(send("GET", url).status, 200);  // the confirmation page

        g = post(s.url("/dev/qr/confirm"), {{"state", state}, {"username", "demo"}, {"password", "bad"}});
        // A wrong password refuses this attempt but does not use up the ticket: the status stays
        // pending and the next confirmation succeeds.
        QCOMPARE(g.status, 403);
        QCOMPARE(send("GET", status).json().value("status").toString(), QString("pending"));
        g = post(s.url("/dev/qr/confirm"), {{"state", state}, {"username", "demo"}, {"password", "demo123"}});
        QCOMPARE(g.status, 200);

        g = send("GET", status);
        QCOMPARE(g.json().value("status").toString(), QString("ok"));
        const QByteArray token = g.json().value("token").toString().toUtf8();
        QCOMPARE(g.json().value("user").toObject().value("username").toString(), QString("demo"));
        QCOMPARE(send("GET", s.api("/me"), {{"X-BV-Token", token}}).status, 200);
        // One sign-in per ticket.
        g = send("GET", status);
        QCOMPARE(g.status, 410);
        QVERIFY(!g.json().value("message").toString().contains("pending"));
    }

    // Checks that servers can be started and stopped in quick succession, that TestBackend sets
    // and restores the site variable, and that two servers do not share accounts.
    void startStopMany() {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 15; ++i) {
            // Odd rounds run with the demo and even ones without, so /me gives 401 or 404 in turn;
            // an answer from the previous round's server would not fit.
            bvtest::TestBackend backend(i % 2 ? bvtest::TestBackend::WithDemo : bvtest::TestBackend::NoDemo);
            QVERIFY(backend.ok());
            QCOMPARE(qEnvironmentVariable("BRIVSTORE_SITE"), backend.site());
            // A kept-alive connection must not hold stop() up.
            QCOMPARE(send("GET", backend.api("/me")).status, i % 2 ? 401 : 404);
        }
        QVERIFY(qEnvironmentVariableIsEmpty("BRIVSTORE_SITE"));
        // Fifteen rounds in 4 seconds leave about 266 ms for each, so a stop() that waited for
        // idle connections to time out would go over.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        {
            // When the inner backend ends it must put back the outer one's address, not just clear
            // the variable.
            bvtest::TestBackend outer;
            { bvtest::TestBackend inner; }
            QCOMPARE(qEnvironmentVariable("BRIVSTORE_SITE"), outer.site());
        }

        // Both run at the same time in one process, so any state kept in globals would let the
        // account added to one sign in on the other.
        DevServer a, b;
        a.enableDemo();
        b.enableDemo();
        QVERIFY(a.start() > 0 && b.start() > 0 && a.port() != b.port());
        QVERIFY(!signIn(a, "demo", "demo123").isEmpty());
        dev::User onlyA;
        onlyA.name = "only_a";
        a.demo()->addUser(onlyA, "password1");
        QVERIFY(!signIn(a, "only_a", "password1").isEmpty());
        QVERIFY(signIn(b, "only_a", "password1").isEmpty());  // each server has its own state
    }
};

// Supplies main() with an application object, which Qt's networking needs for its events. The
// class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestDevServer)
#include "test_devserver.moc"
