/*
 * Gives the app one object for talking to its server: requests go out through ApiHttp, answers are
 * kept in the Cache database, and the signed-in account is held here. I() creates the object on
 * first use, but prefs() and db() throw until init() has opened them. watch() shows a stored or
 * built-in copy first and fetches through get() when that is too old. The object can be deleted
 * while a coroutine waits, so coroutines that use members after a co_await check a QPointer first.
 */
#include "core/api.h"

#include "bv_version.h"
#include "core/api_http.h"
#include "core/api_json.h"
#include "core/api_token.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/safe_file_name.h"
#include "platform/host_context.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {

Api* g_api = nullptr;
std::function<qint64()> g_clock;

const QString kBadAuth = QStringLiteral("登录信息不完整，请重新登录");
const QString kPrefsWriteFailed = QStringLiteral("无法保存设置，请检查磁盘空间");

void destroyApi() {
    Api::resetForTests();
}

// Matches whole path parts only: "/auth", "/auth/login" and "/auth?x" pass, "/authors" does not.
// get() relies on it to keep these answers out of the cache.
bool isAuthPath(const QString& path) {
    return path == QLatin1String("/auth") || path.startsWith(QLatin1String("/auth/")) ||
           path.startsWith(QLatin1String("/auth?"));
}

// A file name as a multipart header may carry it: a safe base name without quotes,
// back-slashes or line breaks.
QByteArray safeUploadName(const QString& filePath) {
    const QString base = QFileInfo(filePath).fileName();
    if (base.isEmpty()) return QByteArrayLiteral("image");
    QString name = safeBaseName(base, kMaxNameBytes);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char('_');
    return name.toUtf8();
}

// A built-in copy under "assets/snapshot/"; none when missing or not JSON.
std::optional<QJsonValue> snapshotFile(const QString& name) {
    QFile f(HostContext::assetPath(QStringLiteral("snapshot/") + name));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return apijson::decode(f.readAll());
}

// Tells watch() to fetch again whatever the row's age, because the stored answer lacks its AI
// entry. A list that is missing or not an array counts as lacking it, and so does a record with
// the AI slug whose is_ai is absent, on any path.
bool outdated(const QString& path, const QJsonValue& value) {
    if (!value.isObject()) return false;
    const QJsonObject o = value.toObject();
    if (path == QLatin1String("/home") && !Api::_hasAi(o.value(QLatin1String("specials")))) return true;
    if (path == QLatin1String("/specials") && !Api::_hasAi(o.value(QLatin1String("items")))) return true;
    if (o.value(QLatin1String("slug")) == QLatin1String("brivane-ai") &&
        o.value(QLatin1String("is_ai")) != true)
        return true;
    if (path == QLatin1String("/categories") && !Api::_hasAi(o.value(QLatin1String("projects")))) return true;
    return false;
}

}  // namespace

Api& Api::I() {
    if (!g_api) {
        // Static, so that the routine is registered once even when resetForTests() has dropped the
        // object and I() builds another.
        static bool cleanupRegistered = false;
        g_api = new Api;
        if (!cleanupRegistered) {
            // Stops the database worker while the application object still exists.
            qAddPostRoutine(destroyApi);
            cleanupRegistered = true;
        }
    }
    return *g_api;
}

void Api::resetForTests() {
    Api* old = g_api;
    // Still reachable while its last coroutines finish.
    if (old) old->shutdown();
    g_api = nullptr;
    delete old;
}

// resetForTests() calls this and its delete then runs it again through the destructor, so both
// steps have to bear a second call.
void Api::shutdown() {
    // Waiting requests fail now and refuse their successors; the cache hands over its last
    // answers. Every coroutine thus runs to its end while everything it may touch is here.
    _http->shutdown();
    _db->settle();
}

Api::Api() : me(std::nullopt) {
    _http = new ApiHttp(configuredSite(), this);
    _db = new Cache(this);
}

Api::~Api() {
    shutdown();
}

// Makes one path segment from free text: "a/b" becomes "a%2Fb". Percent-encoding leaves dots as
// they are, so a text of dots only is spelled out by hand, ".." as "%2E%2E".
QString Api::seg(const QString& text) {
    // "." and ".." would step through the path instead of naming something.
    if (!text.isEmpty() && text.count(QLatin1Char('.')) == text.size())
        return QString(QStringLiteral("%2E")).repeated(text.size());
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString Api::configuredSite() {
    const QString env = qEnvironmentVariable("BRIVSTORE_SITE").trimmed();
    return env.isEmpty() ? QStringLiteral(BV_DEFAULT_SITE) : env;
}

QString Api::site() const {
    return _http->site();
}

QString Api::base() const {
    return _http->base();
}

qint64 Api::nowMs() {
    return g_clock ? g_clock() : QDateTime::currentMSecsSinceEpoch();
}

void Api::setClockForTests(std::function<qint64()> clock) {
    g_clock = std::move(clock);
}

void Api::setTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
    _http->setTimeouts(connect, receive);
}

