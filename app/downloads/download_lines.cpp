/*
 * Turns mirror descriptions into measured and ordered download lines. A line is a JSON object
 * whose template has a slot for the wanted address; builtInLines fills it to get a test address,
 * mergeLines joins backend and built-in lines, and LineClient::test times one of them. The speeds
 * come back keyed by the line's "key", which sortByResults uses to put fast lines first. Both
 * requests of LineClient follow one path: create a Fetch, track its reply, await it, then check
 * that reply and client still exist before reading anything.
 */
#include "downloads/download_lines.h"

#include "core/fmt.h"
#include "core/json.h"
#include "downloads/download_packages.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// The public archive every built-in line is measured with.
const QString kTestArchivePath = QStringLiteral("/git/git/archive/refs/tags/v2.48.1.zip");
const QString kUrlSlot = QStringLiteral("{url}");
// A JSON answer of GitHub's API is far smaller; anything bigger is not one.
constexpr qint64 kJsonLimit = 8 << 20;

struct Shipped {
    const char* key;
    const char* name;
    const char* host;
};

// Public mirror services that fetch a GitHub address given after their own host.
constexpr Shipped kShipped[] = {
    {"ghproxy", "GhProxy 主线", "ghproxy.net"},
    {"ghfast", "GhFast 高速", "ghfast.top"},
    {"ghproxycom", "GhProxy 国际", "gh-proxy.com"},
    {"moeyy", "Moeyy 加速", "github.moeyy.xyz"},
    {"llkk", "LLKK 线路", "gh.llkk.cc"},
    {"ddlc", "DDLC 线路", "gh.ddlc.top"},
    {"consh", "Con.sh 线路", "gh.con.sh"},
    {"ghps", "GHPS 线路", "ghps.cc"},
    {"gitmirror", "GitMirror 镜像", "hub.gitmirror.com"},
    {"ygxz", "YGXZ 线路", "gh-proxy.ygxz.in"},
    {"h233", "H233 线路", "gh.h233.eu.org"},
    {"886", "886 线路", "git.886.be"},
    {"ur1", "UR1 线路", "github.ur1.fun"},
    {"ghproxycc", "GhProxy 备用", "ghproxy.cc"},
    {"mirrorgh", "Mirror 加速", "mirror.ghproxy.com"},
    {"kkgithub", "KKGitHub 镜像", "kkgithub.com"},
    {"jsdmirror", "JSD 镜像", "cdn.jsdmirror.com"},
    {"gh99988866", "99988866 线路", "gh.api.99988866.xyz"},
    {"dgithub", "DGitHub 线路", "dgithub.xyz"},
};

// Keeps scheme, host and an explicit port. No slash is left at the end, so a path that starts with
// one can be appended directly.
QString originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::StripTrailingSlash);
}

// A development override: an http(s) address with a host, else none.
std::optional<QUrl> overrideUrl(const char* name) {
    // An unset variable reads as empty text and so leaves the defaults in force.
    const QString text = qEnvironmentVariable(name).trimmed();
    if (text.isEmpty() || !isHttpDownloadUrl(text)) return std::nullopt;
    return QUrl(text);
}

// Only the first slot is filled, and it is located before the address goes in, so slot text inside
// the address stays as it is. A pattern without a slot comes back unchanged.
QString fillTemplate(const QString& pattern, const QString& address) {
    QString out = pattern;
    const qsizetype at = out.indexOf(kUrlSlot);
    if (at >= 0) out.replace(at, kUrlSlot.size(), address);
    return out;
}

// One GET with the client's waits: the connect wait until the request is out (again after
// every redirect), the receive wait between data, and an overall deadline. The body is
// kept up to `limit`; reaching it ends the request.
class Fetch : public QObject {
public:
    Fetch(QNetworkAccessManager* manager, const QString& url, const LineClient::Timing& timing,
          QList<QPair<QByteArray, QByteArray>> headers, qint64 limit)
        : _limit(limit) {
        QNetworkRequest request{QUrl(url)};
        // Follows redirects from http to https but refuses those from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(LineClient::kMaxRedirects);
        // Qt aborts the reply itself when this wait runs out, so a stall shows up as a reply error
        // and not in `failed`.
        request.setTransferTimeout(int(timing.receiveTimeout.count()));
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        reply = manager->get(request);
        // Makes the reply the owner: deleting it also frees this object, its timers and its body,
        // so callers delete the reply alone.
        setParent(reply);

        _connect.setSingleShot(true);
        _connect.setInterval(timing.connectTimeout);
        _deadline.setSingleShot(true);
        _deadline.setInterval(timing.deadline);
        connect(&_connect, &QTimer::timeout, this, [this] { fail(); });
        connect(&_deadline, &QTimer::timeout, this, [this] { fail(); });
        connect(reply, &QNetworkReply::requestSent, this, [this] { _connect.stop(); });
        connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
            if (!isHttpDownloadUrl(to.toString())) return fail();
            // A redirect means a new request, perhaps to another host, so the connect wait begins
            // again. The overall deadline keeps running.
            _connect.start();
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
        _connect.start();
        _deadline.start();
    }

