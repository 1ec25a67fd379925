// Api: incremental sync, the catalogue index, unread comment replies and local lists.
#include "core/api.h"

#include "core/api_json.h"
#include "core/cache_patch.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"

#include <QHash>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSyncThrottleMs = 60000;
constexpr qint64 kIndexMaxAgeMs = 21600000;
constexpr int kLocalListMax = 80;

const QString kSyncAt = QString(prefkeys::syncAt);

qint64 truncated(double d) {
    return std::isfinite(d) ? json::truncToInt(d) : 0;
}

// A count from outside, held in an int: beyond its range it clamps.
int clampedCount(qint64 v) {
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Each changed card replaces the first entry with its id, or goes to the front; new cards
// thus end up first in reverse answer order. Positions are indexed once: the index holds
// thousands of apps.
QJsonArray mergeCards(QJsonArray list, const QJsonArray& cards) {
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = cachepatch::idKey(list.at(i).toObject().value(QLatin1String("id")));
        if (!key.isEmpty() && !at.contains(key)) at.insert(key, i);
    }
    QList<QJsonValue> front;  // in insertion order; reversed onto the list at the end
    QHash<QString, qsizetype> frontAt;
    for (const QJsonValue& c : cards) {
        const QString key = cachepatch::idKey(c.toObject().value(QLatin1String("id")));
        if (const auto f = frontAt.constFind(key); !key.isEmpty() && f != frontAt.constEnd()) {
            front[*f] = c;
        } else if (const auto o = at.constFind(key); !key.isEmpty() && o != at.constEnd()) {
            list.replace(*o, c);
        } else {
            if (!key.isEmpty()) frontAt.insert(key, front.size());
            front.append(c);
        }
    }
    if (front.isEmpty()) return list;
    QJsonArray out;
    for (auto it = front.crbegin(); it != front.crend(); ++it) out.append(*it);
    for (const QJsonValue& v : std::as_const(list)) out.append(v);
    return out;
}

QJsonValue orNull(const QJsonValue& v) {
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

}  // namespace

QCoro::Task<void> Api::sync(bool force) {
    if (_syncing) co_return;
    if (!force && _lastSync > 0 && nowMs() - _lastSync < kSyncThrottleMs) co_return;
    QPointer self(this);
    _syncing = true;
    _lastSync = nowMs();
    // Whatever ends this run, a throw of any kind included, ends the single flight:
    // a flag left set would drop every later sync.
    const auto endFlight = qScopeGuard([this, self] {
        if (self) _syncing = false;
    });
    bool notFound = false;
    try {
        co_await runSync();
    } catch (const ApiError& e) {
        notFound = e.status == 404;
    } catch (const std::exception&) {
        // Background work keeps the previous state.
    }
    if (!self || !notFound) co_return;
    // A failure to mark the home page reaches the caller, after the flag is reset.
    co_await _markStale(CacheWhere::HomePage);
    if (self) dataVersion.set(dataVersion.value() + 1);
}

QCoro::Task<void> Api::runSync() {
    QPointer self(this);
    const qint64 since = prefs().getInt(kSyncAt, 0);
    const QJsonValue answer =
        co_await get(QStringLiteral("/sync?since=%1&did=%2").arg(since).arg(seg(deviceId())), false);
    if (!self) co_return;
    if (!answer.isObject()) throw ApiError(QStringLiteral("同步数据格式有误"));
    const QJsonObject r = answer.toObject();
    _changed = QJsonArray();

    const QJsonValue onlineInfo = r.value(QLatin1String("online"));
    if (onlineInfo.isObject()) {
        const QJsonValue today = onlineInfo.toObject().value(QLatin1String("today"));
        if (today.isDouble()) online.set(clampedCount(truncated(today.toDouble())));
    }
    const QJsonValue now = r.value(QLatin1String("now"));
    const qint64 serverNow = now.isDouble() ? truncated(now.toDouble()) : nowMs() / 1000;

    bool somethingChanged = false;
    if (r.value(QLatin1String("full")) == true) {
        const bool ok = co_await syncAllApps(true);
        if (!self || !ok) co_return;
        co_await _markStale(CacheWhere::AllButIndex);
        if (!self) co_return;
        somethingChanged = true;
    } else {
        QJsonArray changedCards;
        for (const QJsonValue& c : json::arr(r, QStringLiteral("changed")))
            if (c.isObject()) changedCards.append(c);
        QList<qint64> deletedIds;
        for (const QJsonValue& d : json::arr(r, QStringLiteral("deleted"))) {
            if (!d.isDouble()) continue;
            const qint64 id = truncated(d.toDouble());
            if (!deletedIds.contains(id)) deletedIds.append(id);
        }

        if (!changedCards.isEmpty() || !deletedIds.isEmpty()) {
            _changed = changedCards;
            QJsonArray list = co_await allApps();
            if (!self) co_return;
            list = mergeCards(list, changedCards);
            co_await _patchCachedCards(changedCards);
            if (!self) co_return;

            if (!deletedIds.isEmpty()) {
                QJsonArray kept;
                for (const QJsonValue& e : std::as_const(list)) {
                    const QJsonValue id = e.toObject().value(QLatin1String("id"));
                    if (!id.isDouble() || !deletedIds.contains(truncated(id.toDouble()))) kept.append(e);
                }
                list = kept;
            }
            for (const qint64 id : std::as_const(deletedIds)) {
                co_await db().remove(QStringLiteral("/apps/%1").arg(id));
                if (!self) co_return;
            }
            _apps = list;
            co_await _save(QString::fromLatin1(Cache::kIndexKey), list);
            if (!self) co_return;
            somethingChanged = true;
        }

        if (r.value(QLatin1String("home")) == true) {
            co_await _markStale(CacheWhere::CataloguePages);
            if (!self) co_return;
            somethingChanged = true;
        }
    }

    if (!prefs().setInt(kSyncAt, serverNow)) throw ApiError(QStringLiteral("无法保存同步时间"));
    if (somethingChanged) dataVersion.set(dataVersion.value() + 1);
}

