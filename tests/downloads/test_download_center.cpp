/*
 * Runs DownloadCenter against loopback servers and checks what ends up on disk, in the task
 * objects, in the stored records and in the requests the server saw. A test serves content, starts
 * or restores a task, then waits on the event loop until its status settles. Interrupted transfers
 * come either from a server that stalls after a known byte count or from a record and partial file
 * planted before the center exists. The center is built on first use, so settings, timing and
 * stored records have to be in place before a test first touches it.
 */
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/safe_file_name.h"
#include "downloads/download_center.h"
#include "downloads/download_dir.h"
#include "lib/dev_server.h"
#include "support/fake_platform.h"
#include "support/support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Content that no validation rule mistakes for a web page.
QByteArray blob(int size, quint32 seed) {
    // The bytes start uninitialized because the loop overwrites every one. Only the letters a to z
    // are produced, so no markup can appear, and a fixed seed makes the same size and seed give
    // identical content on every run.
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : out) c = char('a' + gen.bounded(26));
    return out;
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty expected
// data also fails when the file is missing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces existing content but does not create folders, so the parent must exist. The file is
// closed on return, which puts the data on disk before the code under test looks at it. Failure
// aborts the whole run, since a test without its fixture would mean nothing.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(data);
}

// A loopback server that answers every GET with its headers at once and the body only
// `pauseMs` later: over HTTP/1.1, or over TLS as HTTP/2 (one stream per request, just
// enough framing for Qt's client).
class HeadersThenPause : public QTcpServer {
public:
    // Listening without a port lets the system pick a free one, so parallel runs do not collide.
    // url() reads that port back and is meaningful only while the server listens.
    HeadersThenPause(QByteArray body, int pauseMs, bool http2)
        : _body(std::move(body)), _pause(pauseMs), _h2(http2) {
        listen(QHostAddress::LocalHost);
    }
    // The scheme decides the protocol: https leads the client into the TLS branch, where h2 is the
    // one protocol on offer, and http into the plain HTTP/1.1 branch.
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2/f.bin").arg(_h2 ? "https" : "http").arg(serverPort());
    }
    // The protocol the client agreed to, for a TLS connection.
    QByteArray negotiated;

protected:
    // Takes over the raw descriptor itself instead of queueing a pending connection, so
    // nextPendingConnection() has nothing to return here. Sockets are children of the server and
    // go away with it at the latest.
    void incomingConnection(qintptr fd) override {
        QTcpSocket* s = nullptr;
        if (_h2) {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(fd);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(QSslCertificate(fileText(":/loopback_tls/cert.pem")));
            // The key algorithm is stated outright because QSslKey does not detect it; a key of
            // another kind would load as null and the handshake would fail.
            conf.setPrivateKey(QSslKey(fileText(":/loopback_tls/key.pem"), QSsl::Ec));
            // Offering only h2 during the TLS handshake leaves no HTTP/1.1 to settle on. The
            // agreed name is kept in `negotiated` so the test can prove which protocol was really
            // used.
            conf.setAllowedNextProtocols({"h2"});
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            tls->setSslConfiguration(conf);
            // HTTP/2 wants a SETTINGS frame as the first thing a server sends, so it is written as
            // soon as encryption stands, before any request is answered. An empty payload changes
            // no setting.
            connect(tls, &QSslSocket::encrypted, tls, [this, tls] {
                negotiated = tls->sslConfiguration().nextNegotiatedProtocol();
                tls->write(frame(4, 0, 0, {}));  // our settings: the defaults
            });
            tls->startServerEncryption();
            s = tls;
        } else {
            s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
        }
        // One buffer per connection, owned by the lambda, because a request or frame may arrive
        // split over several readyRead signals. Both readers take it by reference and remove what
        // they have consumed.
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            _h2 ? readFrames(s, *buffer) : readRequest(s, *buffer);
        });
    }

private:
    static QByteArray fileText(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Builds the nine-byte HTTP/2 frame header, big-endian, followed by the payload: three length
    // bytes, type, flags, four stream bytes. A body of 4000 bytes gives the length bytes 00 0f a0.
    static QByteArray frame(quint8 type, quint8 flags, quint32 stream, const QByteArray& payload) {
        QByteArray f;
        const auto n = quint32(payload.size());
        for (int shift : {16, 8, 0}) f.append(char((n >> shift) & 0xff));
        f.append(char(type));
        f.append(char(flags));
        for (int shift : {24, 16, 8, 0}) f.append(char((stream >> shift) & 0xff));
        return f + payload;
    }

    // A literal header without indexing whose name is static-table entry `index` (>= 15).
    static QByteArray literal(int index, const QByteArray& value) {
        // The four low bits of 0x0f are all set, meaning the index continues in the next byte as
        // index minus 15: 31 becomes 0f 10 and 28 becomes 0f 0d. The value length is a single byte
        // with no Huffman coding, so values must stay under 127 bytes.
        return QByteArray(1, char(0x0f)) + char(index - 15) + char(value.size()) + value;
    }

    // Waits for the blank line that ends the request headers, however many reads that takes. A GET
    // carries no body, so the whole buffer can be dropped once the line is there and the
    // connection is ready for another request.
    void readRequest(QTcpSocket* s, QByteArray& in) {
        if (!in.contains("\r\n\r\n")) return;
        in.clear();
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 QByteArray::number(_body.size()) + "\r\n\r\n");
        // The socket may be deleted during the pause, and the guarded pointer then turns null so
        // the body is not written. The server is the timer's context, so destroying it cancels the
        // pending write.
        QPointer<QTcpSocket> alive(s);
        QTimer::singleShot(_pause, this, [this, alive] {
            if (alive) alive->write(_body);
        });
    }

    // Handles each complete frame in the buffer and leaves an incomplete tail for the next read. A
    // preface that arrives in pieces also waits: its first three bytes, PRI, read as a length of
    // 5263945, so the loop returns until the rest is in and startsWith() can strip it.
    void readFrames(QTcpSocket* s, QByteArray& in) {
        static const QByteArray preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
        if (in.startsWith(preface)) in.remove(0, preface.size());
        while (in.size() >= 9) {
            const int length = (quint8(in[0]) << 16) | (quint8(in[1]) << 8) | quint8(in[2]);
            if (in.size() < 9 + length) return;
            const quint8 type = quint8(in[3]);
            const quint8 flags = quint8(in[4]);
            // The top bit of the stream number is reserved in HTTP/2 and masked away, so a set bit
            // cannot change which stream is answered.
            const quint32 stream =
                ((quint8(in[5]) & 0x7f) << 24) | (quint8(in[6]) << 16) | (quint8(in[7]) << 8) | quint8(in[8]);
            // Type, flags and stream are copied out first, because this removal shifts the buffer
            // to the next frame. It also skips the payload, which none of the branches below need.
            in.remove(0, 9 + length);
            // Flag 1 marks the client's acknowledgement of our own settings. Answering that as
            // well would break the protocol, so only a real settings frame gets a reply.
            if (type == 4 && !(flags & 1)) s->write(frame(4, 1, 0, {}));  // settings: acknowledged
            if (type != 1) continue;                                      // only HEADERS start an answer
            // :status 200 is static entry 8; content-type 31, content-length 28.
            const QByteArray headers = QByteArray(1, char(0x88)) + literal(31, "application/octet-stream") +
                                       literal(28, QByteArray::number(_body.size()));
            // Flag 4 says the header block is complete in this frame. The end-of-stream flag is
            // left out, so the client knows a body follows and keeps waiting through the pause.
            s->write(frame(1, 4, stream, headers));
            QPointer<QTcpSocket> alive(s);
            QTimer::singleShot(_pause, this, [this, alive, stream] {
                // Flag 1 ends the stream with this frame. The whole body goes out as one frame,
                // which holds only up to the default frame limit of 16384 bytes; the test sends
                // 4000.
                if (alive) alive->write(frame(0, 1, stream, _body));
            });
        }
    }

    QByteArray _body;
    int _pause;
    bool _h2;
};

}  // namespace

