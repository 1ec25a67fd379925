/*
 * Holds the home page's rules as functions without widgets: column counts for a width, the lists
 * of a home answer with unusable items left out, and the merging of fresh cards into the feed. For
 * merging, byId turns cards into a lookup by id, and patch overlays the matching entries and
 * returns the positions that changed, so single cards can be replaced.
 */
#include "catalog/home_logic.h"

#include "core/json.h"

namespace home {

namespace {

const QString kId = QStringLiteral("id");

}  // namespace

Width widthClass(int width) {
    // Tested from the widest down, and a width equal to a limit belongs to the wider class.
    if (width >= kWide) return Width::Wide;
    if (width >= kMedium) return Width::Medium;
    return Width::Narrow;
}

int folderColumns(int width) {
    switch (widthClass(width)) {
        case Width::Wide:
            return 6;
        case Width::Medium:
            return 4;
        case Width::Narrow:
            break;
    }
    return 3;
}

int feedColumns(int width) {
    switch (widthClass(width)) {
        case Width::Wide:
            return 4;
        case Width::Medium:
            return 3;
        case Width::Narrow:
            break;
    }
    return 2;
}

QList<QJsonObject> list(const QJsonObject& record, const QString& key) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : record.value(key).toArray())
        if (v.isObject()) out.append(v.toObject());
    return out;
}

QStringList notices(const QJsonObject& record) {
    QStringList out;
    for (const QJsonValue& v : record.value(QLatin1String("notices")).toArray()) {
        const QString text = json::text(v);
        // Blank notices are dropped, but the others keep their outer spaces; only the test trims.
        if (!text.trimmed().isEmpty()) out.append(text);
    }
    return out;
}

QList<QJsonObject> categories(const QJsonObject& record) {
    QList<QJsonObject> out;
    for (const QJsonObject& c : list(record, QStringLiteral("categories")))
        if (json::str(c, QStringLiteral("slug")) != QLatin1String("all")) out.append(c);
    return out;
}

QList<QJsonObject> topDownloads(const QJsonObject& record) {
    // mid() takes a list shorter than the limit whole.
    return list(record, QStringLiteral("top_downloads")).mid(0, kTopDownloads);
}

QString feedPath(int page) {
    return QStringLiteral("/apps?per_page=%1&page=%2&sort=downloads").arg(kFeedPerPage).arg(page);
}

QString idOf(const QJsonObject& app) {
    return json::str(app, kId);
}

QList<QJsonObject> takeUnseen(const QList<QJsonObject>& apps, QSet<QString>& seen) {
    QList<QJsonObject> kept;
    for (const QJsonObject& app : apps) {
        const QString id = idOf(app);
        // seen outlives the call and grows with it: with 1 in seen, apps 1, 2, 2 give one card, 2.
        if (seen.contains(id)) continue;
        seen.insert(id);
        kept.append(app);
    }
    return kept;
}

QHash<QString, QJsonObject> byId(const QList<QJsonObject>& cards) {
    QHash<QString, QJsonObject> out;
    // Of cards with the same id, the last one stays.
    for (const QJsonObject& c : cards) out.insert(idOf(c), c);
    return out;
}

QHash<QString, QJsonObject> byId(const QJsonArray& cards) {
    QHash<QString, QJsonObject> out;
    for (const QJsonValue& v : cards)
        if (v.isObject()) out.insert(idOf(v.toObject()), v.toObject());
    return out;
}

QJsonObject overlay(QJsonObject entry, const QJsonObject& fresh) {
    // Keys that only the entry has survive; on shared keys fresh wins, even with null.
    for (auto it = fresh.begin(); it != fresh.end(); ++it) entry.insert(it.key(), it.value());
    return entry;
}

QList<int> patch(QList<QJsonObject>& entries, const QHash<QString, QJsonObject>& fresh) {
    QList<int> changed;
    if (fresh.isEmpty()) return changed;
    for (int i = 0; i < entries.size(); ++i) {
        const auto it = fresh.constFind(idOf(entries.at(i)));
        if (it == fresh.constEnd()) continue;
        QJsonObject next = overlay(entries.at(i), *it);
        // An entry that already holds the fresh values isn't reported, so its card needn't be
        // replaced.
        if (next == entries.at(i)) continue;
        entries[i] = std::move(next);
        changed.append(i);
    }
    return changed;
}

}  // namespace home
