/*
 * Measures how fast download lines are by fetching the start of a file from them, and picks, ranks
 * and remembers the lines. firstPassSources and untestedSources choose which sources to measure;
 * probeLine answers from a stored record where it can, and otherwise runs one HeadRead and stores
 * the outcome. rankLines then orders the results, and startAddresses turns that order and a picked
 * row into a list of addresses. The parts share the records in prefs, keyed by a hash of the
 * address.
 */
#include "detail/line_probe.h"

#include "core/api.h"
#include "core/fmt.h"
#include "core/json.h"
#include "core/prefs.h"
#include "downloads/download_packages.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

const QString kUnavailable = QStringLiteral("暂时不可用");

// Writing a record and judging its age both go through here, so a clock set in the setup governs
// both.
qint64 nowOf(const ProbeSetup& setup) {
    return setup.now ? setup.now() : Api::nowMs();
}

// The JSON text of a text value, quotes and escapes included.
QString jsonText(const QString& text) {
    // A JSON document holds an array or object, not a bare string, so the text is wrapped in a
    // one-element array and the brackets are cut off: ["a"] becomes "a" with its quotes.
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// A measured speed keeps a fraction in its stored form, as a measurement should.
QString speedText(double speed) {
    // Seventeen significant digits bring the same double back when read; a whole 2048 is written
    // as 2048.0.
    QString t = QString::number(speed, 'g', 17);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

// Written by hand: the stored record keeps its keys in the order at, ok, speed, note.
void store(const ProbeSetup& setup, const QString& url, const LineResult& r) {
    if (!setup.prefs) return;
    // The multi-argument arg() fills all places in one pass, so a "%1" inside the note stays as it
    // is.
    const QString value =
        QStringLiteral("{\"at\":%1,\"ok\":%2,\"speed\":%3,\"note\":%4}")
            .arg(QString::number(nowOf(setup)), r.ok ? QStringLiteral("true") : QStringLiteral("false"),
                 r.ok ? speedText(r.speed) : QStringLiteral("0"), jsonText(r.note));
    setup.prefs->setString(lineProbeKey(url), value);
}

// One ranged read: counts the body up to the probe size, then ends the request. `failed`
// covers refused statuses, HTML pages, time-outs and network errors.
class HeadRead : public QObject {
    Q_OBJECT
public:
    HeadRead(const QString& url, const ProbeSetup& setup) {
        _manager = new QNetworkAccessManager(this);
        _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkRequest request{QUrl(url)};
        request.setMaximumRedirectsAllowed(kProbeMaxRedirects);
        // The end of a byte range is inclusive, hence the minus one.
        request.setRawHeader("Range", "bytes=0-" + QByteArray::number(kProbeBytes - 1));
        _reply = _manager->get(request);
        // Caps what Qt buffers when a server ignores the range and sends the whole file.
        _reply->setReadBufferSize(kProbeBytes);
        _connect.setSingleShot(true);
        _receive.setSingleShot(true);
        _receive.setInterval(setup.receiveTimeout);
        connect(&_connect, &QTimer::timeout, this, [this] { fail(); });
        connect(&_receive, &QTimer::timeout, this, [this] { fail(); });
        connect(_reply, &QNetworkReply::metaDataChanged, this, &HeadRead::headers);
        connect(_reply, &QNetworkReply::readyRead, this, &HeadRead::body);
        connect(_reply, &QNetworkReply::finished, this, &HeadRead::ended);
        // Runs until the first headers that are not a redirect, so one limit spans the whole
        // redirect chain. From then on _receive takes over; it restarts with each chunk and so
        // limits the silence between chunks, not the total time.
        _connect.start(setup.connectTimeout);
    }

    // Both results are final once done() is emitted.
    bool failed = false;
    qint64 bytes = 0;

Q_SIGNALS:
    void done();

private:
    // Also called from body() and ended(), so the status and type are checked before any byte is
    // counted. A reply without an HTTP status reads as 0 and fails.
    void headers() {
        const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) return;  // a redirect being followed
        _connect.stop();
        _receive.start();
        if (status != 200 && status != 206) return fail();
        const QString type = _reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
        if (type.contains(QLatin1String("text/html"))) fail();
    }
    void body() {
        if (_finished) return;
        headers();
        if (_finished) return;
        bytes += _reply->readAll().size();
        if (bytes >= kProbeBytes) return finish(false);
        _receive.start();
    }
    // A file shorter than the probe size ends here and still counts as a success, unless it
    // delivered nothing.
    void ended() {
        if (_finished) return;
        if (_reply->error() != QNetworkReply::NoError) return fail();
        headers();
        if (_finished) return;
        bytes += _reply->readAll().size();
        finish(bytes == 0);
    }
    void fail() { finish(true); }
    // The first outcome wins and done() is emitted once. The reply is disconnected before abort(),
    // which emits finished itself and would otherwise lead back into ended().
    void finish(bool failure) {
        if (_finished) return;
        _finished = true;
        failed = failure;
        _connect.stop();
        _receive.stop();
        _reply->disconnect(this);
        if (!_reply->isFinished()) _reply->abort();
        Q_EMIT done();
    }

    QNetworkAccessManager* _manager = nullptr;
    QNetworkReply* _reply = nullptr;
    QTimer _connect;
    QTimer _receive;
    bool _finished = false;
};

}  // namespace