    QNetworkReply* reply = nullptr;
    QByteArray body;
    bool full = false;    // the limit was reached: the request was ended on purpose
    bool failed = false;  // a wait ran out, or a redirect left http(s)

private:
    void take() {
        if (full || failed) return;
        // Reads no more than what is left: with 10 bytes to go and 50 waiting it takes 10, and the
        // body never passes the limit.
        body += reply->read(_limit - body.size());
        if (body.size() < _limit) return;
        // Set before abort(), which emits finished() at once and can resume the awaiting method
        // inside that call; it must already see that the end was intended. fail() keeps the same
        // order.
        full = true;
        stopTimers();
        reply->abort();
    }
    void fail() {
        // The first outcome wins, so a late timer can't turn a full body into a failure.
        if (full || failed) return;
        failed = true;
        stopTimers();
        if (!reply->isFinished()) reply->abort();
    }
    void stopTimers() {
        _connect.stop();
        _deadline.stop();
    }

    qint64 _limit;
    QTimer _connect;
    QTimer _deadline;
};

// Gives 0 when no HTTP status arrived, which the range checks of both callers reject.
int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

QString GithubHosts::webHost() const {
    return web.host().toLower();
}

// QUrl gives -1 when the address names no port, and then the host stands alone.
QString GithubHosts::webAuthority() const {
    return web.port() > 0 ? webHost() + QLatin1Char(':') + QString::number(web.port()) : webHost();
}

// `path` must bring its own leading slash.
QString GithubHosts::webAddress(const QString& path) const {
    return originOf(web) + path;
}

// Unlike webAddress this keeps the base's own path, so a base ending in /api stays in front of
// `path`.
QString GithubHosts::apiAddress(const QString& path) const {
    return api.toString(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment) + path;
}

QString GithubHosts::rawAddress(const QString& path) const {
    return raw.toString(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment) + path;
}

// The added dot limits the match to real subdomains: with the own host "a.b", "x.a.b" matches and
// "xa.b" doesn't. An empty own host matches nothing.
bool GithubHosts::isWebHost(const QString& host) const {
    const QString h = host.toLower();
    const QString own = webHost();
    return !own.isEmpty() && (h == own || h.endsWith(QLatin1Char('.') + own));
}

QList<QJsonObject> AcceleratorSetup::shippedLines() {
    QList<QJsonObject> out;
    for (const Shipped& s : kShipped) {
        const QString host = QString::fromLatin1(s.host);
        out << QJsonObject{{"key", QString::fromLatin1(s.key)},
                           {"name", QString::fromUtf8(s.name)},
                           {"host", host},
                           {"template", QStringLiteral("https://") + host + QStringLiteral("/{url}")}};
    }
    return out;
}

AcceleratorSetup AcceleratorSetup::fromEnvironment() {
    AcceleratorSetup setup;
    setup.builtInLines = shippedLines();
    // One override moves all three addresses to the same origin, where the paths /api and /raw
    // tell them apart.
    if (const auto github = overrideUrl("BRIVSTORE_GITHUB")) {
        setup.github.web = QUrl(originOf(*github));
        setup.github.api = QUrl(originOf(*github) + QStringLiteral("/api"));
        setup.github.raw = QUrl(originOf(*github) + QStringLiteral("/raw"));
    }
    if (const auto mirrors = overrideUrl("BRIVSTORE_MIRRORS")) {
        const QString prefix =
            mirrors->toString(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment);
        // Every line now goes through the one prefix, with its host as a path segment. The "host"
        // field is left alone, so mergeLines still sees separate lines.
        for (QJsonObject& line : setup.builtInLines)
            line.insert(QStringLiteral("template"), prefix + QLatin1Char('/') +
                                                        json::str(line, QStringLiteral("host")) +
                                                        QStringLiteral("/{url}"));
    }
    return setup;
}

