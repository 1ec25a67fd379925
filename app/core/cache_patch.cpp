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

bool patch(QJsonValue& value, const CardsById& cards) {
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        bool changed = false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            QJsonValue e = a.at(i);
            if (patch(e, cards)) {
                a.replace(i, e);
                changed = true;
            }
        }
        if (changed) value = a;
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
    for (const QString& k : o.keys()) {
        QJsonValue e = o.value(k);
        if (e.isArray() || e.isObject()) {
            if (patch(e, cards)) {
                o.insert(k, e);
                changed = true;
            }
        }
    }
    if (changed) value = o;
    return changed;
}

QJsonObject mergeDetail(QJsonObject detail, const QJsonObject& card) {
    for (auto c = card.constBegin(); c != card.constEnd(); ++c) detail.insert(c.key(), c.value());
    return detail;
}

}  // namespace cachepatch