QCoro::Task<bool> Api::syncAllApps(bool force) {
    QPointer self(this);
    try {
        if (!force) {
            const std::optional<CacheRow> row = co_await _row(QString::fromLatin1(Cache::kIndexKey));
            if (!self) co_return false;
            if (row && nowMs() - row->t < kIndexMaxAgeMs) co_return true;
        }
        const QJsonValue answer = co_await get(QStringLiteral("/apps/index"), false);
        if (!self) co_return false;
        const QJsonValue items = answer.toObject().value(QLatin1String("items"));
        if (!items.isArray()) co_return false;
        co_await _save(QString::fromLatin1(Cache::kIndexKey), items);
        if (!self) co_return false;
        _apps = items.toArray();
        if (!force) dataVersion.set(dataVersion.value() + 1);
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<void> Api::_patchCachedCards(QJsonArray cards) {
    if (cards.isEmpty()) co_return;
    co_await db().patchCards(cards);
}

void Api::startCommentRefresh() {
    auto task = refreshCommentUnread();
    Q_UNUSED(task);
}

QCoro::Task<void> Api::refreshCommentUnread() {
    QPointer self(this);
    if (!loggedIn()) {
        commentUnread.set(0);
        co_return;
    }
    const QString sentWith = _token;
    QJsonValue answer;
    try {
        answer = co_await get(QStringLiteral("/me/comments/unread"), false);
    } catch (const std::exception&) {
        co_return;
    }
    // An answer for an account that has since signed out or changed is not ours.
    if (!self || _token != sentWith) co_return;
    commentUnread.set(clampedCount(json::integer(answer.toObject(), QStringLiteral("unread"), 0)));
}

QCoro::Task<void> Api::markCommentsRead() {
    QPointer self(this);
    if (!loggedIn()) co_return;
    const QString sentWith = _token;
    try {
        co_await post(QStringLiteral("/me/comments/read"));
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || _token != sentWith) co_return;
    commentUnread.set(0);
}

void Api::pushLocal(const QString& key, const QJsonObject& item, const std::optional<QJsonObject>& extra) {
    const QJsonValue id = orNull(item.value(QLatin1String("id")));
    const QJsonValue name = extra ? orNull(extra->value(QLatin1String("name"))) : QJsonValue();
    QJsonArray entries;
    for (const QJsonValue& e : localList(key)) {
        const QJsonObject o = e.toObject();
        const bool sameId = orNull(o.value(QLatin1String("id"))) == id;
        const bool sameName = !extra || orNull(o.value(QLatin1String("name"))) == name;
        if (!(sameId && sameName)) entries.append(o);
    }
    QJsonObject entry;
    for (const char* k : {"id", "title", "icon", "summary"})
        entry.insert(QLatin1String(k), orNull(item.value(QLatin1String(k))));
    entry.insert(QStringLiteral("t"), double(nowMs()));
    if (extra)
        for (auto it = extra->constBegin(); it != extra->constEnd(); ++it) entry.insert(it.key(), it.value());
    entries.prepend(entry);
    while (entries.size() > kLocalListMax) entries.removeLast();
    prefs().setString(key, QString::fromUtf8(apijson::encode(entries)));
}

QJsonArray Api::localList(const QString& key) const {
    const std::optional<QJsonValue> decoded =
        apijson::decode(prefs().getString(key, QStringLiteral("[]")).toUtf8());
    if (!decoded || !decoded->isArray()) return {};
    const QJsonArray list = decoded->toArray();
    for (const QJsonValue& e : list)
        if (!e.isObject()) return {};
    return list;
}