void Api::setAnswerCapForTests(qint64 bytes) {
    _http->setAnswerCapForTests(bytes);
}

Prefs& Api::prefs() const {
    if (!_prefs) throw std::logic_error("Api::prefs before Api::init");
    return *_prefs;
}

Cache& Api::db() const {
    if (!_db->isOpen()) throw std::logic_error("Api::db before Api::init");
    return *_db;
}

// --- start-up ---

QCoro::Task<void> Api::init() {
    QPointer self(this);
    // A second caller during start-up does not run it again but waits for the signal and shares
    // the result, error included.
    if (_initRunning) {
        const auto [ok, error] = co_await qCoro(this, &Api::initFinished);
        if (!ok) throw ApiError(error);
        co_return;
    }
    _initRunning = true;
    bool ok = true;
    QString error;
    // Failures are turned into a message here so that the code below still runs: otherwise the
    // callers waiting on initFinished would not wake and _initRunning would stay set.
    try {
        co_await runInit();
    } catch (const ApiError& e) {
        ok = false;
        error = e.message;
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    // Reset before the signal, so that a caller woken by it can start init() again rather than
    // wait for a signal already sent.
    _initRunning = false;
    if (ok) _initialised = true;
    Q_EMIT initFinished(ok, error);
    if (!ok) throw ApiError(error);
}

QCoro::Task<void> Api::runInit() {
    QPointer self(this);
    // _prefs is set only after the file proved writable, so a failed start leaves it empty and the
    // next init() tries again. The token store works on this same object.
    if (!_prefs) {
        auto prefs = std::make_unique<Prefs>();
        if (!prefs->writable()) throw ApiError(QStringLiteral("无法打开设置文件"));
        _prefs = std::move(prefs);
        _tokens = std::make_unique<TokenStore>(*_prefs);
    }
    if (_http->site() != configuredSite()) {
        delete _http;
        _http = new ApiHttp(configuredSite(), this);
    }

    // Read into a local first: the object may be gone by the time the read ends, and then _token
    // must not be written.
    const QString token = co_await _tokens->read();
    if (!self) co_return;
    _token = token;

    _user.reset();
    if (_prefs->contains(prefkeys::user)) {
        const auto decoded = apijson::decode(_prefs->getString(prefkeys::user).toUtf8());
        if (decoded && decoded->isObject()) _user = decoded->toObject();
    }
    me.set(_token.isEmpty() ? std::nullopt : _user);

    if (!_db->isOpen()) {
        co_await _db->open(Cache::defaultPath());
        if (!self) co_return;
    }

    // A broken icon list leaves the set empty.
    _iconIds.clear();
    const std::optional<QJsonValue> icons = snapshotFile(QStringLiteral("icons.json"));
    if (icons && icons->isArray()) {
        QSet<qint64> ids;
        bool allInts = true;
        for (const QJsonValue& v : icons->toArray()) {
            // One entry that is not a whole number rejects the entire list: for [1, 2.5, 3] the
            // loop stops at 2.5, since 2 differs from 2.5, and _iconIds stays empty rather than
            // holding just 1.
            allInts = v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
            if (!allInts) break;
            ids.insert(qint64(v.toDouble()));
        }
        if (allInts) _iconIds = ids;
    }

    if (loggedIn()) startCommentRefresh();
}

// --- requests ---

QCoro::Task<QJsonValue> Api::request(QByteArray verb, QString path, QByteArray body) {
    // The parameters are taken by value because a coroutine can outlive its caller's temporaries.
    // The token is copied now, so a later sign-in does not change a request under way.
    ApiHttp::Call call;
    call.verb = std::move(verb);
    call.path = std::move(path);
    call.body = std::move(body);
    call.token = _token;
    co_return co_await _http->send(std::move(call));
}

QCoro::Task<QJsonValue> Api::get(QString path, bool save) {
    QPointer self(this);
    QJsonValue value = co_await request("GET", path, {});
    if (!self) co_return value;
    // Sign-in answers carry the token: never on disk.
    if (save && !isAuthPath(path)) {
        try {
            co_await _save(path, value);
        } catch (const ApiError&) {
            throw;
        } catch (const std::exception& e) {
            // Callers such as watch() catch ApiError alone, so other exceptions, for example the
            // logic_error of db(), are rewrapped.
            throw ApiError(QString::fromUtf8(e.what()));
        }
    }
    co_return value;
}

QCoro::Task<QJsonValue> Api::post(QString path, QJsonValue body) {
    co_return co_await request("POST", std::move(path), apijson::encode(body));
}

QCoro::Task<QJsonValue> Api::del(QString path) {
    co_return co_await request("DELETE", std::move(path), {});
}

QCoro::Task<QString> Api::uploadImage(QString filePath) {
    // Only the picked file itself: no folder, device or pipe behind its name.
    if (!QFileInfo(filePath).isFile()) throw ApiError(QStringLiteral("无法读取图片文件"));
    auto* file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        throw ApiError(QStringLiteral("无法读取图片文件"));
    }
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", QByteArrayLiteral("form-data; name=\"file\"; filename=\"") +
                                                 safeUploadName(filePath) + '"');
    // The type the bytes say, whatever the name claims.
    const QString mime = QMimeDatabase().mimeTypeForData(file).name();
    part.setRawHeader("Content-Type",
                      mime.isEmpty() ? QByteArray("application/octet-stream") : mime.toLatin1());
    part.setBodyDevice(file);
    // QHttpPart does not take ownership of its body device. As a child of the multipart, the file
    // lives for as long as the upload can read from it.
    file->setParent(multipart);
    multipart->append(part);

    ApiHttp::Call call;
    call.verb = "POST";
    call.path = QStringLiteral("/upload");
    call.multipart = multipart;
    call.token = _token;
    const QJsonValue answer = co_await _http->send(std::move(call));
    co_return json::str(json::toObj(answer), QStringLiteral("url"));
}