// FNV-1a over the UTF-8 bytes, with the multiplication wrapping at 64 bits. Stored keys and the
// shuffle seed depend on it, so a change would orphan existing records; qHash would not do, as its
// seed can differ between runs.
quint64 stableHash(const QString& text) {
    quint64 h = 14695981039346656037ull;
    for (const char c : text.toUtf8()) h = (h ^ quint8(c)) * 1099511628211ull;
    return h;
}

QString lineProbeKey(const QString& url) {
    return QStringLiteral("bv_line_") + QString::number(stableHash(url));
}

// Below 1048576 the value is rounded to whole KB: 1536 gives "2 KB/s".
QString speedFmt(double bytesPerSecond) {
    if (bytesPerSecond >= 1048576) return fmt::fixed1(bytesPerSecond / 1048576) + QStringLiteral(" MB/s");
    return QString::number(qint64(std::round(bytesPerSecond / 1024))) + QStringLiteral(" KB/s");
}

QString sourceUrl(const QJsonObject& source) {
    return json::str(source, QStringLiteral("url"));
}

// Working lines come before failed ones, then faster before slower; ties keep their incoming
// order. An unmeasured line marked ok with speed 0 thus lands between the two groups.
QList<LineResult> rankLines(QList<LineResult> results) {
    std::stable_sort(results.begin(), results.end(), [](const LineResult& a, const LineResult& b) {
        if (a.ok != b.ok) return a.ok;
        return a.speed > b.speed;
    });
    return results;
}

// The leading sources keep their place, and a few of the others are drawn by a shuffle seeded from
// the file name, so the same file and list give the same choice. Short lists are fine, since mid()
// stops at the end.
QList<QJsonObject> firstPassSources(const QList<QJsonObject>& sources, const QString& fileName) {
    QList<QJsonObject> out = sources.mid(0, kFirstPassLeading);
    QList<QJsonObject> rest = sources.mid(kFirstPassLeading);
    const quint64 h = stableHash(fileName);
    std::mt19937 random(quint32(h ^ (h >> 32)));
    // Our own Fisher–Yates: the library's shuffle may differ between implementations.
    for (qsizetype i = rest.size() - 1; i > 0; --i) {
        const qsizetype j = qsizetype(random() % quint32(i + 1));
        rest.swapItemsAt(i, j);
    }
    out += rest.mid(0, kFirstPassShuffled);
    return out;
}

