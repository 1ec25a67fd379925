#include "catalog/lists_logic.h"

#include "core/json.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lists {

namespace {

const QString kId = QStringLiteral("id");

// An id that is a whole number; the local list cannot be built from anything else.
std::optional<qint64> integerId(const QJsonObject& app) {
    const QJsonValue v = app.value(kId);
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.007199254740992e15) return std::nullopt;
    return qint64(d);
}

bool listHas(const QJsonValue& list, const QString& wanted) {
    for (const QJsonValue& e : list.toArray())
        if (json::text(e, QString()).toLower() == wanted) return true;
    return false;
}

bool keep(const QJsonObject& app, const QueryPairs& query, const QString& title) {
    const QString type = json::str(app, QStringLiteral("type"));
    if (has(query, QStringLiteral("type")) && type != value(query, QStringLiteral("type"))) return false;
    if (!has(query, QStringLiteral("tax"))) return true;
    const QString tax = value(query, QStringLiteral("tax"));
    if (tax == QLatin1String("apps") && type != QLatin1String("app")) return false;
    if (tax == QLatin1String("games") && type != QLatin1String("game")) return false;
    const QString list = tax == QLatin1String("os") ? QStringLiteral("os") : QStringLiteral("cats");
    return listHas(app.value(list), title.toLower());
}

}  // namespace

bool has(const QueryPairs& query, const QString& key) {
    return std::any_of(query.begin(), query.end(), [&key](const auto& pair) { return pair.first == key; });
}

QString value(const QueryPairs& query, const QString& key) {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return {};
}

bool isRank(const QueryPairs& query) {
    return has(query, QStringLiteral("rank"));
}

bool needsServer(const QueryPairs& query) {
    static const QSet<QString> local{QStringLiteral("type"), QStringLiteral("tax"), QStringLiteral("term"),
                                     QStringLiteral("sort")};
    return std::any_of(query.begin(), query.end(),
                       [](const auto& pair) { return !local.contains(pair.first); });
}

QString path(const QueryPairs& query, const QString& sort, int page) {
    if (isRank(query)) {
        const QByteArray by = QUrl::toPercentEncoding(value(query, QStringLiteral("rank")));
        return QStringLiteral("/rank?by=") + QString::fromLatin1(by) + QStringLiteral("&limit=50");
    }
    QueryPairs q;
    for (const auto& pair : query)
        if (pair.first != QLatin1String("sort")) q.append(pair);
    q.append({QStringLiteral("sort"), sort});
    q.append({QStringLiteral("page"), QString::number(page)});
    q.append({QStringLiteral("per_page"), QString::number(kPerPage)});
    return QStringLiteral("/apps") + qs(q);
}

QString sortField(const QString& sort) {
    if (sort == QLatin1String("updated")) return QStringLiteral("modified");
    if (sort == QLatin1String("downloads")) return QStringLiteral("downloads");
    if (sort == QLatin1String("stars")) return QStringLiteral("stars");
    return QStringLiteral("date");
}

SortKey sortKey(const QJsonObject& app, const QString& field) {
    const QJsonValue v = app.value(field);
    return {v.isDouble(), v.toDouble(), json::text(v, QString()), json::integer(app, kId)};
}

bool before(const SortKey& a, const SortKey& b) {
    // Like a comparator of b against a: negative puts a first.
    int order = 0;
    if (a.number && b.number)
        order = b.num < a.num ? -1 : b.num > a.num ? 1 : 0;
    else
        order = b.text.compare(a.text);
    if (order != 0) return order < 0;
    return b.id < a.id;
}

std::optional<QList<QJsonObject>> localList(const QJsonArray& index, const QueryPairs& query,
                                            const QString& title, const QString& sort) {
    QList<QJsonObject> kept;
    QHash<qint64, qsizetype> at;
    for (const QJsonValue& v : index) {
        if (!v.isObject()) continue;
        const QJsonObject app = v.toObject();
        if (!keep(app, query, title)) continue;
        const std::optional<qint64> id = integerId(app);
        if (!id) return std::nullopt;
        if (const auto it = at.constFind(*id); it != at.constEnd()) {
            kept[*it] = app;
        } else {
            at.insert(*id, kept.size());
            kept.append(app);
        }
    }
    // Each app's key is read once: the comparison runs n log n times.
    const QString field = sortField(sort);
    std::vector<std::pair<SortKey, qsizetype>> keys;
    keys.reserve(size_t(kept.size()));
    for (qsizetype i = 0; i < kept.size(); ++i) keys.emplace_back(sortKey(kept.at(i), field), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return before(a.first, b.first); });
    QList<QJsonObject> sorted;
    sorted.reserve(kept.size());
    for (const auto& k : keys) sorted.append(kept.at(k.second));
    return sorted;
}

QList<QJsonObject> items(const QJsonValue& answer) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : answer.toObject().value(QLatin1String("items")).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

int pages(const QJsonValue& answer) {
    const QJsonValue v = answer.toObject().value(QLatin1String("pages"));
    if (v.isUndefined() || v.isNull()) return 1;
    return int(std::clamp<qint64>(json::toInt(v, 1), 0, 1 << 30));
}

QList<QJsonObject> appendNew(QList<QJsonObject> rows, const QList<QJsonObject>& items) {
    QSet<QString> seen;
    for (const QJsonObject& r : std::as_const(rows)) seen.insert(json::str(r, kId));
    for (const QJsonObject& item : items) {
        const QString id = json::str(item, kId);
        if (seen.contains(id)) continue;
        seen.insert(id);
        rows.append(item);
    }
    return rows;
}

bool refreshEntries(QList<QJsonObject>& entries, const QJsonArray& fresh) {
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& v : fresh)
        if (v.isObject()) byId.insert(json::str(v.toObject(), kId), v.toObject());
    bool changed = false;
    for (QJsonObject& entry : entries) {
        const auto it = byId.constFind(json::str(entry, kId));
        if (it == byId.constEnd()) continue;
        entry.remove(QStringLiteral("submitted_by"));
        for (auto k = it->begin(); k != it->end(); ++k) entry.insert(k.key(), k.value());
        changed = true;
    }
    return changed;
}

QList<QJsonObject> categoryRecords(const QJsonValue& block) {
    QList<QJsonObject> out;
    if (block.isArray()) {
        for (const QJsonValue& v : block.toArray())
            if (v.isObject()) out.append(v.toObject());
        return out;
    }
    const QJsonObject map = block.toObject();
    QStringList keys = map.keys();
    // A list the backend sent with gaps arrives as a map of "0", "1", …: those keys in
    // number order are its order (the parsed map keeps no order of its own).
    const bool numbered = !keys.isEmpty() && std::all_of(keys.begin(), keys.end(), [](const QString& k) {
        bool ok = false;
        k.toLongLong(&ok);
        return ok;
    });
    if (numbered)
        std::stable_sort(keys.begin(), keys.end(),
                         [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    for (const QString& k : std::as_const(keys))
        if (map.value(k).isObject()) out.append(map.value(k).toObject());
    return out;
}

int categoryColumns(bool os, int width) {
    const bool medium = width >= kMedium;
    if (os) return medium ? 3 : 2;
    return medium ? 4 : 3;
}

}  // namespace lists
