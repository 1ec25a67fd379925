/*
 * Reads records out of list answers, derives their ids and keeps track of rows whose action is
 * running.
 */
#include "admin/admin_list.h"

#include "core/json.h"

#include <QJsonArray>

#include <cmath>

namespace admin {

bool RowFlights::begin(qint64 id) {
    if (_running.contains(id)) return false;
    _running.insert(id);
    return true;
}

QList<QJsonObject> itemsOf(const QJsonValue& answer) {
    QList<QJsonObject> out;
    for (const QJsonValue& item : json::arr(answer.toObject(), QStringLiteral("items")))
        if (item.isObject()) out.append(item.toObject());
    return out;
}

qint64 recordId(const QJsonObject& record) {
    const QJsonValue id = record.value(QStringLiteral("id"));
    // Anything that does not convert becomes 0 and is turned down below; the upper limit is 2^53 -
    // 1, beyond which a double skips whole numbers.
    const double d = json::toNum(id, 0);
    // A fraction or a text that is no plain number is not an id.
    if (!(d >= 1) || d != std::trunc(d) || d > 9007199254740991.0) return 0;
    // A text must match the number written out: "007" or "1e3" gives 0.
    if (id.isString() && QString::number(qint64(d)) != id.toString().trimmed()) return 0;
    return qint64(d);
}

bool removeRecord(QList<QJsonObject>& items, const QJsonObject& record) {
    // Compares whole objects, so a record whose fields have changed since is not found.
    const qsizetype at = items.indexOf(record);
    if (at < 0) return false;
    items.removeAt(at);
    return true;
}

}  // namespace admin