// --- sign-in ---

QString Api::deviceId() {
    const QString stored = prefs().getString(prefkeys::deviceId);
    // Any other length, such as the empty text of a first run, gets a new id: 32 hex digits of 4
    // bits each, 128 random bits.
    if (stored.size() == 32) return stored;
    static const char kHex[] = "0123456789abcdef";
    QString id;
    id.reserve(32);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < 32; ++i) id.append(QLatin1Char(kHex[rng->bounded(16)]));
    prefs().setString(prefkeys::deviceId, id);
    return id;
}

// Names the account for the comparison in setAuth(). A known user id gives "u:42", which stays the
// same when the token changes; otherwise the token stands in. The prefixes keep an id from
// matching an equal token.
QString Api::whoIsSignedIn() const {
    if (_token.isEmpty()) return {};
    const QString id = _user ? json::str(*_user, QStringLiteral("id")) : QString();
    return id.isEmpty() ? QStringLiteral("t:") + _token : QStringLiteral("u:") + id;
}

QCoro::Task<void> Api::setAuth(QJsonValue auth) {
    QPointer self(this);
    // The whole record is checked before anything changes.
    bool signIn = false;
    QString newToken;
    QJsonObject newUser;
    // Null, undefined or a record without a token means signing out. A token that is not a filled
    // text, or a user that is neither an object nor missing, is refused.
    if (auth.isObject()) {
        const QJsonObject record = auth.toObject();
        const QJsonValue token = record.value(QLatin1String("token"));
        if (!token.isUndefined() && !token.isNull()) {
            const QJsonValue user = record.value(QLatin1String("user"));
            if (!token.isString() || token.toString().isEmpty()) throw ApiError(kBadAuth);
            if (!user.isUndefined() && !user.isNull() && !user.isObject()) throw ApiError(kBadAuth);
            signIn = true;
            newToken = token.toString();
            newUser = user.toObject();
        }
    } else if (!auth.isNull() && !auth.isUndefined()) {
        throw ApiError(kBadAuth);
    }

    const QString before = whoIsSignedIn();
    if (signIn) {
        _token = newToken;
        _user = newUser;
        co_await _tokens->write(newToken);
        if (!self) co_return;
        if (!prefs().setString(prefkeys::user, QString::fromUtf8(apijson::encode(newUser))))
            throw ApiError(kPrefsWriteFailed);
    } else {
        _token.clear();
        _user.reset();
        co_await _tokens->clear();
        if (!self) co_return;
        if (!prefs().remove(prefkeys::user)) throw ApiError(kPrefsWriteFailed);
    }

    co_await _markStale(CacheWhere::UserRows);
    if (!self) co_return;
    // One account never sees another's personal lists.
    if (whoIsSignedIn() != before) {
        co_await db().removeWhere(CacheWhere::PersonalRows);
        if (!self) co_return;
    }

    // Listeners are told last, when the previous account's personal rows are already gone, so a
    // cached list read in response cannot show them.
    me.setAndNotify(loggedIn() ? std::optional<QJsonObject>(_user.value_or(QJsonObject())) : std::nullopt);
    if (loggedIn())
        startCommentRefresh();
    else
        commentUnread.set(0);
}

