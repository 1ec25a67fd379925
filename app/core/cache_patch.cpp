/*
 * Merges fresh cards into JSON that was cached earlier, matching entries by the key that idKey()
 * makes of their id. byId() prepares the lookup table that patch() uses while it walks a page
 * recursively, whereas mergeIndex() builds its own position table for the flat app list. An entry
 * without a usable id matches nothing.
 */
#include "core/cache_patch.h"

#include "core/json.h"

#include <cmath>

namespace cachepatch {

// The prefix keeps number 5 ("n5") apart from text "5" ("s5"), and 17 digits are enough to tell
// any two doubles apart. Other types give an empty key, meaning no id.
QString idKey(const QJsonValue& id) {
    if (id.isDouble()) return QLatin1Char('n') + QString::number(id.toDouble(), 'g', 17);
    if (id.isString()) return QLatin1Char('s') + id.toString();
    return {};
}

CardsById byId(const QJsonArray& cards) {
    CardsById out;
    for (const QJsonValue& c : cards) {
        if (!c.isObject()) continue;
        const QJsonObject card = c.toObject();
        const QString key = idKey(card.value(QLatin1String("id")));
        // When two cards share an id, the later one wins.
        if (!key.isEmpty()) out.insert(key, card);
    }
    return out;
}

// Copies are made only along the paths that change: cached pages hold thousands of maps.
bool patch(QJsonValue& value, const CardsById& cards) {
    if (value.isArray()) {
        const QJsonArray source = value.toArray();
        QJsonArray out;
        bool changed = false;
        for (qsizetype i = 0; i < source.size(); ++i) {
            QJsonValue e = source.at(i);
            if (!e.isArray() && !e.isObject()) continue;
            if (!patch(e, cards)) continue;
            // The source is copied at the first change, and later changes go into that same copy.
            if (!changed) out = source;
            changed = true;
            out.replace(i, e);
        }
        if (changed) value = out;
        return changed;
    }
    if (!value.isObject()) return false;
    QJsonObject o = value.toObject();
    bool changed = false;
    const QString key = idKey(o.value(QLatin1String("id")));
    // A map with an id but no title is not taken for a card, though its children are still
    // searched.
    if (!key.isEmpty() && o.contains(QLatin1String("title"))) {
        const auto it = cards.constFind(key);
        if (it != cards.constEnd()) {
            for (auto c = it->constBegin(); c != it->constEnd(); ++c) o.insert(c.key(), c.value());
            changed = true;
        }
    }
    // Iterates over a snapshot, because inserting into o would invalidate its iterators. Values
    // just copied from a card are searched too.
    const QJsonObject base = o;
    for (auto it = base.constBegin(); it != base.constEnd(); ++it) {
        QJsonValue e = it.value();
        if (!e.isArray() && !e.isObject()) continue;
        if (!patch(e, cards)) continue;
        o.insert(it.key(), e);
        changed = true;
    }
    if (changed) value = o;
    return changed;
}

// Keys that exist only in the detail survive; shared keys take the card's value.
QJsonObject mergeDetail(QJsonObject detail, const QJsonObject& card) {
    for (auto c = card.constBegin(); c != card.constEnd(); ++c) detail.insert(c.key(), c.value());
    return detail;
}

// Positions are indexed once: the index holds tens of thousands of apps.
QJsonArray mergeIndex(QJsonArray list, const QJsonArray& cards, const QSet<qint64>& deleted) {
    QHash<QString, qsizetype> at;
    at.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString key = idKey(list.at(i).toObject().value(QLatin1String("id")));
        // Keeps the first position when the list repeats an id, so later duplicates are not
        // replaced.
        if (!key.isEmpty() && !at.contains(key)) at.insert(key, i);
    }
    QList<QJsonValue> front;  // in insertion order; reversed onto the list at the end
    QHash<QString, qsizetype> frontAt;
    for (const QJsonValue& c : cards) {
        const QString key = idKey(c.toObject().value(QLatin1String("id")));
        // A card seen again replaces its earlier copy in place: new cards A, B, A2, where A2
        // shares A's id, leave front as A2, B and the result starts B, A2.
        if (const auto f = frontAt.constFind(key); !key.isEmpty() && f != frontAt.constEnd()) {
            front[*f] = c;
        } else if (const auto o = at.constFind(key); !key.isEmpty() && o != at.constEnd()) {
            list.replace(*o, c);
        } else {
            if (!key.isEmpty()) frontAt.insert(key, front.size());
            front.append(c);
        }
    }
    // An id of 12.7 is compared as 12 and a non-finite one as 0. Entries with text ids are never
    // dropped.
    const auto gone = [&deleted](const QJsonValue& e) {
        const QJsonValue id = e.toObject().value(QLatin1String("id"));
        if (!id.isDouble()) return false;
        const double d = id.toDouble();
        return deleted.contains(std::isfinite(d) ? json::truncToInt(d) : 0);
    };
    // Replacements were already made inside list, so without new or deleted entries no rebuild is
    // needed.
    if (front.isEmpty() && deleted.isEmpty()) return list;
    QJsonArray out;
    for (auto it = front.crbegin(); it != front.crend(); ++it)
        if (!gone(*it)) out.append(*it);
    for (const QJsonValue& v : std::as_const(list))
        if (deleted.isEmpty() || !gone(v)) out.append(v);
    return out;
}

}  // namespace cachepatch