// Qt Test calls init() and cleanup() around each slot, and around each row of a slot that has a
// _data companion. Rows therefore never share a server, a folder or a center.
class TestDownloadCenter : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _root;
    // The center is built with a reference to this object, so it has to be gone before this one
    // is.
    std::unique_ptr<Prefs> _prefs;
    std::unique_ptr<dev::DevServer> _server;
    // Null until center() is called, and again after restart().
    std::unique_ptr<DownloadCenter> _center;
    // Handed over when the center is built, so a test that needs other limits changes it before
    // the first call to center().
    DownloadCenter::Timing _timing;
    // Records the calls made to the host. Tests read it to see that a finished download is
    // announced and that a failed or cancelled one is not.
    std::unique_ptr<bvtest::FakeHostChannel> _channel;
    std::unique_ptr<bvtest::FakeUrlLauncher> _launcher;
    QString _folder;

    // Builds the center on first use, so a test can first store records or change the timing.
    // After restart() the next call builds a new one that loads whatever the preferences hold by
    // then, as a fresh run of the program would.
    DownloadCenter& center() {
        if (!_center) _center = std::make_unique<DownloadCenter>(*_prefs, _timing);
        return *_center;
    }
    void restart() { _center.reset(); }
    QString url(const QString& path) const { return _server->url(path); }

    // Overwrites any data already set in servedFile, so callers fill in only the behaviour: tag,
    // speed, stall or headers. Calling it again for a path puts new content there, which
    // changedFileIsFetchedAgain relies on.
    void serve(const QString& path, const QByteArray& data, dev::ServedFile servedFile = {}) {
        servedFile.data = data;
        _server->serveFile(path, servedFile);
    }

    // Starts a download that stops at exactly 100000 bytes and returns while it is still running.
    // The fault covers one hit, so a later retry runs to the end. The data must be longer than
    // 100000 bytes. With a list of addresses, `path` has to be the one that will really answer.
    DownloadTaskPtr startStalled(const QString& path, const QByteArray& data, dev::ServedFile servedFile,
                                 QStringList urls = {}) {
        servedFile.stallAfter = 100000;
        servedFile.faultHits = 1;
        serve(path, data, servedFile);
        if (urls.isEmpty()) urls = {url(path)};
        DownloadTaskPtr t = center().start(urls, QFileInfo(path).fileName());
        // The count has to stand still at the stall point for this equality to be caught. If it is
        // not reached within five seconds the result is null, and callers check for that before
        // using the task.
        if (!QTest::qWaitFor([&] { return t->received == 100000; }, 5000)) return nullptr;
        return t;
    }

    // Writes the record list as the center stores it, replacing what was there. It must run before
    // the first center() call, which loads the list. The text starts as one bracket, so a size
    // above 1 means a record is already in and a comma is needed.
    void storeRecords(const QList<DownloadTask>& tasks) {
        QByteArray text = "[";
        for (const DownloadTask& t : tasks) text += (text.size() > 1 ? "," : "") + t.toJsonText();
        _prefs->setString("bv_download_records_v2", QString::fromUtf8(text + "]"));
    }

    // A download interrupted in an earlier run: its partial file of `bytes` came from the
    // path with the entity tag "v".
    DownloadTaskPtr restoreInterrupted(const QString& path, int bytes) {
        // Nothing has created the download folder at this point, and writeFile does not create it.
        QDir().mkpath(_folder);
        const QString name = QFileInfo(path).fileName();
        DownloadTask rec("1", name, {url(path)}, 0);
        // This is the state left behind when the program ends in mid-transfer. Loading turns it
        // into a paused task, which retry() can then take up.
        rec.status = TaskStatus::Downloading;
        rec.partial = _folder + "/" + name + ".1.part";
        // The validator and the source together make a resume possible: the first is what a
        // changed file is detected by, the second ties the partial file to the address it came
        // from.
        rec.validator = "\"v\"";
        rec.source = url(path);
        writeFile(rec.partial, blob(bytes, 7));
        storeRecords({rec});
        // The first use of center() must be here, after the partial file and the record are both
        // in place.
        return center().tasks().first();
    }

    // Reads the preferences rather than the task objects, so it shows what would survive a
    // restart. Text that is not a JSON array yields an empty array.
    QJsonArray storedRecords() const {
        return QJsonDocument::fromJson(_prefs->getString("bv_download_records_v2").toUtf8()).array();
    }

    // Gives the most recent GET only, so after a retry it describes the resumed request and not
    // the first one. It is empty if the path was never asked for.
    std::optional<dev::Request> lastGet(const QString& path) const { return _server->last("GET", path); }

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // Gives every test and data row its own temporary root, preferences file and server. The
    // download folder is only named here, not created, so a test that plants files in it has to
    // make it first.
    void init() {
        _root = std::make_unique<QTemporaryDir>();
        _prefs = std::make_unique<Prefs>(_root->filePath("prefs.json"));
        _folder = _root->filePath("downloads");
        _prefs->setString(QString(prefkeys::downloadDirectory), _folder);
        _server = std::make_unique<dev::DevServer>();
        QVERIFY(_server->start() > 0);
        _timing = {};
        // No minimum time between samples, so even a transfer lasting a fraction of a second can
        // report a speed.
        _timing.sampleInterval = std::chrono::milliseconds(0);
        _channel = std::make_unique<bvtest::FakeHostChannel>();
        _launcher = std::make_unique<bvtest::FakeUrlLauncher>();
    }

    // The center goes first because it refers to the preferences and may still be talking to the
    // server. Only then is the server stopped and are the fakes dropped.
    void cleanup() {
        _center.reset();
        _server->stop();
        _server.reset();
        _launcher.reset();
        _channel.reset();
    }

    void downloadsAndAnnounces() {
        const QByteArray data = blob(400000, 1);
        dev::ServedFile servedFile;
        // 400000 bytes at this rate take about 0.2 seconds, long enough for several progress
        // signals to arrive while data is still flowing.
        servedFile.bytesPerSecond = 2000000;
        serve("/f/app.bin", data, servedFile);
        QSignalSpy changed(&center(), &DownloadCenter::changed);
        qint64 topSpeed = 0;
        // Keeps the highest speed seen during the run, as the value after the end says nothing
        // about the transfer. The emptiness check is needed because first() must not be called on
        // an empty list.
        connect(&center(), &DownloadCenter::changed, this, [&] {
            if (!center().tasks().isEmpty()) topSpeed = qMax(topSpeed, center().tasks().first()->speed);
        });
        const DownloadTaskPtr t = center().start({url("/f/app.bin")}, "app.bin", 0, 7, "1.0");
        QCOMPARE(center().tasks().first(), t);
        // The transfer needs the event loop, which has not run since start(), so the task cannot
        // have finished yet.
        QCOMPARE(t->status, TaskStatus::Downloading);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QCOMPARE(t->path, QDir::toNativeSeparators(_folder + "/app.bin"));
        QCOMPARE(readAll(t->path), data);
        QCOMPARE(t->received, 400000);
        QCOMPARE(t->total, 400000);
        QCOMPARE(t->partial, QString());
        QCOMPARE(t->error, QString());
        QVERIFY(topSpeed > 0);
        QVERIFY(changed.count() >= 3);
        // Only the finished file may be left in the folder: the partial one has to be gone under
        // its old name.
        QCOMPARE(QDir(_folder).entryList(QDir::Files), QStringList{"app.bin"});
        QCOMPARE(_channel->methods(), QStringList{"done"});
        QCOMPARE(_channel->calls.first().argument.toString(), QStringLiteral("app.bin"));
        const auto req = lastGet("/f/app.bin");
        QVERIFY(req);
        // Compression would make the received bytes differ from the length and the offsets of the
        // file, so the plain form is asked for. A new download has nothing to continue and sends
        // no Range.
        QCOMPARE(req->header("Accept-Encoding"), QStringLiteral("identity"));
        QVERIFY(!req->hasHeader("Range"));
        QVERIFY(!req->hasHeader("X-BV-Token"));
        const QJsonObject saved = storedRecords().first().toObject();
        QCOMPARE(saved.value("status").toString(), QStringLiteral("done"));
        QCOMPARE(saved.value("appId").toInteger(), 7);
    }

    // If-Range accepts only a strong entity tag. A weak one therefore gives way to the
    // Last-Modified date, and with neither there is nothing to prove that the file is unchanged.
    void resumeFollowsValidator_data() {
        QTest::addColumn<int>("etag");
        QTest::addColumn<QByteArray>("lastModified");
        QTest::addColumn<QString>("validator");
        QTest::newRow("strong tag") << int(dev::ServedFile::ETag::Strong)
                                    << QByteArray("Wed, 01 Jul 2026 08:00:00 GMT") << "\"t1\"";
        QTest::newRow("weak tag uses the date")
            << int(dev::ServedFile::ETag::Weak) << QByteArray("Wed, 01 Jul 2026 08:00:00 GMT")
            << "Wed, 01 Jul 2026 08:00:00 GMT";
        QTest::newRow("neither restarts") << int(dev::ServedFile::ETag::None) << QByteArray() << "";
    }

    void resumeFollowsValidator() {
        QFETCH(int, etag);
        QFETCH(QByteArray, lastModified);
        QFETCH(QString, validator);
        const QByteArray data = blob(300000, 2);
        dev::ServedFile servedFile;
        // The table column holds a plain int, which avoids registering the enum as a metatype, so
        // it is cast back here.
        servedFile.etag = dev::ServedFile::ETag(etag);
        servedFile.etagValue = "t1";
        servedFile.lastModified = lastModified;
        const DownloadTaskPtr t = startStalled("/f/a.bin", data, servedFile);
        QVERIFY(t);
        center().pause(t);
        QTRY_COMPARE(t->status, TaskStatus::Paused);
        QCOMPARE(t->error, QString());
        QCOMPARE(t->validator, validator);
        // The partial name is the file name, the task id and .part, so two tasks for the same file
        // name do not write into each other's partial file.
        QVERIFY(t->partial.endsWith("a.bin." + t->id + ".part"));
        QCOMPARE(QFileInfo(t->partial).size(), 100000);
        // Copied now because finishing clears the field, and the check at the end needs the old
        // path.
        const QString partial = t->partial;

        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        const auto req = lastGet("/f/a.bin");
        QVERIFY(req);
        // With no validator the 100000 bytes on disk are not trusted and the whole file is fetched
        // again. With one, the range starts at the size of the partial file, since byte offsets
        // count from zero.
        if (validator.isEmpty()) {
            QVERIFY(!req->hasHeader("Range"));
        } else {
            QCOMPARE(req->header("Range"), QStringLiteral("bytes=100000-"));
            QCOMPARE(req->header("If-Range"), validator);
        }
        QCOMPARE(readAll(t->path), data);
        QCOMPARE(t->total, 300000);
        QVERIFY(!QFile::exists(partial));
    }

    // The retry still asks from byte 100000, but the content behind the address has changed. The
    // result must be the 250000 new bytes alone, not 100000 old bytes with a new tail, so the
    // partial file has to be rewritten from its start.
    void changedFileIsFetchedAgain() {
        const DownloadTaskPtr t = startStalled("/f/a.bin", blob(300000, 3), {});
        QVERIFY(t);
        center().pause(t);
        QTRY_COMPARE(t->status, TaskStatus::Paused);
        const QByteArray fresh = blob(250000, 4);
        serve("/f/a.bin", fresh);
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QCOMPARE(lastGet("/f/a.bin")->header("Range"), QStringLiteral("bytes=100000-"));
        QCOMPARE(readAll(t->path), fresh);
        QCOMPARE(t->total, 250000);
    }

    void fallbackPartialStaysWithItsSource_data() {
        QTest::addColumn<bool>("firstAnswers");
        QTest::newRow("first answers: rewritten") << true;
        QTest::newRow("first fails: fallback resumes") << false;
    }

    // The first address answers 502, so the partial file comes from the second. A retry begins
    // with the first address again. If that now answers, its file is fetched whole, because bytes
    // from another address are no basis for a range; if it still fails, the second resumes its own
    // 100000 bytes.
    void fallbackPartialStaysWithItsSource() {
        QFETCH(bool, firstAnswers);
        const QByteArray data = blob(300000, 5);
        dev::ServedFile broken;
        broken.status = 502;
        _server->serveFile("/a/x.bin", broken);
        const DownloadTaskPtr t = startStalled("/b/x.bin", data, {}, {url("/a/x.bin"), url("/b/x.bin")});
        QVERIFY(t);
        QCOMPARE(t->lineIndex, 1);
        center().pause(t);
        QTRY_COMPARE(t->status, TaskStatus::Paused);
        QCOMPARE(t->source, url("/b/x.bin"));
        if (firstAnswers) serve("/a/x.bin", data);
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QCOMPARE(readAll(t->path), data);
        if (firstAnswers) {
            QCOMPARE(t->lineIndex, 0);
            QVERIFY(!lastGet("/a/x.bin")->hasHeader("Range"));
            // The one hit is the stalled first run, so the retry never went on to the second
            // address.
            QCOMPARE(_server->hits("/b/x.bin"), 1);
        } else {
            QCOMPARE(t->lineIndex, 1);
            QCOMPARE(lastGet("/b/x.bin")->header("Range"), QStringLiteral("bytes=100000-"));
        }
    }

    // The partial file has 4000 bytes but the file only 3000 under the same tag, so the range
    // starts past the end and cannot be served. Dropping the validator lets the second retry start
    // over; keeping it would repeat the same failing request for ever.
    void rangeNotSatisfiableClearsValidator() {
        const QByteArray data = blob(3000, 6);
        dev::ServedFile servedFile;
        // Has to equal the tag that restoreInterrupted puts in the record, or the server would
        // treat the file as changed and send it whole.
        servedFile.etagValue = "v";
        serve("/f/r.bin", data, servedFile);
        const DownloadTaskPtr t = restoreInterrupted("/f/r.bin", 4000);
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("服务器无法续传，请重试以重新下载"));
        QCOMPARE(t->validator, QString());
        QCOMPARE(lastGet("/f/r.bin")->header("Range"), QStringLiteral("bytes=4000-"));
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QVERIFY(!lastGet("/f/r.bin")->hasHeader("Range"));
        QCOMPARE(readAll(t->path), data);
    }

    // A wrong or missing position makes the resume itself doubtful, so the validator is dropped
    // and the next try starts afresh. A 203 says nothing about the partial file, so there the
    // validator stays and a later resume remains possible.
    void oddAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("keepsValidator");
        QTest::newRow("206 from elsewhere")
            << 206 << QByteArray("bytes 0-999/1000") << "续传位置异常，请重试" << false;
        QTest::newRow("206 without a range") << 206 << QByteArray() << "续传位置异常，请重试" << false;
        QTest::newRow("203") << 203 << QByteArray() << "下载地址没有返回文件" << true;
    }

    void oddAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, range);
        QFETCH(QString, error);
        QFETCH(bool, keepsValidator);
        // A raw route gives full control over status and Content-Range. The values are captured by
        // copy because the handler runs later, when the request arrives.
        _server->routeRaw("GET", "/odd.bin", [status, range](const dev::Request&) {
            dev::Response r = dev::Response::text(blob(1000, 24), status, "application/octet-stream");
            if (!range.isEmpty()) r.withHeader("Content-Range", range);
            return r;
        });
        const DownloadTaskPtr t = restoreInterrupted("/odd.bin", 100);
        const QString partial = t->partial;
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, error);
        QCOMPARE(lastGet("/odd.bin")->header("Range"), QStringLiteral("bytes=100-"));
        QCOMPARE(t->validator.isEmpty(), !keepsValidator);
        // None of the 1000 bytes of the refused answer may have been appended: the file still has
        // its original 100.
        QCOMPARE(readAll(partial).size(), 100);
    }

    // A 206 counts only when it continues the file from the asked offset to the end of a
    // file of the size already known; Content-Range on a 200 is not read at all.
    void partialAnswersMustContinueTheFile_data() {
        QTest::addColumn<int>("offset");  // 0: a new download, else the kept partial file
        QTest::addColumn<qint64>("known");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<QByteArray>>("ranges");
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("done");
        using L = QList<QByteArray>;
        // The answer carries 100000 of 262144 bytes. Its body matches its own range, so only the
        // stated total shows that the file would be cut short.
        QTest::newRow("no range asked, 206 cut short")
            << 0 << qint64(0) << qint64(0) << 206 << L{"bytes 0-99999/262144"} << 100000 << false;
        QTest::newRow("no range asked, 206 of the whole file")
            << 0 << qint64(0) << qint64(0) << 206 << L{"bytes 0-999/1000"} << 1000 << true;
        // The two ranges contradict each other and the body, which does no harm because a 200
        // means the whole file.
        QTest::newRow("200 with stray ranges")
            << 0 << qint64(0) << qint64(0) << 200 << L{"bytes 0-9/10", "bytes 5-9/10"} << 1000 << true;
        QTest::newRow("resume of another total")
            << 100 << qint64(1000) << qint64(0) << 206 << L{"bytes 100-1999/2000"} << 1900 << false;
        // The range starts where it should but stops at byte 499, while a file of 1000 bytes ends
        // at 999.
        QTest::newRow("resume short of the end")
            << 100 << qint64(1000) << qint64(0) << 206 << L{"bytes 100-499/1000"} << 400 << false;
        // Bytes 100 to 999 are 900 bytes, but only 500 are sent. No total is known beforehand, so
        // the answer is measured against itself.
        QTest::newRow("resume whose body disagrees")
            << 100 << qint64(0) << qint64(0) << 206 << L{"bytes 100-999/1000"} << 500 << false;
        QTest::newRow("resume against the expected size")
            << 100 << qint64(0) << qint64(1000) << 206 << L{"bytes 100-1999/2000"} << 1900 << false;
        // A star means the server does not know the total. The end at byte 999 still fits the 1000
        // bytes known from before, so the answer is accepted.
        QTest::newRow("resume with an unstated total")
            << 100 << qint64(1000) << qint64(0) << 206 << L{"bytes 100-999/*"} << 900 << true;
        QTest::newRow("resume that fits")
            << 100 << qint64(1000) << qint64(1000) << 206 << L{"bytes 100-999/1000"} << 900 << true;
    }

    void partialAnswersMustContinueTheFile() {
        QFETCH(int, offset);
        QFETCH(qint64, known);
        QFETCH(qint64, expected);
        QFETCH(int, status);
        QFETCH(QList<QByteArray>, ranges);
        QFETCH(int, body);
        QFETCH(bool, done);
        const QByteArray data = blob(body, 26);
        _server->routeRaw("GET", "/part.bin", [status, ranges, data](const dev::Request&) {
            dev::Response r = dev::Response::text(data, status, "application/octet-stream");
            for (const QByteArray& range : ranges) r.withHeader("Content-Range", range);
            return r;
        });
        DownloadTaskPtr t;
        if (offset == 0) {
            t = center().start({url("/part.bin")}, "part.bin", expected);
        } else {
            t = restoreInterrupted("/part.bin", offset);
            // Set directly on the restored task, after loading and before retry(), so each row can
            // choose what is known about the size without storing it in the record.
            t->total = known;
            t->expectedSize = expected;
            center().retry(t);
        }
        QTRY_VERIFY(t->status != TaskStatus::Downloading);
        if (!done) {
            QCOMPARE(t->status, TaskStatus::Failed);
            QCOMPARE(t->error, QStringLiteral("续传位置异常，请重试"));
            QVERIFY(t->validator.isEmpty());
            return;
        }
        QCOMPARE(t->error, QString());
        QCOMPARE(t->status, TaskStatus::Done);
        const QByteArray file = readAll(t->path);
        // A resume keeps the earlier bytes and adds the body: 100 + 900 = 1000. For a new download
        // the offset is 0 and the body is the whole file.
        QCOMPARE(file.size(), offset + body);
        QVERIFY(file.endsWith(data));
    }

    // A page in place of the file is recognised by its content type, since both bodies are plain
    // letters. It counts as a failure of that address, so the next one is tried, and it becomes
    // the final error only when no address is left.
    void webPageIsSkippedWithoutWriting() {
        const QByteArray data = blob(5000, 8);
        dev::ServedFile page;
        page.contentType = "text/html; charset=utf-8";
        serve("/a/p.bin", blob(5000, 9), page);
        serve("/b/p.bin", data);
        const DownloadTaskPtr both = center().start({url("/a/p.bin"), url("/b/p.bin")}, "p.bin");
        QTRY_COMPARE(both->status, TaskStatus::Done);
        QCOMPARE(both->lineIndex, 1);
        QCOMPARE(readAll(both->path), data);

        const DownloadTaskPtr only = center().start({url("/a/p.bin")}, "q.bin");
        QTRY_COMPARE(only->status, TaskStatus::Failed);
        QCOMPARE(only->error, QStringLiteral("返回的是网页，不是安装包"));
        QVERIFY(!only->partial.isEmpty());
        // The partial path is already assigned, but the answer is refused before anything is
        // written, so no file appears there.
        QVERIFY(!QFile::exists(only->partial));
    }

    void withoutLength_data() {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no expected size") << qint64(0) << "done"
                                          << "";
        QTest::newRow("expected size matches") << qint64(6000) << "done"
                                               << "";
        QTest::newRow("expected size differs") << qint64(6001) << "failed"
                                               << "下载文件不完整";
    }

    // A chunked answer has no length, so the size the caller expects is the only thing to check it
    // by. At 6001 expected and 6000 received the download fails; at 0 nothing is expected, any
    // size passes, and the total stays 0.
    void withoutLength() {
        QFETCH(qint64, expected);
        QFETCH(QString, status);
        QFETCH(QString, error);
        dev::ServedFile servedFile;
        servedFile.chunked = true;
        serve("/f/c.bin", blob(6000, 10), servedFile);
        const DownloadTaskPtr t = center().start({url("/f/c.bin")}, "c.bin", expected);
        QTRY_VERIFY(t->status != TaskStatus::Downloading);
        QCOMPARE(taskStatusText(t->status), status);
        QCOMPARE(t->error, error);
        QCOMPARE(t->total, expected);
        QCOMPARE(t->received, 6000);
    }

    // Characters such as the colon, question mark and slash become underscores, so a:b?.zip is
    // saved as a_b_.zip and a path cannot leave the folder. A taken name gets a dash and 13 digits
    // before its extension; the leading dot of .bashrc does not begin an extension, so there the
    // digits go last.
    void namesAreCleanedAndNeverOverwritten_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("reserved characters") << "a:b?.zip"
                                             << ""
                                             << "^a_b_\\.zip$";
        QTest::newRow("taken") << "a:b?.zip"
                               << "a_b_.zip"
                               << "^a_b_-\\d{13}\\.zip$";
        QTest::newRow("taken without extension") << "README"
                                                 << "README"
                                                 << "^README-\\d{13}$";
        QTest::newRow("taken dot file") << ".bashrc"
                                        << ".bashrc"
                                        << "^\\.bashrc-\\d{13}$";
        QTest::newRow("traversal") << "../../evil.sh"
                                   << ""
                                   << "^\\.\\._\\.\\._evil\\.sh$";
    }

    void namesAreCleanedAndNeverOverwritten() {
        QFETCH(QString, name);
        QFETCH(QString, existing);
        QFETCH(QString, pattern);
        QDir().mkpath(_folder);
        if (!existing.isEmpty()) writeFile(_folder + "/" + existing, "keep");
        const QByteArray data = blob(1000, 11);
        serve("/f/n.bin", data);
        const DownloadTaskPtr t = center().start({url("/f/n.bin")}, name);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        // The file has to lie directly in the download folder, which is what the row with the
        // parent steps is about.
        QCOMPARE(QFileInfo(t->path).absolutePath(), QFileInfo(_folder).absoluteFilePath());
        QVERIFY2(QRegularExpression(pattern).match(QFileInfo(t->path).fileName()).hasMatch(),
                 qPrintable(t->path));
        QCOMPARE(readAll(t->path), data);
        if (!existing.isEmpty()) QCOMPARE(readAll(_folder + "/" + existing), QByteArray("keep"));
    }

    // Names too long for the file system once the partial suffix or a clash stamp is added
    // are cut, keeping their extension; the download itself goes through.
    void longNamesAreCutToFit_data() {
        // The limit counts UTF-8 bytes, not characters. The third name has 304 characters, but its
        // first hundred take three bytes each, so it needs 504 bytes. The 255-byte names fit
        // exactly and leave no room for any suffix.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("234 bytes") << QString(230, 'a') + ".exe" << false;
        QTest::newRow("255 bytes") << QString(251, 'a') + ".exe" << false;
        QTest::newRow("304 characters") << QString(100, QChar(0x5B89)) + QString(200, 'x') + ".zip" << false;
        QTest::newRow("long and taken") << QString(251, 'a') + ".exe" << true;
    }

    void longNamesAreCutToFit() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QDir().mkpath(_folder);
        // Occupies the name that safeBaseName gives for this input, which may already be
        // shortened; using the raw name could miss the clash.
        if (taken) writeFile(_folder + "/" + safeBaseName(name), "keep");
        const QByteArray data = blob(1000, 25);
        serve("/f/long.bin", data);
        const DownloadTaskPtr t = center().start({url("/f/long.bin")}, name);
        QTRY_VERIFY(t->status != TaskStatus::Downloading);
        QCOMPARE(t->error, QString());
        QCOMPARE(t->status, TaskStatus::Done);
        const QString file = QFileInfo(t->path).fileName();
        QVERIFY2(file.toUtf8().size() <= 255, qPrintable(file));
        // Checks both ends of the cut name: the four characters of the extension survive, and the
        // beginning is still that of the requested name. The digits appear only when the plain
        // name was taken.
        QCOMPARE(file.right(4), name.right(4));
        QVERIFY(name.startsWith(file.left(50)));
        QCOMPARE(file.contains(QRegularExpression("-\\d{13}\\.")), taken);
        QCOMPARE(readAll(t->path), data);
    }

    void cancelDeletesPartialPauseKeepsIt() {
        const QByteArray data = blob(300000, 12);
        const DownloadTaskPtr t = startStalled("/f/k.bin", data, {});
        QVERIFY(t);
        // Kept aside because cancelling clears the field.
        const QString partial = t->partial;
        QVERIFY(QFile::exists(partial));
        center().cancel(t);
        QTRY_COMPARE(t->status, TaskStatus::Cancelled);
        QCOMPARE(t->error, QString());
        QCOMPARE(t->partial, QString());
        QVERIFY(!QFile::exists(partial));
        QVERIFY(_channel->calls.isEmpty());
        // A cancelled task can be taken up again, but with its partial file gone it starts from
        // the first byte and sends no Range.
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QVERIFY(!lastGet("/f/k.bin")->hasHeader("Range"));
        QCOMPARE(readAll(t->path), data);
    }

    // The partial file stays in the folder where it was begun, so pausing and resuming still find
    // it. The folder setting is read again for the final name, and the new folder, which does not
    // exist yet, has to be created on the way.
    void folderChangeAppliesToTheFinalName() {
        const QByteArray data = blob(300000, 22);
        const DownloadTaskPtr t = startStalled("/f/m.bin", data, {});
        QVERIFY(t);
        QVERIFY(t->partial.startsWith(QDir::toNativeSeparators(_folder + "/")));
        const QString moved = _root->filePath("elsewhere/deeper");
        _prefs->setString(QString(prefkeys::downloadDirectory), moved);
        center().pause(t);
        QTRY_COMPARE(t->status, TaskStatus::Paused);
        QVERIFY(t->partial.startsWith(QDir::toNativeSeparators(_folder + "/")));
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QCOMPARE(t->path, QDir::toNativeSeparators(moved + "/m.bin"));
        QCOMPARE(readAll(t->path), data);
    }

    // Both tasks stall before either ends, which proves that the second does not wait for the
    // first. New tasks go to the front of the list, so the later one comes first.
    void twoTasksRunTogether() {
        const QByteArray one = blob(300000, 13), two = blob(200000, 14);
        const DownloadTaskPtr a = startStalled("/f/one.bin", one, {});
        const DownloadTaskPtr b = startStalled("/f/two.bin", two, {});
        QVERIFY(a && b);
        QCOMPARE(a->status, TaskStatus::Downloading);
        QCOMPARE(b->status, TaskStatus::Downloading);
        QCOMPARE(center().tasks(), (QList<DownloadTaskPtr>{b, a}));
        center().pause(a);
        center().pause(b);
        QTRY_VERIFY(a->status == TaskStatus::Paused && b->status == TaskStatus::Paused);
        center().retry(a);
        center().retry(b);
        QTRY_VERIFY(a->status == TaskStatus::Done && b->status == TaskStatus::Done);
        QCOMPARE(readAll(a->path), one);
        QCOMPARE(readAll(b->path), two);
    }

    // The three statuses that mean the link is dead or closed share one message. Another server
    // failure names its status and advises a different line.
    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("403") << 403 << "链接失效或无访问权限，请更换来源";
        QTest::newRow("404") << 404 << "链接失效或无访问权限，请更换来源";
        QTest::newRow("410") << 410 << "链接失效或无访问权限，请更换来源";
        QTest::newRow("502") << 502 << "下载服务器返回 502，请更换线路";
    }

    void failures() {
        QFETCH(int, status);
        QFETCH(QString, error);
        dev::ServedFile servedFile;
        servedFile.status = status;
        _server->serveFile("/f/e.bin", servedFile);
        const DownloadTaskPtr t = center().start({url("/f/e.bin")}, "e.bin");
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, error);
        // An error answer has a body too, and it must not end up in the partial file.
        QVERIFY(!QFile::exists(t->partial));
        QVERIFY(_channel->calls.isEmpty());
    }

    // The first address delivers 20 bytes, which the check of the file turns down. Unlike an error
    // status, this ends the run at once, so the second address is never asked.
    void fileErrorsEndTheRunAtOnce() {
        serve("/a/tiny.bin", "twenty bytes of data");
        serve("/b/tiny.bin", blob(1000, 15));
        const DownloadTaskPtr t = center().start({url("/a/tiny.bin"), url("/b/tiny.bin")}, "tiny.bin");
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("下载文件为空"));
        QCOMPARE(_server->hits("/b/tiny.bin"), 0);
    }

    // The partial file is a link to /dev/full, where every write fails for lack of space. Another
    // address could not help against a full disk, so the second one must see no request. Systems
    // without that device skip the test.
    void fullDiskIsReported() {
        if (!QFile::exists("/dev/full")) QSKIP("no /dev/full here");
        serve("/a/big.bin", blob(100000, 16));
        serve("/b/big.bin", blob(100000, 16));
        const QString partial = _root->filePath("big.bin.1.part");
        QVERIFY(QFile::link("/dev/full", partial));
        DownloadTask rec("1", "big.bin", {url("/a/big.bin"), url("/b/big.bin")}, 0);
        rec.status = TaskStatus::Paused;
        // The record has no validator, so the retry writes from the start through the link instead
        // of trying to resume.
        rec.partial = partial;
        storeRecords({rec});
        const DownloadTaskPtr t = center().tasks().first();
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("存储空间不足，请清理后重试"));
        QCOMPARE(_server->hits("/b/big.bin"), 0);
    }

    void addressesAreChecked() {
        const QByteArray data = blob(1000, 17);
        serve("/f/ok.bin", data);
        const DownloadTaskPtr t =
            center().start({"file:///etc/passwd", "qrc:/x", url("/f/ok.bin")}, "ok.bin");
        QTRY_COMPARE(t->status, TaskStatus::Done);
        // The index counts positions in the caller's list, so the two refused addresses before it
        // are included.
        QCOMPARE(t->lineIndex, 2);
        QCOMPARE(readAll(t->path), data);

        const DownloadTaskPtr bad = center().start({"file:///etc/passwd"}, "passwd");
        QTRY_COMPARE(bad->status, TaskStatus::Failed);
        QCOMPARE(bad->error, QStringLiteral("下载失败，请更换线路后重试"));
    }

    void redirects() {
        const QByteArray data = blob(1000, 18);
        serve("/f/target.bin", data);
        _server->redirect("/r/1", "/r/2");
        _server->redirect("/r/2", "/f/target.bin", 301);
        const DownloadTaskPtr t = center().start({url("/r/1")}, "target.bin");
        QTRY_VERIFY(t->status != TaskStatus::Downloading);
        QCOMPARE(t->error, QString());
        QCOMPARE(t->status, TaskStatus::Done);
        QCOMPARE(readAll(t->path), data);
        // The source stays the address that was asked for, not the one the redirects led to, so a
        // later resume can match it against the task's own list.
        QCOMPARE(t->source, url("/r/1"));

        // Seven redirects lead from /loop/0 to a real file at /loop/7. As that file would
        // download, the failure can only come from the number of hops.
        for (int i = 0; i < 7; ++i)
            _server->redirect(QString("/loop/%1").arg(i), QString("/loop/%1").arg(i + 1));
        serve("/loop/7", data);
        const DownloadTaskPtr far = center().start({url("/loop/0")}, "far.bin");
        QTRY_COMPARE(far->status, TaskStatus::Failed);
        QCOMPARE(far->error, QStringLiteral("下载失败，请更换线路后重试"));

        // A redirect is followed only to another web address.
        _server->redirect("/r/local", "file:///etc/passwd");
        const DownloadTaskPtr local = center().start({url("/r/local")}, "passwd");
        QTRY_COMPARE(local->status, TaskStatus::Failed);
        QCOMPARE(local->error, QStringLiteral("下载失败，请更换线路后重试"));
        QVERIFY(!QFile::exists(local->partial));
    }

    // A redirect's own answer (a page, its length) is never read as the file's, however the
    // answers fall, and a resumed download keeps its range on every hop.
    void redirectsOwnAnswersDoNotCount() {
        const QByteArray data = blob(200000, 19);
        dev::ServedFile servedFile;
        servedFile.etagValue = "t9";
        servedFile.stallAfter = 100000;
        servedFile.faultHits = 1;
        serve("/f/moved.bin", data, servedFile);
        // A raw route is used because this redirect needs a body of its own, with a page type that
        // would be refused if it were taken for the file's.
        _server->routeRaw("GET", "/moved", [](const dev::Request&) {
            return dev::Response::text("<html><body>Moved</body></html>", 302, "text/html; charset=utf-8")
                .withHeader("Location", "/hop");
        });
        _server->redirect("/hop", "/f/moved.bin", 307);

        // Does the same wait as startStalled, which cannot be used because the address asked for
        // differs from the path that serves the data.
        const DownloadTaskPtr t = center().start({url("/moved")}, "moved.bin");
        QVERIFY(QTest::qWaitFor([&] { return t->received == 100000; }, 5000));
        center().pause(t);
        QTRY_COMPARE(t->status, TaskStatus::Paused);
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Done);
        QCOMPARE(t->error, QString());
        QCOMPARE(readAll(t->path), data);
        QCOMPARE(t->total, 200000);
        const auto resumed = lastGet("/f/moved.bin");
        QVERIFY(resumed);
        QCOMPARE(resumed->header("Range"), QStringLiteral("bytes=100000-"));
        QCOMPARE(resumed->header("If-Range"), QStringLiteral("\"t9\""));

        // Repeated because the order in which the redirect's body and the next answer arrive can
        // vary between runs. The single stall is already used up, so each run completes. Removing
        // the file every time keeps the name free for the next.
        for (int i = 0; i < 30; ++i) {
            const DownloadTaskPtr again = center().start({url("/moved")}, "moved.bin");
            QTRY_VERIFY(again->status != TaskStatus::Downloading);
            QCOMPARE(again->error, QString());
            QCOMPARE(again->total, 200000);
            QCOMPARE(QFileInfo(again->path).size(), 200000);
            QVERIFY(QFile::remove(again->path));
        }
    }

    // The extra header is sent beside the server's own. An exact repeat does no harm, but two
    // different types, tags or dates leave open which one is true, so the download is refused
    // instead of choosing.
    void repeatedHeaders_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("status");
        QTest::newRow("same type twice")
            << QByteArray("Content-Type") << QByteArray("application/octet-stream") << "done";
        QTest::newRow("two types") << QByteArray("Content-Type") << QByteArray("application/zip") << "failed";
        QTest::newRow("two tags") << QByteArray("ETag") << QByteArray("\"other\"") << "failed";
        QTest::newRow("two dates") << QByteArray("Last-Modified")
                                   << QByteArray("Thu, 02 Jul 2026 08:00:00 GMT") << "failed";
    }

    void repeatedHeaders() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        QFETCH(QString, status);
        dev::ServedFile servedFile;
        servedFile.headers = {{name, value}};
        serve("/f/h.bin", blob(1000, 23), servedFile);
        const DownloadTaskPtr t = center().start({url("/f/h.bin")}, "h.bin");
        QTRY_VERIFY(t->status != TaskStatus::Downloading);
        QCOMPARE(taskStatusText(t->status), status);
        if (status == QLatin1String("failed"))
            QCOMPARE(t->error, QStringLiteral("下载失败，请更换线路后重试"));
    }

    // Once the answer's headers are in, the connection stands: a body that takes longer
    // than the connect limit is waited for up to the receive limit.
    void headersEndTheConnectPhase_data() {
        QTest::addColumn<bool>("http2");
        QTest::newRow("http/1.1") << false;
        QTest::newRow("http/2 over tls") << true;
    }

    void headersEndTheConnectPhase() {
        QFETCH(bool, http2);
        // The center is given no TLS settings here, so the process-wide default is changed to
        // accept the test certificate. The guard puts the old one back even when a failed check
        // leaves the function early.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([before] { QSslConfiguration::setDefaultConfiguration(before); });
        // The body comes 1200 ms after the headers: far beyond the connect limit of 300 ms and
        // well within the receive limit of 10000 ms. The download can succeed only if the first
        // limit stops counting once the headers arrive.
        _timing.connectTimeout = std::chrono::milliseconds(300);
        _timing.receiveTimeout = std::chrono::milliseconds(10000);
        const QByteArray data = blob(4000, 27);
        HeadersThenPause server(data, 1200, http2);
        QVERIFY(server.isListening());
        const DownloadTaskPtr t = center().start({server.url()}, "h.bin");
        QTRY_VERIFY_WITH_TIMEOUT(t->status != TaskStatus::Downloading, 8000);
        QCOMPARE(t->error, QString());
        QCOMPARE(t->status, TaskStatus::Done);
        QCOMPARE(readAll(t->path), data);
        // Without this check the row could pass over HTTP/1.1 and prove nothing about HTTP/2.
        if (http2) QCOMPARE(server.negotiated, QByteArray("h2"));
    }

    // The server falls silent after 1000 bytes, and the receive limit of 300 ms ends the wait. The
    // bytes that did arrive stay in the partial file, so a retry has something to continue.
    void silentServerTimesOut() {
        _timing.receiveTimeout = std::chrono::milliseconds(300);
        dev::ServedFile servedFile;
        servedFile.stallAfter = 1000;
        serve("/f/slow.bin", blob(5000, 19), servedFile);
        const DownloadTaskPtr t = center().start({url("/f/slow.bin")}, "slow.bin");
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("网络连接中断或超时，请检查网络后重试"));
        QCOMPARE(QFileInfo(t->partial).size(), 1000);
    }

    // Stores 150 finished tasks followed by two unfinished ones, so the running task has index 150
    // and the waiting one 151. Neither can still be active after a restart, so both load as
    // paused, with the data needed to resume intact.
    void restoreAndSaveOrder() {
        QList<DownloadTask> recs;
        for (int i = 0; i < 150; ++i) {
            DownloadTask d(QString::number(1000 + i), QString("f%1.zip").arg(i), {"http://x/"}, 0);
            d.status = TaskStatus::Done;
            recs.append(d);
        }
        DownloadTask running("2", "run.zip", {"http://x/run"}, 0);
        running.status = TaskStatus::Downloading;
        running.partial = "/p/run.zip.2.part";
        running.validator = "\"e\"";
        running.source = "http://x/run";
        DownloadTask waiting("3", "wait.zip", {"http://x/wait"}, 0);
        waiting.status = TaskStatus::Waiting;
        recs << running << waiting;
        storeRecords(recs);

        QCOMPARE(center().tasks().size(), 152);
        const DownloadTaskPtr r = center().tasks().at(150);
        QCOMPARE(r->status, TaskStatus::Paused);
        QCOMPARE(r->error, QStringLiteral("上次下载中断，可点击继续"));
        QCOMPARE(r->partial, running.partial);
        QCOMPARE(r->validator, running.validator);
        QCOMPARE(r->source, running.source);
        QCOMPARE(center().tasks().at(151)->status, TaskStatus::Paused);
        // Loading alone does not write the list back: the stored record still has its old status
        // until something saves.
        QCOMPARE(storedRecords().at(150).toObject().value("status").toString(),
                 QStringLiteral("downloading"));

        // Saving puts unfinished tasks first and then at most 100 finished ones: 2 + 100 = 102
        // records. The finished ones start at index 2 with id 1000, so index 101 holds 1099 and
        // the last 50 are dropped.
        center()._persist();
        const QJsonArray saved = storedRecords();
        QCOMPARE(saved.size(), 102);
        QCOMPARE(saved.at(0).toObject().value("id").toString(), QStringLiteral("2"));
        QCOMPARE(saved.at(1).toObject().value("id").toString(), QStringLiteral("3"));
        QCOMPARE(saved.at(101).toObject().value("id").toString(), QStringLiteral("1099"));
        restart();
        QCOMPARE(center().tasks().size(), 102);
        QCOMPARE(center().tasks().first()->id, QStringLiteral("2"));
    }

    // Reading stops at the first entry that is not a usable record and keeps those before it. In
    // the last two rows the first task is loaded, while the third is lost although it is well
    // formed.
    void unreadableRecords_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("not json") << "[{" << 0;
        QTest::newRow("not an array") << "{\"id\":\"1\"}" << 0;
        QTest::newRow("stops at a bad record") << "[{\"id\":\"1\"},{\"version\":1},{\"id\":\"3\"}]" << 1;
        QTest::newRow("stops at a non-map") << "[{\"id\":\"1\"},5,{\"id\":\"3\"}]" << 1;
    }

    void unreadableRecords() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        _prefs->setString("bv_download_records_v2", stored);
        QCOMPARE(center().tasks().size(), count);
    }

    // A record with no address leaves nothing to try, so the retry has to end in the same error as
    // when all addresses fail, rather than stay in the downloading state.
    void restoredTaskWithoutAddressesFails() {
        _prefs->setString("bv_download_records_v2",
                          "[{\"id\":\"1\",\"name\":\"x.zip\",\"status\":\"paused\"}]");
        const DownloadTaskPtr t = center().tasks().first();
        center().retry(t);
        QTRY_COMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("下载失败，请更换线路后重试"));
    }

    void removeOpenAndRefresh() {
        const QByteArray data = blob(1000, 20);
        serve("/f/o.bin", data);
        const DownloadTaskPtr t = center().start({url("/f/o.bin")}, "o.bin");
        QTRY_COMPARE(t->status, TaskStatus::Done);

        // An empty text means success; otherwise open() returns the message to show.
        QCOMPARE(center().open(t), QString());
        QCOMPARE(_launcher->localPaths, QStringList{QFileInfo(t->path).absoluteFilePath()});
        _launcher->succeed = false;
        QCOMPARE(center().open(t), QStringLiteral("无法打开，请检查关联程序或安装权限"));

        QSignalSpy changed(&center(), &DownloadCenter::changed);
        // Looks at the disk again and signals once even when nothing has changed. A finished task
        // whose file is gone becomes a failed one, and open() then gives the same message.
        center().refresh();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(t->status, TaskStatus::Done);

        QVERIFY(QFile::remove(t->path));
        center().refresh();
        QCOMPARE(t->status, TaskStatus::Failed);
        QCOMPARE(t->error, QStringLiteral("文件已移动或删除，请重新下载"));
        QCOMPARE(center().open(t), QStringLiteral("文件已移动或删除，请重新下载"));

        // Removing a finished task leaves its file; removing a paused one deletes the partial.
        writeFile(t->path, data);
        center().remove(t);
        QVERIFY(QFile::exists(t->path));
        QVERIFY(!center().tasks().contains(t));

        const DownloadTaskPtr p = startStalled("/f/p.bin", blob(300000, 21), {});
        QVERIFY(p);
        // A running task is not removed: it stays in the list until it has been paused or has
        // ended.
        center().remove(p);
        QVERIFY(center().tasks().contains(p));
        center().pause(p);
        QTRY_COMPARE(p->status, TaskStatus::Paused);
        const QString partial = p->partial;
        center().remove(p);
        QVERIFY(!QFile::exists(partial));
        QVERIFY(center().tasks().isEmpty());
        // The removal has reached the preferences too, so the tasks do not come back after a
        // restart.
        QCOMPARE(storedRecords().size(), 0);
    }
};

// Creates an application object without a GUI, so the tests need no display. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDownloadCenter)
#include "test_download_center.moc"
