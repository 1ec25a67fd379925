/*
 * Pure helpers over the stored array and its entries, which give back new values and leave the
 * caller's data unchanged.
 */
#include "account/local_list_logic.h"

#include "core/json.h"

#include <QDateTime>

namespace locallist {

QList<QJsonObject> matching(const QJsonArray& list, const QString& search) {
    const QString needle = search.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonValue& v : list) {
        const QJsonObject e = v.toObject();
        const QString hay = json::str(e, QStringLiteral("title")) + QLatin1Char(' ') +
                            json::str(e, QStringLiteral("summary"));
        // A blank search trims to an empty needle, which every string contains, so all entries
        // stay.
        if (hay.toLower().contains(needle)) out.append(e);
    }
    return out;
}

QJsonArray without(const QJsonArray& list, const QJsonValue& id) {
    QJsonArray out;
    // JSON comparison is typed: an id of 5 does not remove an entry whose id is "5".
    for (const QJsonValue& v : list)
        if (v.toObject().value(QLatin1String("id")) != id) out.append(v);
    return out;
}

QString visitTime(const QJsonObject& entry) {
    const qint64 ms = json::integer(entry, QStringLiteral("t"), 0);
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QJsonObject rowApp(QJsonObject entry) {
    entry.insert(QStringLiteral("downloads"), QJsonValue::Null);
    entry.insert(QStringLiteral("stars"), QJsonValue::Null);
    return entry;
}

}  // namespace locallist