QList<QJsonObject> builtInLines(const AcceleratorSetup& setup) {
    const QString archive = setup.github.webAddress(kTestArchivePath);
    QList<QJsonObject> out;
    // A copy, so the setup keeps its lines without test addresses.
    for (QJsonObject line : setup.builtInLines) {
        line.insert(QStringLiteral("test_url"),
                    fillTemplate(json::str(line, QStringLiteral("template")), archive));
        out << line;
    }
    return out;
}

QString lineHost(const QJsonObject& line) {
    const QJsonValue host = line.value(QLatin1String("host"));
    // The test address is consulted only when "host" is missing or null. Lower case makes the
    // comparison in mergeLines ignore case.
    if (!host.isUndefined() && !host.isNull()) return json::text(host).toLower();
    return QUrl(json::str(line, QStringLiteral("test_url"))).host().toLower();
}

QList<QJsonObject> mergeLines(const QJsonArray& backendLines, const QList<QJsonObject>& builtIns) {
    QList<QJsonObject> all;
    for (const QJsonValue& v : backendLines) all << v.toObject();
    // Order decides here: the first line of a host is kept, so a backend line replaces a built-in
    // one with the same host.
    all << builtIns;
    QSet<QString> seen;
    QList<QJsonObject> out;
    for (const QJsonObject& line : std::as_const(all)) {
        const QString host = lineHost(line);
        if (host.isEmpty() || seen.contains(host)) continue;
        seen.insert(host);
        out << line;
    }
    return out;
}

// No value means a malformed answer, which callers can tell from an answer without "lines"; that
// one is valid and yields the built-in lines. A "lines" that is null counts as malformed.
std::optional<QList<QJsonObject>> linesFromAnswer(const QJsonValue& answer,
                                                  const QList<QJsonObject>& builtIns) {
    if (!answer.isObject()) return std::nullopt;
    const QJsonValue lines = answer.toObject().value(QLatin1String("lines"));
    if (lines.isUndefined()) return mergeLines({}, builtIns);
    if (!lines.isArray()) return std::nullopt;
    return mergeLines(lines.toArray(), builtIns);
}

LineSpeed LineSpeed::measured(qint64 bytes, qint64 ms) {
    if (bytes < 1) return failed(ms);
    // The lower bound prevents a division by zero. 65536 bytes in 500 ms are 64 KB in 0.5 s, so
    // 128 KB/s. The stored time stays unclamped.
    const double t = double(std::clamp<qint64>(ms, 1, 999999));
    return {true, ms, double(bytes) / 1024.0 / (t / 1000.0)};
}

QString LineSpeed::label() const {
    // A negative time marks a measurement still running, so it is tested before `ok`.
    if (ms < 0) return QStringLiteral("测速中…");
    if (!ok) return QStringLiteral("不可用");
    // The unit is chosen before rounding: 1536 becomes 1.5 MB/s, while 1023.6 is shown as 1024
    // KB/s.
    if (kbps >= 1024) return fmt::fixed1(kbps / 1024) + QStringLiteral(" MB/s");
    return QString::number(std::llround(kbps)) + QStringLiteral(" KB/s");
}

// Failed and unmeasured items rank alike, behind all measured ones, and the stable sort keeps
// their given order. With A failed, B at 300, C unmeasured and D at 900 the result is D, B, A, C.
QList<QJsonObject> sortByResults(QList<QJsonObject> items, const LineResults& results) {
    const auto resultOf = [&](const QJsonObject& item) -> std::optional<LineSpeed> {
        const auto it = results.constFind(json::str(item, QStringLiteral("key")));
        if (it == results.cend() || !it->ok) return std::nullopt;
        return *it;
    };
    std::stable_sort(items.begin(), items.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const auto ra = resultOf(a);
        const auto rb = resultOf(b);
        if (ra && !rb) return true;
        // Two items without a speed must compare as equal, or the ordering would be inconsistent
        // and the sort undefined.
        if (!ra || !rb) return false;
        return ra->kbps > rb->kbps;
    });
    return items;
}

QList<QJsonObject> sortedSources(const QJsonObject& asset, const LineResults& results) {
    QList<QJsonObject> sources;
    for (const QJsonValue& v : json::arr(asset, QStringLiteral("sources"))) sources << v.toObject();
    return sortByResults(std::move(sources), results);
}

