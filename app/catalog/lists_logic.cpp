#include "catalog/lists_logic.h"

#include "core/json.h"
#include "core/release_apart.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace lists {

int listColumns(int pageWidth, int contentWidth) {
    if (pageWidth < kWide) return 1;
    int columns = kGridColumns;
    while (columns > 2 && (contentWidth - (columns - 1) * kGap) / columns < kGridCardMin) --columns;
    return columns;
}

namespace {

const QString kId = QStringLiteral("id");

// An id that is a whole number; the local list cannot be built from anything else.
std::optional<qint64> integerId(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.007199254740992e15) return std::nullopt;
    return qint64(d);
}

// The one table below is read and made on whichever thread builds a list.
QMutex gFactsLock;

// What the filters and sorts read of the index, each column taken from every app the first
// time a list asks for it. A key lookup in a parsed map costs about half a microsecond, so
// reading the fields again for every chip tap would be most of a filter change. The table
// stays while the index does.
class Facts {
public:
    static Facts& of(const QJsonArray& index) {
        static Facts facts;
        if (!sameData(facts._source, index)) {
            // The old table may hold the last reference to a whole former index.
            releaseApart(std::exchange(facts, Facts(index)));
        }
        return facts;
    }

    // The gateway hands out copies of one shared index. Two arrays are the same index when
    // they share their data, which an array holds as its only member: comparing contents
    // would cost more than reading them again. The table keeps its copy, so the data cannot
    // change or go while it is compared; arrays that only look alike are read again.
    static bool sameData(const QJsonArray& a, const QJsonArray& b) {
        static_assert(sizeof(QJsonArray) == sizeof(void*));
        return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(QJsonArray)) ==
               0;
    }

    qsizetype size() const { return _apps.size(); }
    const QJsonObject& app(qsizetype i) const { return _apps.at(i); }

    const std::vector<std::optional<qint64>>& ids() {
        if (_ids.empty() && !_apps.isEmpty()) {
            _ids.reserve(size_t(_apps.size()));
            for (const QJsonObject& a : std::as_const(_apps)) _ids.push_back(integerId(a.value(kId)));
        }
        return _ids;
    }

    const QStringList& types() {
        if (_types.isEmpty() && !_apps.isEmpty()) {
            _types.reserve(_apps.size());
            for (const QJsonObject& a : std::as_const(_apps))
                _types.append(json::text(a.value(QLatin1String("type")), QString()));
        }
        return _types;
    }

    // The texts of a list field ("cats" or "os") in lower case.
    const std::vector<QStringList>& lowered(const QString& field) {
        std::vector<QStringList>& column = _lists[field];
        if (column.empty() && !_apps.isEmpty()) {
            column.reserve(size_t(_apps.size()));
            for (const QJsonObject& a : std::as_const(_apps)) {
                QStringList texts;
                for (const QJsonValue& e : a.value(field).toArray())
                    texts.append(json::text(e, QString()).toLower());
                column.push_back(std::move(texts));
            }
        }
        return column;
    }

    const std::vector<SortKey>& keys(const QString& field) {
        std::vector<SortKey>& column = _keys[field];
        if (column.empty() && !_apps.isEmpty()) {
            const std::vector<std::optional<qint64>>& id = ids();
            column.reserve(size_t(_apps.size()));
            for (qsizetype i = 0; i < _apps.size(); ++i) {
                const QJsonValue v = _apps.at(i).value(field);
                column.push_back(
                    {v.isDouble(), v.toDouble(), json::text(v, QString()), id[size_t(i)].value_or(0)});
            }
        }
        return column;
    }

    Facts(Facts&&) = default;
    Facts& operator=(Facts&&) = default;

private:
    Facts() = default;
    explicit Facts(const QJsonArray& index) : _source(index) {
        _apps.reserve(index.size());
        for (const QJsonValue& v : index)
            if (v.isObject()) _apps.append(v.toObject());
    }

    QJsonArray _source;
    QList<QJsonObject> _apps;  // the entries that are maps, in index order
    std::vector<std::optional<qint64>> _ids;
    QStringList _types;
    QHash<QString, std::vector<QStringList>> _lists;
    QHash<QString, std::vector<SortKey>> _keys;
};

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
    const QMutexLocker lock(&gFactsLock);
    Facts& facts = Facts::of(index);
    const bool byType = has(query, QStringLiteral("type"));
    const QString type = value(query, QStringLiteral("type"));
    const bool byTax = has(query, QStringLiteral("tax"));
    const QString tax = value(query, QStringLiteral("tax"));
    const QString wanted = title.toLower();
    const QStringList* types = byType || byTax ? &facts.types() : nullptr;
    const std::vector<QStringList>* lists =
        byTax ? &facts.lowered(tax == QLatin1String("os") ? QStringLiteral("os") : QStringLiteral("cats"))
              : nullptr;
    const std::vector<std::optional<qint64>>& ids = facts.ids();

    // Positions in the index of the kept apps; a later duplicate takes the earlier one's slot.
    std::vector<qsizetype> kept;
    QHash<qint64, size_t> slot;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        if (byType && types->at(i) != type) continue;
        if (byTax) {
            if (tax == QLatin1String("apps") && types->at(i) != QLatin1String("app")) continue;
            if (tax == QLatin1String("games") && types->at(i) != QLatin1String("game")) continue;
            if (!(*lists)[size_t(i)].contains(wanted)) continue;
        }
        const std::optional<qint64>& id = ids[size_t(i)];
        if (!id) return std::nullopt;
        if (const auto it = slot.constFind(*id); it != slot.constEnd()) {
            kept[*it] = i;
        } else {
            slot.insert(*id, kept.size());
            kept.push_back(i);
        }
    }
    const std::vector<SortKey>& keys = facts.keys(sortField(sort));
    std::stable_sort(kept.begin(), kept.end(),
                     [&keys](qsizetype a, qsizetype b) { return before(keys[size_t(a)], keys[size_t(b)]); });
    QList<QJsonObject> out;
    out.reserve(qsizetype(kept.size()));
    for (const qsizetype i : kept) out.append(facts.app(i));
    return out;
}

void prepare(const QJsonArray& index, const QueryPairs& query, const QString& sort) {
    const QMutexLocker lock(&gFactsLock);
    Facts& facts = Facts::of(index);
    facts.ids();
    if (has(query, QStringLiteral("type")) || has(query, QStringLiteral("tax"))) facts.types();
    if (has(query, QStringLiteral("tax")))
        facts.lowered(value(query, QStringLiteral("tax")) == QLatin1String("os") ? QStringLiteral("os")
                                                                                 : QStringLiteral("cats"));
    facts.keys(sortField(sort));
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
