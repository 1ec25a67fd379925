#include "core/cache_patch.h"

namespace cachepatch {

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
    if (!key.isEmpty() && o.contains(QLatin1String("title"))) {
        const auto it = cards.constFind(key);
        if (it != cards.constEnd()) {
            for (auto c = it->constBegin(); c != it->constEnd(); ++c) o.insert(c.key(), c.value());
            changed = true;
        }
    }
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

QJsonObject mergeDetail(QJsonObject detail, const QJsonObject& card) {
    for (auto c = card.constBegin(); c != card.constEnd(); ++c) detail.insert(c.key(), c.value());
    return detail;
}

}  // namespace cachepatch