// `size` is the loop's step and must be at least 1. Seven lines with size 3 give batches of 3, 3
// and 1.
QList<QList<QJsonObject>> lineBatches(const QList<QJsonObject>& lines, int size) {
    QList<QList<QJsonObject>> out;
    for (qsizetype i = 0; i < lines.size(); i += size) out << lines.mid(i, size);
    return out;
}

LineClient::LineClient(QObject* parent) : LineClient(Timing{}, parent) {}

LineClient::LineClient(Timing timing, QObject* parent)
    : QObject(parent), _timing(timing), _manager(new QNetworkAccessManager(this)) {}

LineClient::~LineClient() {
    // Set before the aborts, because they can resume test() or getObject() inside this destructor.
    // QPointers to the client are still valid then, so this flag is what tells those methods to
    // stop.
    _closing = true;
    // Ends every request now, so that no awaiting caller outlives the client.
    const QList<QPointer<QNetworkReply>> running = _running;
    for (const QPointer<QNetworkReply>& reply : running)
        if (reply && !reply->isFinished()) reply->abort();
}

void LineClient::track(QNetworkReply* reply) {
    // Drops ended and deleted replies on each new request, so the list doesn't grow with the
    // number of requests made.
    _running.removeIf([](const QPointer<QNetworkReply>& r) { return !r || r->isFinished(); });
    _running << reply;
}

// Never reports a failed request by throwing: each failure returns a failed LineSpeed with the
// time spent, so one dead line can't break a caller's loop.
QCoro::Task<LineSpeed> LineClient::test(QJsonObject line) {
    QPointer self(this);
    QElapsedTimer clock;
    clock.start();
    const QJsonValue address = line.value(QLatin1String("test_url"));
    const QString url =
        address.isUndefined() || address.isNull() ? QStringLiteral("null") : json::text(address);
    if (!isHttpDownloadUrl(url)) co_return LineSpeed::failed(clock.elapsed());

    // The range asks for the first 64 KB. A server that ignores it and sends the whole archive is
    // cut off by the kTestBytes limit.
    auto* fetch = new Fetch(_manager, url, _timing, {{"Range", "bytes=0-65535"}}, kTestBytes);
    QPointer<QNetworkReply> reply(fetch->reply);
    track(reply);
    co_await reply.data();
    // Taken right after the await, so the time covers connecting, redirects and transfer but not
    // the checks below.
    const qint64 ms = clock.elapsed();
    if (!reply) co_return LineSpeed::failed(ms);
    // deleteLater() because this code may be running inside the reply's own finished() signal. The
    // Fetch is the reply's child and so stays readable until the method ends.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> gone(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    if (!self || _closing || fetch->failed) co_return LineSpeed::failed(ms);
    const int status = statusOf(reply);
    if (status < 200 || status > 399) co_return LineSpeed::failed(ms);
    // A full body was ended by abort(), which leaves an error on the reply, so the error counts
    // only for a request that ended by itself. Data still buffered after the last readyRead is
    // then collected.
    if (!fetch->full) {
        if (reply->error() != QNetworkReply::NoError) co_return LineSpeed::failed(ms);
        fetch->body += reply->read(kTestBytes - fetch->body.size());
    }
    co_return LineSpeed::measured(fetch->body.size(), ms);
}

// Every failure throws, in contrast to test(), so a returned object means a success status and a
// body that was either blank or a JSON object.
QCoro::Task<QJsonObject> LineClient::getObject(QString url) {
    QPointer self(this);
    if (!isHttpDownloadUrl(url)) throw std::runtime_error("not an http(s) address");
    auto* fetch = new Fetch(_manager, url, _timing, {{"Accept", "application/vnd.github+json"}}, kJsonLimit);
    QPointer<QNetworkReply> reply(fetch->reply);
    track(reply);
    co_await reply.data();
    if (!reply) throw std::runtime_error("request gone");
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> gone(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    // Reaching the limit is a failure here, since JSON that was cut off can't be parsed. `self` is
    // tested first because _closing belongs to the client.
    if (!self || _closing || fetch->failed || fetch->full || reply->error() != QNetworkReply::NoError)
        throw std::runtime_error("request failed");
    const int status = statusOf(reply);
    if (status < 200 || status > 299) throw std::runtime_error("error status");
    fetch->body += reply->read(kJsonLimit - fetch->body.size());
    // A success without content counts as an empty object; the parser would report it as an error.
    if (fetch->body.trimmed().isEmpty()) co_return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(fetch->body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("not a JSON map");
    co_return doc.object();
}
