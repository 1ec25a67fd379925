#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// A list of apps kept in one preference (the browsing history), without its widgets.
namespace locallist {

// The entries whose title and summary hold the search text, in the stored order; the
// text is trimmed and compared without case.
QList<QJsonObject> matching(const QJsonArray& list, const QString& search);
// The list without any entry of that id.
QJsonArray without(const QJsonArray& list, const QJsonValue& id);
// "2025-03-07 09:05:30", local time, for an entry's "t" (0 when it has none).
QString visitTime(const QJsonObject& entry);
// The entry as its row shows it: without download or star figures.
QJsonObject rowApp(QJsonObject entry);

}  // namespace locallist