// Failed results count as tested too, and sources are compared by address alone.
QList<QJsonObject> untestedSources(const QList<QJsonObject>& sources, const QList<LineResult>& results) {
    QSet<QString> tested;
    for (const LineResult& r : results) tested.insert(sourceUrl(r.source));
    QList<QJsonObject> out;
    for (const QJsonObject& s : sources)
        if (!tested.contains(sourceUrl(s))) out << s;
    return out;
}

// The picked address comes first, then the other working ones in ranked order. With A and B
// working, C failed and B picked, the result is B, A. An index out of range or a failed pick gives
// an empty list.
QStringList startAddresses(const QList<LineResult>& ranked, int picked) {
    if (picked < 0 || picked >= ranked.size() || !ranked.at(picked).ok) return {};
    const QString first = sourceUrl(ranked.at(picked).source);
    QStringList out{first};
    for (int i = 0; i < ranked.size(); ++i) {
        const QString url = sourceUrl(ranked.at(i).source);
        if (i != picked && ranked.at(i).ok && url != first) out << url;
    }
    return out;
}

// Failures are remembered as well, so a dead line is not tried again until its record expires. A
// record with a missing or mistyped field counts as absent.
std::optional<LineResult> cachedLine(const ProbeSetup& setup, const QJsonObject& source) {
    if (!setup.prefs) return std::nullopt;
    const QString text = setup.prefs->getString(lineProbeKey(sourceUrl(source)));
    if (text.isEmpty()) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue at = o.value(QLatin1String("at"));
    const QJsonValue ok = o.value(QLatin1String("ok"));
    const QJsonValue speed = o.value(QLatin1String("speed"));
    const QJsonValue note = o.value(QLatin1String("note"));
    if (!at.isDouble() || !ok.isBool() || !speed.isDouble() || !note.isString()) return std::nullopt;
    if (nowOf(setup) - qint64(at.toDouble()) >= kProbeValidMs) return std::nullopt;
    return LineResult{source, speed.toDouble(), ok.toBool(), note.toString()};
}

QCoro::Task<LineResult> probeLine(QJsonObject source, ProbeSetup setup) {
    if (std::optional<LineResult> hit = cachedLine(setup, source)) co_return *hit;
    // Only an explicit false skips the measurement; a source without the key is probed. This
    // result is not stored.
    if (source.value(QLatin1String("probe")) == QJsonValue(false))
        co_return LineResult{source, 0, true, QStringLiteral("可手动选择")};

    const QString url = sourceUrl(source);
    LineResult failed{source, 0, false, kUnavailable};
    // Only web addresses are fetched; anything else is a line that does not work.
    if (!isHttpDownloadUrl(url)) {
        store(setup, url, failed);
        co_return failed;
    }
    QElapsedTimer clock;
    clock.start();
    auto* read = new HeadRead(url, setup);
    // The coroutine can resume from within done(), while finish() is still on the stack, so the
    // object must outlive that call; deleteLater leaves its deletion to the event loop.
    const std::unique_ptr<HeadRead, void (*)(HeadRead*)> gone(read, [](HeadRead* r) { r->deleteLater(); });
    // Awaited apart.
    auto finished = qCoro(read, &HeadRead::done);
    co_await std::move(finished);
    const qint64 ms = clock.elapsed();
    if (read->failed) {
        store(setup, url, failed);
        co_return failed;
    }
    // The time includes connecting and redirects, and the floor of 1 ms avoids dividing by zero.
    // For example, 524288 bytes in 250 ms give 2097152 bytes per second.
    const double speed = double(read->bytes) / double(std::max<qint64>(ms, 1)) * 1000;
    LineResult r{source, speed, true,
                 speedFmt(speed) + QStringLiteral(" · ") + QString::number(ms) + QStringLiteral("ms")};
    store(setup, url, r);
    co_return r;
}

#include "line_probe.moc"
