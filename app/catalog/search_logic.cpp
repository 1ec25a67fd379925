/*
 * Pure functions and small containers that turn JSON into the lists a search shows; none keeps
 * global state or touches a widget. Each record becomes an Entry once, and matching, filtering and
 * sorting then read its fields instead of the JSON. Server pages go through readPage into
 * Collected, which topUp can extend from a LocalIndex, while offlineMatches needs the index alone.
 * filterSort comes last and hands back the untouched records.
 */
#include "catalog/search_logic.h"

#include "catalog/cards_logic.h"
#include "core/json.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace search {
namespace {

const QLatin1String kId("id");
const QLatin1String kTitle("title");
const QLatin1String kSummary("summary");
const QLatin1String kOs("os");
const QLatin1String kItems("items");

QString lowered(const QJsonObject& record, QLatin1String key) {
    return json::text(record.value(key)).toLower();
}

}  // namespace

// The text is also the marker for "no filter": filterSort compares the chosen platform with it.
QString allPlatforms() {
    return QStringLiteral("全部平台");
}

QString platformLabel(const QString& platform) {
    const QString name = cards::osName(platform);
    return name.isEmpty() ? platform : name;
}

// The order must follow the Sort enum, because sortLabel uses the enum's value as the position.
QStringList sortLabels() {
    return {QStringLiteral("相关度"), QStringLiteral("下载最多"), QStringLiteral("最近更新")};
}

QString sortLabel(Sort sort) {
    return sortLabels().value(int(sort));
}

QStringList parseHistory(const QString& stored) {
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isArray()) return {};
    QStringList out;
    for (const QJsonValue& v : doc.array()) out.append(json::text(v));
    return out;
}

// Removing before prepending keeps a repeated query from pushing out another entry: with 12 held,
// pushing one of them leaves 12, while a new one makes 13 and the oldest is cut.
QStringList pushHistory(QStringList history, const QString& q) {
    history.removeAll(q);
    history.prepend(q);
    if (history.size() > kHistoryKeep) history.resize(kHistoryKeep);
    return history;
}

QString historyText(const QStringList& history) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(history)).toJson(QJsonDocument::Compact));
}

std::optional<Page> readPage(const QJsonValue& answer) {
    if (!answer.isObject()) return std::nullopt;
    const QJsonObject o = answer.toObject();
    const QJsonValue items = o.value(kItems);
    // A missing or null "items" counts as an empty page; only another non-list type rejects the
    // answer.
    if (!items.isUndefined() && !items.isNull() && !items.isArray()) return std::nullopt;
    Page page;
    // Clamped while still 64-bit, so the narrowing to int cannot overflow: 0 becomes 1 and 900
    // becomes 50.
    page.pages = int(std::clamp<qint64>(json::integer(o, QStringLiteral("pages"), 1), 1, kMaxPages));
    page.total = json::integer(o, QStringLiteral("total"), 0);
    page.items = items.toArray();
    return page;
}

Entry Entry::of(QJsonObject record, bool texts) {
    Entry e;
    e.id = json::text(record.value(kId));
    for (const QJsonValue& os : record.value(kOs).toArray()) e.os.append(json::text(os));
    e.downloads = json::num(record, QStringLiteral("downloads"), 0);
    e.modified = json::str(record, QStringLiteral("modified"));
    if (texts) {
        e.title = lowered(record, kTitle);
        e.summary = lowered(record, kSummary);
    }
    // Moved last, since the reads above still need the record.
    e.record = std::move(record);
    return e;
}

LocalIndex::LocalIndex(const QJsonArray& index) {
    _entries.reserve(index.size());
    for (const QJsonValue& v : index)
        if (v.isObject()) _entries.push_back(Entry::of(v.toObject(), true));
}

// Positions in _at stay valid because entries are replaced or appended, never removed. Pages with
// ids a, b and then b, c give a, b, c, with b taken from the second page.
void Collected::addPage(const QJsonArray& items) {
    for (const QJsonValue& v : items) {
        if (!v.isObject()) continue;
        Entry e = Entry::of(v.toObject());
        const auto at = _at.constFind(e.id);
        if (at != _at.constEnd()) {
            _entries[*at] = std::move(e);
            continue;
        }
        _at.insert(e.id, _entries.size());
        _entries.append(std::move(e));
    }
}

void Collected::topUp(const LocalIndex& index, const QString& q) {
    // With title "photo" and summary "editor", the query "o e" is found only in the joined "photo
    // editor".
    const QString needle = q.toLower();
    // Without a space the needle cannot run across the joint of the two texts.
    const bool spans = needle.contains(QLatin1Char(' '));
    for (const Entry& e : index.entries()) {
        const bool hit = spans ? (e.title + QLatin1Char(' ') + e.summary).contains(needle)
                               : e.title.contains(needle) || e.summary.contains(needle);
        // A record already collected wins over the index's copy.
        if (!hit || _at.contains(e.id)) continue;
        _at.insert(e.id, _entries.size());
        _entries.append(e);
    }
}

// Each text is tested by itself, so unlike topUp a query matching only across title and summary
// finds nothing here.
QList<Entry> offlineMatches(const LocalIndex& index, const QString& q) {
    const QString needle = q.toLower();
    QList<Entry> out;
    for (const Entry& e : index.entries())
        if (e.title.contains(needle) || e.summary.contains(needle)) out.append(e);
    return out;
}

// The first entry is present even without results, so the "all" choice remains valid for an empty
// list.
QStringList platforms(const QList<Entry>& results) {
    QStringList out{allPlatforms()};
    QSet<QString> seen;
    for (const Entry& e : results) {
        for (const QString& name : e.os) {
            if (name.isEmpty() || seen.contains(name)) continue;
            seen.insert(name);
            out.append(name);
        }
    }
    return out;
}

// Sorts pointers rather than entries; they hold because `results` is not changed meanwhile.
// Relevance leaves the incoming order alone.
QList<QJsonObject> filterSort(const QList<Entry>& results, const QString& platform, Sort sort) {
    std::vector<const Entry*> kept;
    kept.reserve(results.size());
    const bool all = platform == allPlatforms();
    for (const Entry& e : results)
        if (all || e.os.contains(platform)) kept.push_back(&e);
    if (sort == Sort::Downloads)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry* a, const Entry* b) { return a->downloads > b->downloads; });
    // A record without a date sorts as "", after every dated one.
    else if (sort == Sort::Updated)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry* a, const Entry* b) { return a->modified > b->modified; });
    QList<QJsonObject> out;
    out.reserve(qsizetype(kept.size()));
    for (const Entry* e : kept) out.append(e->record);
    return out;
}

QStringList hotWords(const QJsonValue& answer) {
    QStringList out;
    for (const QJsonValue& v : answer.toObject().value(QLatin1String("hot")).toArray())
        out.append(json::text(v));
    return out;
}

// None and an empty list differ for the caller: goGithub turns none into an error text and an
// empty list into no hits.
std::optional<QList<QJsonObject>> githubItems(const QJsonValue& answer) {
    if (!answer.isObject()) return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& v : answer.toObject().value(kItems).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

}  // namespace search
