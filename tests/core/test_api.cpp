/*
 * Exercises the API gateway with its HTTP, cache, sign-in and upload parts, mostly against a local
 * development server, and once against a bare socket that sends a false length. Every case begins
 * with a fresh gateway that is not yet started: the case sets up its server and stored preferences
 * first and calls initApi() after that, as the gateway reads both while starting. Requests then go
 * through Api::I(), and the cases check the value or error that comes back, what the server
 * received and what was left in the cache and the preferences. Passing false to get() keeps an
 * answer out of the cache.
 */
#include "support/api_support.h"

#include "core/api_http.h"
#include "core/api_token.h"
#include "core/json.h"
#include "platform/host_context.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace apitest;

namespace {

QJsonObject authRecord(const QString& token, qint64 userId) {
    return QJsonObject{{"token", token}, {"user", QJsonObject{{"id", userId}, {"name", "小明"}}}};
}

// Looks straight into the cache without a request. The key is the path with its query, so two
// pages of one list are two rows.
std::optional<CacheRow> row(const QString& path) {
    return await(Api::I()._row(path));
}

// A credential store that can be switched off, as a locked or absent keyring is.
struct FakeKeyring {
    bool reachable = true;
    std::optional<QString> held;
};

class FakeSecretStore : public SecretStore {
public:
    // Not owned: the keyring must outlive the store. Two stores, one after the other, can point to
    // the same keyring, which is how a restart is played below.
    FakeKeyring* ring;
    explicit FakeSecretStore(FakeKeyring* r) : ring(r) {}
    QCoro::Task<std::optional<QString>> read() override {
        // An unreachable keyring and an empty one both read as nothing, so read() alone cannot
        // tell the caller which it was.
        co_return ring->reachable ? ring->held : std::nullopt;
    }
    QCoro::Task<bool> write(QString secret) override {
        // A refused write leaves the old secret in place. That is how an outdated token can turn
        // up again when the keyring comes back.
        if (!ring->reachable) co_return false;
        ring->held = secret;
        co_return true;
    }
    QCoro::Task<bool> remove() override {
        // A refused removal keeps the secret as well, so a sign-out made now must be remembered
        // somewhere else.
        if (!ring->reachable) co_return false;
        ring->held.reset();
        co_return true;
    }
};

// A JSON answer of exactly `bytes` bytes.
QByteArray jsonOfSize(qsizetype bytes) {
    // The text around the padding takes 10 bytes, 8 before and 2 after, so `bytes` must be at
    // least 10.
    return "{\"pad\":\"" + QByteArray(bytes - 10, 'x') + "\"}";
}

// A server that says what it likes: every connection gets `answer` and stays open.
class RawServer : public QTcpServer {
public:
    explicit RawServer(QByteArray answer) : _answer(std::move(answer)) {
        // No port is given, so the system picks a free one, which site() reads back afterwards.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Nothing is sent before the blank line that ends the request's head has come
                    // in. The path is not looked at, as there is just one answer to give.
                    if (!s->readAll().contains("\r\n\r\n")) return;
                    s->write(_answer);
                });
            }
        });
    }
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray _answer;
};

}  // namespace