// Replaces the user record under the same token; unlike setAuth() it leaves cached rows alone.
QCoro::Task<void> Api::setUser(QJsonObject user) {
    _user = user;
    if (!prefs().setString(prefkeys::user, QString::fromUtf8(apijson::encode(user))))
        throw ApiError(kPrefsWriteFailed);
    me.setAndNotify(user);
    co_return;
}

// --- cache ---

QCoro::Task<void> Api::_save(QString path, QJsonValue data) {
    co_await db().save(path, data, nowMs());
}

QCoro::Task<std::optional<CacheRow>> Api::_row(QString path) {
    co_return co_await db().row(path);
}

QCoro::Task<void> Api::_markStale(CacheWhere where) {
    co_await db().markStale(where);
}

// Maps a path to its built-in file, or to an empty name when it has none: "/specials/12" gives
// "collection-12.json", "/apps/7" gives "apps/7.json". The whole path has to match, so an added
// query finds nothing, and of the path's own text just digits reach the file name.
QString Api::_snapName(const QString& path) {
    if (path == QLatin1String("/home")) return QStringLiteral("home.json");
    if (path == QLatin1String("/categories")) return QStringLiteral("categories.json");
    if (path == QLatin1String("/specials")) return QStringLiteral("collections.json");
    if (path == QLatin1String("/search/suggest?q=")) return QStringLiteral("hot.json");
    static const QRegularExpression special(QStringLiteral("^/specials/([0-9]+)$"));
    static const QRegularExpression app(QStringLiteral("^/apps/([0-9]+)$"));
    if (const auto m = special.match(path); m.hasMatch())
        return QStringLiteral("collection-") + m.captured(1) + QStringLiteral(".json");
    if (const auto m = app.match(path); m.hasMatch())
        return QStringLiteral("apps/") + m.captured(1) + QStringLiteral(".json");
    return {};
}

std::optional<QJsonValue> Api::snapshot(const QString& path) {
    const QString name = _snapName(path);
    if (name.isEmpty()) return std::nullopt;
    return snapshotFile(name);
}

bool Api::_hasAi(const QJsonValue& value) {
    if (!value.isArray()) return false;
    for (const QJsonValue& e : value.toArray()) {
        if (!e.isObject()) continue;
        const QJsonValue slug = e.toObject().value(QLatin1String("slug"));
        if (slug == QLatin1String("brivane-ai") || slug == QLatin1String("ai")) return true;
    }
    return false;
}

// Yields at most two values: the stored or built-in one, then the fetched one. A fetch follows
// when the row is missing, outdated or at least maxAge old: with t = 1000 and maxAge = 60000 the
// row suffices at 60999, while at 61000 a fetch is made.
QCoro::AsyncGenerator<QJsonValue> Api::watch(QString path, std::chrono::milliseconds maxAge) {
    QPointer self(this);
    const std::optional<CacheRow> row = co_await _row(path);
    if (!self) co_return;
    const bool isOutdated = row && outdated(path, row->value);
    std::optional<QJsonValue> shown;
    if (row) shown = row->value;
    if (!row || isOutdated) {
        // A built-in copy replaces an outdated row; without one the outdated row is still shown.
        if (std::optional<QJsonValue> snap = snapshot(path)) shown = std::move(snap);
    }
    if (shown) {
        co_yield *shown;
        if (!self) co_return;
    }
    const bool fetch = !row || isOutdated || nowMs() - row->t >= maxAge.count();
    if (!fetch) co_return;
    std::optional<QJsonValue> fresh;
    try {
        fresh = co_await get(path, true);
    } catch (const ApiError&) {
        // The error matters only when the reader has nothing to look at; otherwise the shown value
        // stands.
        if (!shown) throw;
    }
    if (!self) co_return;
    if (fresh) co_yield *fresh;
}

// co_return of a member would move it out (QCoro binds lvalues to its forwarding
// return_value), so the shared list is always handed out as a copy.
QCoro::Task<QJsonArray> Api::allApps() {
    QPointer self(this);
    // An empty _apps counts as not loaded, so the next call tries the sources again: first the
    // cached index, then the built-in one.
    if (!_apps.isEmpty()) co_return QJsonArray(_apps);
    std::optional<CacheRow> row;
    try {
        row = co_await _row(QString::fromLatin1(Cache::kIndexKey));
    } catch (const ApiError&) {
        // An unreadable cache falls back to the built-in index below.
    }
    if (!self) co_return QJsonArray();
    if (row && row->value.isArray()) {
        _apps = row->value.toArray();
        co_return QJsonArray(_apps);
    }
    const std::optional<QJsonValue> list = snapshotFile(QStringLiteral("apps.json"));
    if (list && list->isArray()) _apps = list->toArray();
    co_return QJsonArray(_apps);
}
