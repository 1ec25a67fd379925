#pragma once

#include "core/api_error.h"
#include "core/cache.h"
#include "core/observable.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcoroasyncgenerator.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Awaiting apart: g++ 12 destroys by-value arguments and temporaries that are built
// inside a co_await expression twice. Every awaited task in this program is therefore made
// in a statement of its own and then awaited with `co_await std::move(task)`; the places
// that do it say "awaited apart".

class ApiHttp;
class Prefs;
class TokenStore;

// The single gateway to the store's backend, the local cache, the sign-in state and the
// preferences. Backend records stay JSON values; every request failure is an ApiError.
class Api : public QObject {
    Q_OBJECT
public:
    static Api& I();
    // Tests: drops the instance (its worker thread included); the next I() builds a new one.
    static void resetForTests();
    // Ends what is still waiting (requests fail, the cache's last answers are handed over),
    // so that no coroutine outlives the gateway. Called before it goes.
    void shutdown();

    // A data value made safe as one path segment or query value.
    static QString seg(const QString& text);
    // BRIVSTORE_SITE from the environment when set, else the build setting.
    static QString configuredSite();
    QString site() const;
    // site + "/wp-json/brivstore/v1"
    QString base() const;

    // Opens the preferences, restores the sign-in, opens the cache and reads the built-in
    // icon ids. Safe to call again; concurrent calls share one run.
    QCoro::Task<void> init();
    bool initialised() const { return _initialised; }

    // Both throw std::logic_error before init.
    Prefs& prefs() const;
    Cache& db() const;

    // --- requests (paths begin with "/" and may carry a query) ---
    QCoro::Task<QJsonValue> get(QString path, bool save = true);
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = QJsonObject());
    QCoro::Task<QJsonValue> del(QString path);
    // POST "/upload" with the file as the form field "file"; answers the stored "url".
    QCoro::Task<QString> uploadImage(QString filePath);

    // --- sign-in ---
    bool loggedIn() const { return !_token.isEmpty(); }
    QString token() const { return _token; }
    std::optional<QJsonObject> user() const { return _user; }
    // 32 lower-case hex digits, made once per installation.
    QString deviceId();
    static QString deviceName() { return QStringLiteral("BvApp windows"); }
    // An AuthRecord signs in; null, a map without "token", or a null token signs out.
    // Throws ApiError (and changes nothing) for a record of the wrong shape.
    QCoro::Task<void> setAuth(QJsonValue auth);
    QCoro::Task<void> setUser(QJsonObject user);

    // --- cache ---
    QCoro::Task<void> _save(QString path, QJsonValue data);
    QCoro::Task<std::optional<CacheRow>> _row(QString path);
    QCoro::Task<void> _markStale(CacheWhere where);
    // The cached copy (or the built-in snapshot) first, then the network's when the row is
    // missing, outdated or at least maxAge old. A fetch failure ends the stream silently
    // when something was shown, else it is thrown from the stream.
    QCoro::AsyncGenerator<QJsonValue> watch(QString path, std::chrono::milliseconds maxAge);
    // The full catalogue index: memory, else the cached row, else the built-in snapshot.
    QCoro::Task<QJsonArray> allApps();
    // "home.json" for "/home" and so on; "" when the path has no snapshot.
    static QString _snapName(const QString& path);
    static std::optional<QJsonValue> snapshot(const QString& path);
    static bool _hasAi(const QJsonValue& value);
    const QSet<qint64>& iconIds() const { return _iconIds; }

    // --- sync, index and local lists ---
    QCoro::Task<void> sync(bool force = false);
    QCoro::Task<bool> syncAllApps(bool force = false);
    QCoro::Task<void> _patchCachedCards(QJsonArray cards);
    QCoro::Task<void> refreshCommentUnread();
    QCoro::Task<void> markCommentsRead();
    void pushLocal(const QString& key, const QJsonObject& item,
                   const std::optional<QJsonObject>& extra = std::nullopt);
    QJsonArray localList(const QString& key) const;

    const QJsonArray& apps() const { return _apps; }
    // The changed cards of the last sync that brought changes.
    const QJsonArray& changed() const { return _changed; }
    qint64 lastSync() const { return _lastSync; }
    bool syncing() const { return _syncing; }

    Observable<std::optional<QJsonObject>> me;
    Observable<int> commentUnread{0};
    Observable<int> dataVersion{0};
    Observable<int> pulse{0};
    Observable<int> online{0};

    // Epoch milliseconds; tests replace the clock to step over the time rules.
    static qint64 nowMs();
    static void setClockForTests(std::function<qint64()> clock);
    void setTimeoutsForTests(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
    // One cap on what is read of every answer (0: each path's own).
    void setAnswerCapForTests(qint64 bytes);

Q_SIGNALS:
    void initFinished(bool ok, QString error);

private:
    Api();
    ~Api() override;
    QCoro::Task<void> runInit();
    QCoro::Task<QJsonValue> request(QByteArray verb, QString path, QByteArray body);
    void startCommentRefresh();
    QString whoIsSignedIn() const;
    QCoro::Task<void> runSync();

    ApiHttp* _http = nullptr;
    std::unique_ptr<Prefs> _prefs;
    std::unique_ptr<TokenStore> _tokens;
    Cache* _db = nullptr;
    QString _token;
    std::optional<QJsonObject> _user;
    QSet<qint64> _iconIds;
    QJsonArray _apps;
    QJsonArray _changed;
    qint64 _lastSync = 0;
    bool _syncing = false;
    bool _initialised = false;
    bool _initRunning = false;
};
