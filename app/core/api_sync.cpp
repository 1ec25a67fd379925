// Api: incremental sync, the catalogue index, unread comment replies and local lists.
#include "core/api.h"

#include "core/api_json.h"
#include "core/cache_patch.h"
#include "core/json.h"
#include "core/prefs.h"
#include "core/prefs_keys.h"
#include "core/release_apart.h"
#include "core/text_cut.h"
#include "core/workers.h"

#include <QHash>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 kSyncThrottleMs = 60000;
constexpr qint64 kIndexMaxAgeMs = 21600000;
constexpr int kLocalListMax = 80;
// What an entry keeps of its texts: more than any screen shows of a kept entry (a card's
// line, a page's folded start), so a backend text of megabytes is not written again with
// every setting.
constexpr qsizetype kLocalTextUnits = 2000;

const QString kSyncAt = QString(prefkeys::syncAt);

qint64 truncated(double d) {
    return std::isfinite(d) ? json::truncToInt(d) : 0;
}

// A count from outside, held in an int: beyond its range it clamps.
int clampedCount(qint64 v) {
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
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
            // The index is merged on a worker while the cached pages are patched on the
            // database's; only the finished list comes back here.
            QFuture<QJsonArray> merged =
                QtConcurrent::run(&workers::pool(), cachepatch::mergeIndex, list, changedCards,
                                  QSet<qint64>(deletedIds.cbegin(), deletedIds.cend()));
            // Awaited apart.
            QCoro::Task<void> patched = _patchCachedCards(changedCards);
            co_await std::move(patched);
            if (!self) co_return;
            const QJsonArray next = co_await merged;
            if (!self) co_return;
            releaseApart(std::move(list));
            for (const qint64 id : std::as_const(deletedIds)) {
                co_await db().remove(QStringLiteral("/apps/%1").arg(id));
                if (!self) co_return;
            }
            releaseApart(std::exchange(_apps, next));
            co_await _save(QString::fromLatin1(Cache::kIndexKey), next);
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
            std::optional<CacheRow> row = co_await _row(QString::fromLatin1(Cache::kIndexKey));
            if (!self) co_return false;
            const bool fresh = row && nowMs() - row->t < kIndexMaxAgeMs;
            // Only its age was wanted.
            if (row) releaseApart(std::move(row->value));
            if (fresh) co_return true;
        }
        const QJsonValue answer = co_await get(QStringLiteral("/apps/index"), false);
        if (!self) co_return false;
        const QJsonValue items = answer.toObject().value(QLatin1String("items"));
        if (!items.isArray()) co_return false;
        co_await _save(QString::fromLatin1(Cache::kIndexKey), items);
        if (!self) co_return false;
        releaseApart(std::exchange(_apps, items.toArray()));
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
    for (const char* k : {"id", "title", "icon", "summary"}) {
        const QLatin1String field(k);
        QJsonValue v = orNull(item.value(field));
        if (v.isString() && (field == "title" || field == "summary")) {
            // Read out once: every read of a text from a JSON map copies it.
            const QString text = v.toString();
            if (text.size() > kLocalTextUnits) v = textcut::head(text, kLocalTextUnits) + QChar(0x2026);
        }
        entry.insert(field, v);
    }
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