class TestApi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Runs before each case, so neither a sign-in nor a cache row carries over to the next one.
    void init() { freshApi(); }
    void cleanupTestCase() { Api::resetForTests(); }

    void errorMapping_data() {
        // An error shows the server's own message when its JSON has one, otherwise a general text
        // with the status. A connection that breaks off has no status at all, which the last
        // column writes as -1.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expectedStatus");  // -1: none
        QTest::newRow("refusal with message") << 403 << QByteArray(R"({"message":"没有权限"})")
                                              << QByteArray("application/json") << false << "没有权限" << 403;
        QTest::newRow("sign-in refused") << 401 << QByteArray(R"({"message":"请先登录"})")
                                         << QByteArray("application/json") << false << "请先登录" << 401;
        QTest::newRow("html error page") << 500 << QByteArray("<html><body>oops</body></html>")
                                         << QByteArray("text/html") << false << "请求失败（500）" << 500;
        QTest::newRow("json without message")
            << 400 << QByteArray(R"({"code":"x"})") << QByteArray("application/json") << false
            << "请求失败（400）" << 400;
        // A null message counts as a missing one, so the user does not get to read the word null.
        QTest::newRow("null message") << 422 << QByteArray(R"({"message":null})")
                                      << QByteArray("application/json") << false << "请求失败（422）" << 422;
        // A number is accepted as a message and written without its empty fraction, 5.0 as 5.
        QTest::newRow("numeric message") << 409 << QByteArray(R"({"message":5.0})")
                                         << QByteArray("application/json") << false << "5" << 409;
        // A good status does not rescue a body that cannot be read: the request fails and reports
        // the 200 it came with.
        QTest::newRow("broken json with 200")
            << 200 << QByteArray("{\"items\": [") << QByteArray("application/json") << false
            << "请求失败（200）" << 200;
        QTest::newRow("dropped connection")
            << 200 << QByteArray() << QByteArray() << true << "网络不太好，检查一下网络再试" << -1;
        // Answers past 256 KiB are decoded on a worker; they fail the same way.
        QTest::newRow("big broken json with 200")
            << 200 << "{\"items\": [" + QByteArray("1,").repeated(200000) << QByteArray("application/json")
            << false << "请求失败（200）" << 200;
        // The padding of 300,000 bytes is past the 262,144 of 256 KiB, so this body takes the
        // worker's way, as do the 400,000 bytes of the row before.
        QTest::newRow("big refusal with message")
            << 403
            << QByteArray("{\"message\":\"没有权限\",\"pad\":\"") + QByteArray("x").repeated(300000) + "\"}"
            << QByteArray("application/json") << false << "没有权限" << 403;
    }
    void errorMapping() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        QFETCH(int, expectedStatus);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        dev::Response r = drop ? dev::Response::dropped() : dev::Response::text(body, status, contentType);
        backend->script("GET", "/probe", r, drop ? -1 : 1);  // a dropped GET is retried once
        const std::optional<ApiError> e = failureOf(Api::I().get("/probe", false));
        QVERIFY(e);
        QCOMPARE(e->message, message);
        // what() has to carry the same text, encoded as UTF-8, for code that catches the error as
        // a standard exception.
        QCOMPARE(QString::fromUtf8(e->what()), message);
        QCOMPARE(e->status.value_or(-1), expectedStatus);
    }

    void receiveTimeoutHasNoStatus() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // The answer would take 4 seconds, so the 150 ms limit strikes first and the 5 seconds of
        // the other one play no part.
        Api::I().setTimeoutsForTests(5000ms, 150ms);
        backend->script("GET", "/slow", dev::Response::json(QJsonObject{}).withDelay(4000));
        const std::optional<ApiError> e = failureOf(Api::I().get("/slow", false));
        QVERIFY(e);
        // This text is not the one for a lost connection: the server was reached but stayed
        // silent.
        QCOMPARE(e->message, QString("请求失败（网络）"));
        QVERIFY(!e->status);
    }

    // Requests still waiting when the gateway goes are ended, so their coroutines finish
    // (and free what they hold) instead of waiting for ever.
    void shutdownEndsWaitingRequests() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->script("GET", "/slow", dev::Response::json(QJsonObject{}).withDelay(30000));
        // Shared, not a plain local, because a failed check leaves this function at once while the
        // coroutine may still be waiting to write its result.
        auto outcome = std::make_shared<std::optional<QString>>();
        // The pointer is passed as a parameter because a coroutine keeps its parameters in its own
        // frame. A capture would live in the lambda object, which is gone after this statement,
        // long before the coroutine resumes.
        [](std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
            try {
                QCoro::Task<QJsonValue> slow = Api::I().get("/slow");
                co_await std::move(slow);
                *out = QStringLiteral("answered");
            } catch (const ApiError& e) {
                *out = e.message;
            }
        }(outcome);
        // The request has to be on the server before the reset, or the case would not show what
        // happens to one that is really waiting.
        QVERIFY(backend->waitForRequest("GET", "^/slow$"));
        QVERIFY(!outcome->has_value());
        Api::resetForTests();
        // Checked without an event loop in between: the reset itself must resume the coroutine and
        // let it finish. The server would have taken 30 seconds to answer.
        QVERIFY(outcome->has_value());
        QCOMPARE(**outcome, QStringLiteral("网络不太好，检查一下网络再试"));
    }

    void refusedConnection() {
        // Points the gateway at an address where nobody answers. The result is the same as for a
        // dropped connection: the network text and no status.
        qputenv("BRIVSTORE_SITE", deadSite().toUtf8());
        QVERIFY(initApi());
        const std::optional<ApiError> e = failureOf(Api::I().get("/home"));
        qunsetenv("BRIVSTORE_SITE");
        QVERIFY(e);
        QCOMPARE(e->message, QString("网络不太好，检查一下网络再试"));
        QVERIFY(!e->status);
    }

    void answersAreDecoded_data() {
        // The content type decides how a body is read: JSON gives whatever value it holds, a bare
        // true included, and plain text stays a string. An empty JSON body is null, not an error.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("map") << QByteArray(R"({"a":1})") << QByteArray("application/json; charset=utf-8")
                             << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("list") << QByteArray("[1,2]") << QByteArray("application/json")
                              << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("scalar") << QByteArray("true") << QByteArray("application/json") << QJsonValue(true);
        // What Qt reports for a repeated header, as after a followed redirect.
        QTest::newRow("repeated type")
            << QByteArray(R"({"a":1})") << QByteArray("application/json, application/json")
            << QJsonValue(QJsonObject{{"a", 1}});
        // The redirect's own type can come first; the answer's is the last.
        QTest::newRow("redirect's type first")
            << QByteArray(R"({"a":1})") << QByteArray("text/plain, application/json; charset=utf-8")
            << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("plain text") << QByteArray("hello") << QByteArray("text/plain") << QJsonValue("hello");
        QTest::newRow("empty") << QByteArray() << QByteArray("application/json") << QJsonValue();
        // 150,000 single digits with their commas and brackets make about 300,000 bytes, enough to
        // pass the 256 KiB from which decoding happens elsewhere. The result must not differ.
        QJsonArray many;
        for (int i = 0; i < 150000; ++i) many.append(i % 7);
        QTest::newRow("big list, decoded apart") << QJsonDocument(many).toJson(QJsonDocument::Compact)
                                                 << QByteArray("application/json") << QJsonValue(many);
    }
    void answersAreDecoded() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QJsonValue, expected);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->script("GET", "/x", dev::Response::text(body, 200, contentType));
        QCOMPARE(await(Api::I().get("/x", false)), expected);
    }

    void tokenHeaderOnlyWhileSignedIn() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        backend->route("*", "/echo", [](const dev::Request&) { return dev::Response::json(QJsonObject{}); });
        // Signing in makes the gateway ask for the unread comments by itself, so that request gets
        // an answer here too.
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 0}});
        });
        await(Api::I().get("/echo", false));
        auto req = backend->last("GET", "/echo");
        QVERIFY(req);
        // A guest's request has no token header at all, not an empty one.
        QVERIFY(!req->hasHeader("X-BV-Token"));
        QCOMPARE(req->header("Accept"), QString("application/json"));

        await(Api::I().setAuth(authRecord("tok-1", 7)));
        await(Api::I().post("/echo", QJsonObject{{"a", 1}}));
        req = backend->last("POST", "/echo");
        QCOMPARE(req->header("X-BV-Token"), QString("tok-1"));
        QCOMPARE(req->json(), QJsonValue(QJsonObject{{"a", 1}}));
        QVERIFY(req->header("Content-Type").startsWith("application/json"));
        // The token belongs in the header. In the address it could end up in logs and in cache
        // keys.
        QVERIFY(!req->rawQuery.contains("tok-1"));

        await(Api::I().del("/echo"));
        QCOMPARE(backend->last("DELETE", "/echo")->header("X-BV-Token"), QString("tok-1"));

        // A null record signs out, and the very next request must go without the header.
        await(Api::I().setAuth(QJsonValue()));
        await(Api::I().get("/echo", false));
        QVERIFY(!backend->last("GET", "/echo")->hasHeader("X-BV-Token"));
    }

    void tokenNeverFollowsRedirectElsewhere() {
        bvtest::TestBackend backend;
        // A second server on the same machine has another port, which is enough to make it another
        // origin.
        dev::DevServer other;
        QVERIFY(other.start() > 0);
        // It would accept whatever comes, so a request that does get through is counted instead of
        // failing unseen.
        other.routeRaw("*", ".*", [](const dev::Request&) { return dev::Response::json(QJsonObject{}); });
        QVERIFY(initApi());
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 0}});
        });
        await(Api::I().setAuth(authRecord("secret-token", 1)));

        // Same origin: followed, token kept.
        backend->redirect(QString(dev::kApiPrefix) + "/here", QString(dev::kApiPrefix) + "/there");
        backend->route("GET", "/there", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}});
        });
        QCOMPARE(await(Api::I().get("/here", false)), QJsonValue(QJsonObject{{"ok", true}}));
        QCOMPARE(backend->last("GET", "/there")->header("X-BV-Token"), QString("secret-token"));

        // Another origin: refused before anything is sent there.
        backend->redirect(QString(dev::kApiPrefix) + "/away", other.url("/steal"));
        const std::optional<ApiError> e = failureOf(Api::I().get("/away", false));
        QVERIFY(e);
        // The redirect that was not followed becomes an error with its own status, so the caller
        // does not take it for an answer.
        QCOMPARE(e->status.value_or(-1), 302);
        // Counts every request, with or without a token: the other server is not contacted at all.
        QCOMPARE(other.count("*", ".*"), 0);
        other.stop();
    }

    void saveCachesExceptSignIn() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        // Answers with the path without its query, so the cached row for page 1 holds "/apps"
        // although its key has the query.
        backend->route("*", "/.*", [](const dev::Request& r) {
            return dev::Response::json(QJsonObject{{"path", r.apiPath()}});
        });
        await(Api::I().get("/apps?page=1"));
        await(Api::I().get("/apps?page=2", false));
        await(Api::I().get("/auth/wechat/qr/status?id=1"));
        await(Api::I().post("/topics"));
        QVERIFY(row("/apps?page=1"));
        QCOMPARE(row("/apps?page=1")->value.toObject().value("path").toString(), QString("/apps"));
        QVERIFY(!row("/apps?page=2"));
        // Saving was not switched off for this path: sign-in answers are left out by the gateway
        // itself. The post shows the same for requests that change something.
        QVERIFY(!row("/auth/wechat/qr/status?id=1"));
        QVERIFY(!row("/topics"));
    }

    // What is read of an answer is capped: up to the cap it arrives and is cached; past it,
    // announced or not, the request fails at once and nothing is kept.
    void answersPastTheCapFail_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("fits");
        // The cap is inclusive: 65,536 bytes pass and 65,537 do not. In the chunked rows no length
        // is announced, so the limit has to come from counting what has been read.
        constexpr int cap = 64 * 1024;
        QTest::newRow("just under") << cap - 1 << false << true;
        QTest::newRow("at the cap") << cap << false << true;
        QTest::newRow("just over") << cap + 1 << false << false;
        QTest::newRow("just under, no length") << cap - 1 << true << true;
        QTest::newRow("just over, no length") << cap + 1 << true << false;
    }
    void answersPastTheCapFail() {
        QFETCH(int, bytes);
        QFETCH(bool, chunked);
        QFETCH(bool, fits);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().setAnswerCapForTests(64 * 1024);
        dev::ServedFile file;
        file.data = jsonOfSize(bytes);
        file.contentType = "application/json";
        file.chunked = chunked;
        backend->serveFile(QString::fromLatin1(dev::kApiPrefix) + "/page", file);
        const std::optional<ApiError> e = failureOf(Api::I().get("/page"));
        if (fits) {
            QVERIFY(!e);
            // The padding is the whole body less its 10 bytes of framing. Comparing its length
            // shows that the row was not stored cut short.
            QCOMPARE(row("/page")->value.toObject().value("pad").toString().size(), bytes - 10);
        } else {
            QVERIFY(e);
            QCOMPARE(e->message, QStringLiteral("内容太大，无法显示"));
            // The server answered 200, but the error carries no status, as the limit is the
            // gateway's own.
            QVERIFY(!e->status);
            QVERIFY(!row("/page"));
        }
    }

    // A big answer that arrives at once is read a piece per turn: it comes out whole and in
    // order whatever its size against a piece, and past a cap of several pieces it still fails.
    void bigAnswersArriveWholeInPieces_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("fits");
        // The sizes lie around the edges where reading in pieces goes wrong first: a byte below,
        // at and above one piece, a size that is no multiple, and a byte either side of what the
        // cap allows.
        constexpr qint64 piece = ApiHttp::kReadPiece;
        QTest::newRow("a piece less a byte") << piece - 1 << false << true;
        QTest::newRow("a piece") << piece << false << true;
        QTest::newRow("a piece and a byte") << piece + 1 << false << true;
        QTest::newRow("two and a half pieces, no length") << piece * 5 / 2 << true << true;
        QTest::newRow("at a cap of three pieces") << 3 * piece << false << true;
        QTest::newRow("a byte past it") << 3 * piece + 1 << false << false;
        QTest::newRow("a byte past it, no length") << 3 * piece + 1 << true << false;
    }
    void bigAnswersArriveWholeInPieces() {
        QFETCH(qint64, bytes);
        QFETCH(bool, chunked);
        QFETCH(bool, fits);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().setAnswerCapForTests(3 * ApiHttp::kReadPiece);
        // Every position differs from its neighbours', so a piece lost, doubled or out of
        // order shows.
        QByteArray pad;
        pad.reserve(bytes);
        // Writes 0,1,2 and so on in base 36, going from 9 to a and from z to 10. The last number
        // may overshoot, and the cut after it brings the text to the exact length.
        for (qint64 i = 0; pad.size() < bytes - 10; ++i) pad += QByteArray::number(i % 1000003, 36) + ',';
        pad.truncate(bytes - 10);
        dev::ServedFile file;
        file.data = "{\"pad\":\"" + pad + "\"}";
        // Checks the test's own arithmetic. If the body were a byte off, the rows at the cap would
        // test the wrong side of it.
        QCOMPARE(file.data.size(), bytes);
        file.contentType = "application/json";
        file.chunked = chunked;
        backend->serveFile(QString::fromLatin1(dev::kApiPrefix) + "/big", file);
        QJsonValue answer;
        std::optional<ApiError> failure;
        // Written out because both outcomes are needed here: the answer to compare with the
        // padding, or the error.
        try {
            answer = await(Api::I().get("/big", false));
        } catch (const ApiError& e) {
            failure = e;
        }
        if (fits) {
            QVERIFY(!failure);
            QVERIFY(answer.toObject().value("pad").toString().toLatin1() == pad);
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->message, ApiHttp::tooBigText());
        }
    }

    // Reading stops at once: a body that never ends, or a length far past the cap that the
    // server never sends, fail with the same text instead of running on or timing out.
    void unendingAnswersFailAtOnce_data() {
        // The first row can be stopped by nothing but the count of bytes read. In the second just
        // 100 bytes ever come, far below the cap, so the announced length alone must be enough to
        // fail.
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("sentBeforeStalling");  // -1: never stalls
        QTest::newRow("endless body") << true << qint64(-1);
        QTest::newRow("length past the cap, then silence") << false << qint64(100);
    }
    void unendingAnswersFailAtOnce() {
        QFETCH(bool, chunked);
        QFETCH(qint64, sentBeforeStalling);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        Api::I().setAnswerCapForTests(64 * 1024);
        dev::ServedFile file;
        // The cast comes before the shift, since a plain int has no 40th bit. The result is a
        // tebibyte, far more than could be read before the case times out.
        file.generated = qint64(1) << 40;
        file.contentType = "application/json";
        file.chunked = chunked;
        file.stallAfter = sentBeforeStalling;
        backend->serveFile(QString::fromLatin1(dev::kApiPrefix) + "/endless", file);
        const std::optional<ApiError> e = failureOf(Api::I().get("/endless"));
        QVERIFY(e);
        QCOMPARE(e->message, QStringLiteral("内容太大，无法显示"));
        QVERIFY(!row("/endless"));
    }

    // A length that claims less than is sent: what was announced is the answer, and what
    // follows it (well past the cap) is never read.
    void aShortLengthIsTheAnswer() {
        // The announced 7 bytes are exactly the small object. The 256 KiB after it are four times
        // the cap set below, so reading on would end in the error for answers that are too big.
        RawServer liar(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n"
            "{\"a\":1}" +
            QByteArray(256 * 1024, 'x'));
        qputenv("BRIVSTORE_SITE", liar.site().toUtf8());
        // Kept in a variable so that the environment is put back before the check. A failing
        // QVERIFY returns at once and would leave later cases pointed at this server.
        const bool started = initApi();
        qunsetenv("BRIVSTORE_SITE");
        QVERIFY(started);
        Api::I().setAnswerCapForTests(64 * 1024);
        QCOMPARE(await(Api::I().get("/short", false)), QJsonValue(QJsonObject{{"a", 1}}));
    }

    void capsFollowThePathsKind_data() {
        // The query does not count, so the sync path keeps the larger cap with its parameters. The
        // match is on the whole path: "/apps/index2" merely begins like the index and gets the
        // ordinary cap.
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("catalogue index") << "/apps/index" << ApiHttp::kCatalogueCap;
        QTest::newRow("sync") << "/sync?since=0&did=abc" << ApiHttp::kCatalogueCap;
        QTest::newRow("one app") << "/apps/12" << ApiHttp::kAnswerCap;
        QTest::newRow("an article") << "/articles/7" << ApiHttp::kAnswerCap;
        QTest::newRow("a page of comments") << "/apps/12/comments?page=1" << ApiHttp::kAnswerCap;
        QTest::newRow("index lookalike") << "/apps/index2" << ApiHttp::kAnswerCap;
    }
    void capsFollowThePathsKind() {
        QFETCH(QString, path);
        QFETCH(qint64, cap);
        QCOMPARE(ApiHttp::answerCap(path), cap);
    }

    // The largest real answer, the index of a catalogue of 50,000 apps, arrives whole under
    // the gateway's own cap, with room to spare.
    void aFullCatalogueFitsItsCap() {
        // No test cap is set here, so the limit that applies is the one the gateway works with.
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        QFile f(HostContext::assetPath("snapshot/apps.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray cards = QJsonDocument::fromJson(f.readAll()).array();
        // Also guards the loop below, which takes a remainder by the number of cards.
        QVERIFY(!cards.isEmpty());
        constexpr int kApps = 50000;
        QJsonArray items;
        for (int i = 0; i < kApps; ++i) {
            // Starts over at the first card when the snapshot has been used up. Each copy then
            // gets its own id, from 100000 to 149999.
            QJsonObject card = cards.at(i % cards.size()).toObject();
            card["id"] = 100000 + i;
            // Real cards differ from each other, so the answer compresses as a real one does.
            const QString salt = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toBase64());
            // The title grows by 6 characters and the summary by the full 44 of an encoded SHA-256
            // value, which also makes the body a little larger than the plain cards would.
            card["title"] = card.value("title").toString() + salt.left(6);
            card["summary"] = card.value("summary").toString() + salt;
            items.append(card);
        }
        const QByteArray body = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
        // Room to spare means that the body is less than a quarter of the cap. Larger cards in the
        // snapshot would make this check fail before the request does.
        QVERIFY(body.size() * 4 < ApiHttp::answerCap("/apps/index"));
        dev::ServedFile index;
        index.data = body;
        index.contentType = "application/json";
        backend->serveFile(QString::fromLatin1(dev::kApiPrefix) + "/apps/index", index);
        const QJsonValue answer = await(Api::I().get("/apps/index", false));
        QCOMPARE(answer.toObject().value("items").toArray().size(), kApps);
    }

    void setAuthStoresAndClears_data() {
        // Three ways of saying signed out: no record, a record without a token and a token of
        // null. A user in the record does not change that.
        QTest::addColumn<QJsonValue>("signOut");
        QTest::newRow("none") << QJsonValue();
        QTest::newRow("no token key") << QJsonValue(QJsonObject{{"user", QJsonObject{{"id", 1}}}});
        QTest::newRow("null token") << QJsonValue(QJsonObject{{"token", QJsonValue::Null}});
    }
    void setAuthStoresAndClears() {
        QFETCH(QJsonValue, signOut);
        bvtest::TestBackend backend;
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 4}});
        });
        QVERIFY(initApi());
        QSignalSpy meSpy(&Api::I().me, &ObservableBase::changed);

        // A token with no profile is a valid sign-in. The user becomes an empty object, not an
        // absent one, so me still tells a signed-in user from a guest.
        await(Api::I().setAuth(QJsonObject{{"token", "abc"}, {"user", QJsonValue::Null}}));
        QVERIFY(Api::I().loggedIn());
        QCOMPARE(Api::I().me.value(), std::optional<QJsonObject>(QJsonObject()));
        QCOMPARE(Api::I().prefs().getString("bv_token"), QString("abc"));
        QCOMPARE(Api::I().prefs().getString("bv_user"), QString("{}"));
        // setAuth() does not wait for the unread count, which arrives by a request of its own.
        // That is why this check retries while the ones before it do not.
        QTRY_COMPARE(Api::I().commentUnread.value(), 4);

        await(Api::I().setAuth(authRecord("abc", 3)));
        // The same token with another profile is announced again. The sign-out below makes the
        // third signal.
        QCOMPARE(meSpy.count(), 2);
        QCOMPARE(json::integer(*Api::I().me.value(), "id"), 3);

        await(Api::I().setAuth(signOut));
        QVERIFY(!Api::I().loggedIn());
        QVERIFY(!Api::I().user());
        QVERIFY(!Api::I().me.value());
        QVERIFY(!Api::I().prefs().contains("bv_token"));
        QVERIFY(!Api::I().prefs().contains("bv_user"));
        // Back to 0 at once and without a request, so the last user's number does not linger for
        // the guest.
        QCOMPARE(Api::I().commentUnread.value(), 0);
        QCOMPARE(meSpy.count(), 3);
    }

    void setAuthRejectsWrongShapes_data() {
        // Unlike a missing or null token, which signs out, a token of the wrong type or an empty
        // one is refused. So is a profile or a whole record that is a list.
        QTest::addColumn<QJsonValue>("auth");
        QTest::newRow("numeric token") << QJsonValue(QJsonObject{{"token", 12}});
        QTest::newRow("empty token") << QJsonValue(QJsonObject{{"token", ""}});
        QTest::newRow("user is a list") << QJsonValue(QJsonObject{{"token", "t"}, {"user", QJsonArray{1}}});
        QTest::newRow("record is a list") << QJsonValue(QJsonArray{});
    }
    void setAuthRejectsWrongShapes() {
        QFETCH(QJsonValue, auth);
        bvtest::TestBackend backend;
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 0}});
        });
        QVERIFY(initApi());
        await(Api::I().setAuth(authRecord("good", 1)));
        bool threw = false;
        try {
            await(Api::I().setAuth(auth));
        } catch (const ApiError& e) {
            // The error has to come with a text, since it may be shown to the user.
            threw = !e.message.isEmpty();
        }
        QVERIFY(threw);
        // A refused record must not be half applied: the token in memory, the stored one and the
        // profile all stay those of the sign-in before.
        QCOMPARE(Api::I().token(), QString("good"));
        QCOMPARE(Api::I().prefs().getString("bv_token"), QString("good"));
        QCOMPARE(json::integer(*Api::I().me.value(), "id"), 1);
    }

    void setAuthMarksUserRowsAndDropsOtherAccountsLists() {
        bvtest::TestBackend backend;
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 0}});
        });
        QVERIFY(initApi());
        await(Api::I().setAuth(authRecord("a", 1)));
        // Saved directly, which gives the rows a current time. Without that, a time of 0 found
        // later would prove nothing.
        for (const char* k : {"/apps/5", "/topics?page=1", "/me/favorites", "/members/active", "/home"})
            await(Api::I()._save(k, QJsonObject{{"k", k}}));

        // The same account again: rows kept, user-dependent ones stale.
        await(Api::I().setAuth(authRecord("a2", 1)));
        // A time of 0 marks the row as stale while its content stays, so there is still something
        // to show until a new answer arrives. "/home" does not depend on the user and keeps its
        // time.
        QCOMPARE(row("/apps/5")->t, 0);
        QCOMPARE(row("/topics?page=1")->t, 0);
        QCOMPARE(row("/me/favorites")->t, 0);
        QVERIFY(row("/home")->t > 0);

        // Another account: the personal rows go.
        await(Api::I().setAuth(authRecord("b", 2)));
        QVERIFY(!row("/me/favorites"));
        // This path also begins with "/me", yet it is a public list. Dropping rows by those three
        // characters alone would take it along with the personal ones.
        QVERIFY(row("/members/active"));
        QVERIFY(row("/apps/5"));
    }

    void setUserReplacesProfile() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        QSignalSpy spy(&Api::I().me, &ObservableBase::changed);
        const QJsonObject u{{"id", 9}, {"name", "新名字"}};
        await(Api::I().setUser(u));
        QCOMPARE(Api::I().user(), std::optional<QJsonObject>(u));
        QCOMPARE(Api::I().me.value(), std::optional<QJsonObject>(u));
        QCOMPARE(QJsonDocument::fromJson(Api::I().prefs().getString("bv_user").toUtf8()).object(), u);
        // The profile is set, stored and announced in one go: a single signal, not one for each
        // place it is written to.
        QCOMPARE(spy.count(), 1);
    }

    void deviceIdIsMadeOnceAndRepaired_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        // The two wrong ids consist of valid hex digits and differ from a good one in length
        // alone. They are thrown away, not padded or cut.
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("31 characters") << QString(31, 'a') << false;
        QTest::newRow("33 characters") << QString(33, 'b') << false;
        QTest::newRow("valid") << QString("0123456789abcdef0123456789abcdef") << true;
    }
    void deviceIdIsMadeOnceAndRepaired() {
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        // Written before the gateway starts, so the start finds it as if from an earlier run. An
        // empty value in the row means that nothing is stored.
        if (!stored.isEmpty()) Prefs().setString("bv_did", stored);
        QVERIFY(initApi());
        const QString id = Api::I().deviceId();
        QCOMPARE(id.size(), 32);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());
        // For the rejected rows this says that a new id was made, for the last one that the stored
        // id was not touched.
        QCOMPARE(id == stored, kept);
        QCOMPARE(Api::I().deviceId(), id);
        // Read through a separate Prefs, so the id must have been written out. Otherwise each
        // start would make this a new device.
        QCOMPARE(Prefs().getString("bv_did"), id);
    }

    void startRestoresSignIn_data() {
        QTest::addColumn<QString>("storedUser");
        // A damaged profile costs the profile but not the sign-in: the token alone decides whether
        // the user is signed in.
        QTest::addColumn<bool>("hasMe");
        QTest::newRow("good user") << R"({"id":4,"name":"x"})" << true;
        QTest::newRow("broken user") << "{not json" << false;
        QTest::newRow("user not a map") << "[1,2]" << false;
    }
    void startRestoresSignIn() {
        QFETCH(QString, storedUser);
        QFETCH(bool, hasMe);
        bvtest::TestBackend backend;
        backend->route("GET", "/me/comments/unread", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"unread", 2}});
        });
        backend->route("GET", "/echo",
                       [](const dev::Request&) { return dev::Response::json(QJsonObject{}); });
        {
            // The inner block ends this Prefs before the gateway opens its own, so two writers do
            // not hold the same preferences at once.
            Prefs p;
            p.setString("bv_token", "stored-token");
            p.setString("bv_user", storedUser);
        }
        QVERIFY(initApi());
        QVERIFY(Api::I().loggedIn());
        QCOMPARE(Api::I().me.value().has_value(), hasMe);
        // Signing in is not the only cause for this request: a start with a stored token fetches
        // the unread count as well.
        QTRY_COMPARE(Api::I().commentUnread.value(), 2);
        await(Api::I().get("/echo", false));
        QCOMPARE(backend->last("GET", "/echo")->header("X-BV-Token"), QString("stored-token"));
    }

    void initTwiceAtOnceSharesOneRun() {
        bvtest::TestBackend backend;
        // Both calls are made before either is awaited, so the second finds the first under way
        // and has to join it instead of starting over. The third call, after the end, returns to a
        // gateway that is ready.
        auto first = Api::I().init();
        auto second = Api::I().init();
        await(std::move(first));
        await(std::move(second));
        QVERIFY(Api::I().initialised());
        await(Api::I().init());
        QVERIFY(Api::I().iconIds().size() > 0);
    }

    void initFailsWithoutPrefsOrCache_data() {
        // An enum value kept as an int, so that the column needs no type registered with Qt's
        // meta-object system.
        QTest::addColumn<int>("folder");
        QTest::newRow("preferences") << int(QStandardPaths::AppConfigLocation);
        QTest::newRow("cache") << int(QStandardPaths::AppDataLocation);
    }
    void initFailsWithoutPrefsOrCache() {
        QFETCH(int, folder);
        bool started = false;
        {
            // The folder stays blocked for as long as this object lives, so the start has to
            // happen inside the block, and its result is carried out in a variable.
            const auto blocked = blockFolder(QStandardPaths::StandardLocation(folder));
            started = initApi();
        }
        QVERIFY(!started);
        QVERIFY(!Api::I().initialised());
        // Run again once the folder can be made, as the start's retry does.
        QVERIFY(initApi());
        QVERIFY(Api::I().initialised());
        await(Api::I()._save("/home", QJsonObject{}));
        // Being initialised is not proof enough: a row written and read back shows that the cache
        // opened on the second try.
        QVERIFY(row("/home"));
    }

    // Steps: "+" the keyring is reachable, "-" it is not, "w:X" signs in with X, "c" signs
    // out. Then the program restarts with the keyring reachable and reads the token.
    void tokenSurvivesAnAbsentKeyring_data() {
        // The token goes to the preferences file just when the keyring refuses it. In the fourth
        // row the keyring still holds a and the file holds b, and the newer b must win. In the
        // fifth the keyring still holds a although the user signed out, so the restart must not
        // bring it back. In the last one a keyring that works again takes the new token, and the
        // copy in the file goes.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("restored");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("kept in the keyring") << QStringList{"+", "w:a"} << "a" << false;
        QTest::newRow("no keyring") << QStringList{"-", "w:a"} << "a" << true;
        QTest::newRow("signed out") << QStringList{"+", "w:a", "c"} << "" << false;
        QTest::newRow("newer token while away") << QStringList{"+", "w:a", "-", "w:b"} << "b" << true;
        QTest::newRow("signed out while away") << QStringList{"+", "w:a", "-", "c"} << "" << false;
        QTest::newRow("back in the keyring") << QStringList{"-", "w:a", "+", "w:b"} << "b" << false;
    }
    void tokenSurvivesAnAbsentKeyring() {
        QFETCH(QStringList, steps);
        QFETCH(QString, restored);
        QFETCH(bool, inFile);
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.json");
        // Declared outside the block below, as a real keyring outlives the program that uses it.
        FakeKeyring ring;
        {
            // The end of this block is the end of the first run: what survives is the file and the
            // keyring, not the objects.
            Prefs prefs(file);
            TokenStore tokens(prefs, std::make_unique<FakeSecretStore>(&ring));
            for (const QString& step : steps) {
                if (step == "+" || step == "-")
                    ring.reachable = step == "+";
                else if (step == "c")
                    await(tokens.clear());
                else
                    await(tokens.write(step.mid(2)));
            }
        }
        ring.reachable = true;
        Prefs prefs(file);
        TokenStore tokens(prefs, std::make_unique<FakeSecretStore>(&ring));
        QCOMPARE(await(tokens.read()), restored);
        // Looked at after read(), so the second row also shows that reading does not move the
        // token from the file to the keyring, although that is reachable again.
        QCOMPARE(prefs.contains("bv_token"), inFile);
    }

    void prefsBeforeInitFails() {
        bool threw = false;
        try {
            // The gateway is fresh and initApi() was not called, so there are no preferences to
            // return. A logic_error marks this as a mistake in the calling code, not as a failed
            // request.
            Api::I().prefs();
        } catch (const std::logic_error&) {
            threw = true;
        }
        QVERIFY(threw);
    }

    void uploadSendsSafeFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain") << "shot.png"
                               << "shot.png";
        QTest::newRow("chinese") << "截图 1.png"
                                 << "截图 1.png";
        // The quote, the backslash and the tab each become an underscore. A quote would end the
        // file name early in the part's header. Spaces and Chinese characters stay as they are.
        QTest::newRow("quotes and controls") << "a\"b\\c\td.png"
                                             << "a_b_c_d.png";
    }
    void uploadSendsSafeFileName() {
        QFETCH(QString, name);
        QFETCH(QString, sent);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        QTemporaryDir dir;
        // The file really has the name of the row, so the name sent is derived from a path on
        // disk, as with a picked file.
        const QString path = dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG-bytes");
        f.close();
        backend->route("POST", "/upload", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"url", "https://img.example/1.png"}});
        });
        QCOMPARE(await(Api::I().uploadImage(path)), QString("https://img.example/1.png"));
        const auto req = backend->last("POST", "/upload");
        QVERIFY(req);
        const dev::Part* part = req->part("file");
        QVERIFY(part);
        QCOMPARE(part->filename, sent);
        QCOMPARE(part->data, QByteArray("\x89PNG-bytes"));
    }

    // The part's type follows the file's first bytes; its name claims nothing.
    void uploadTypeFromContent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        // The length is given because the bytes contain zeros. Without it the array would end at
        // the first one and the sample would be cut short.
        QTest::newRow("png named jpg")
            << "a.jpg" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "image/png";
        QTest::newRow("jpeg without extension")
            << "photo" << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) << "image/jpeg";
        // The opposite case: a name that promises a picture over bytes that are words. The type
        // follows the words.
        QTest::newRow("text named png") << "fake.png" << QByteArray("just some words") << "text/plain";
    }
    void uploadTypeFromContent() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        QTemporaryDir dir;
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        backend->route("POST", "/upload", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"url", "https://img.example/1.png"}});
        });
        await(Api::I().uploadImage(f.fileName()));
        const dev::Part* part = backend->last("POST", "/upload")->part("file");
        QVERIFY(part);
        QCOMPARE(part->contentType, type);
        QCOMPARE(part->data, bytes);
    }

    void uploadOfMissingFileFails() {
        bvtest::TestBackend backend;
        QVERIFY(initApi());
        bool threw = false;
        try {
            await(Api::I().uploadImage("/nonexistent/file.png"));
        } catch (const ApiError& e) {
            // No status, because the upload fails before there is an answer to take one from.
            threw = !e.status && !e.message.isEmpty();
        }
        QVERIFY(threw);
        // A folder behind the picked name is not read either.
        QTemporaryDir dir;
        threw = false;
        try {
            await(Api::I().uploadImage(dir.path()));
        } catch (const ApiError&) {
            threw = true;
        }
        QVERIFY(threw);
        // Covers both attempts: the file is checked before anything is sent.
        QCOMPARE(backend->count("POST", "/upload"), 0);
    }

    void segmentsAreEncoded_data() {
        // The text becomes one segment of a path, so a slash or question mark in it must not split
        // the path or start a query. A space is %20 here, not the plus sign used in the feed's
        // search.
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << "abc-1_2.~"
                               << "abc-1_2.~";
        QTest::newRow("separators") << "a b/c?d#e&f=g"
                                    << "a%20b%2Fc%3Fd%23e%26f%3Dg";
        // A segment of two dots would be taken as a step to the parent folder when the address is
        // resolved, so both are encoded. Dots inside a name, as in the next row, have no such
        // meaning and stay.
        QTest::newRow("dots") << ".."
                              << "%2E%2E";
        QTest::newRow("dotted name") << "v1.2"
                                     << "v1.2";
        QTest::newRow("chinese") << "中文"
                                 << "%E4%B8%AD%E6%96%87";
    }
    void segmentsAreEncoded() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Api::seg(in), out);
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
