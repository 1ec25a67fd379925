#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// What the donation sheet makes of the answer of GET "/support".
namespace support {

// An amount in yuan: whole numbers without decimals, others with exactly two; a missing
// value is 0. A value that is no number is shown as it came, never reckoned from.
QString money(const QJsonValue& value);

// The maps of the answer's "items".
QJsonArray items(const QJsonObject& answer);

// The treat offered first: the fourth when there are at least four, else the first.
QString firstChoice(const QJsonArray& items);
// The first item keyed `key`, or an empty map.
QJsonObject itemOf(const QJsonArray& items, const QString& key);

// "¥6.50" under a tile.
QString priceText(const QJsonObject& item);
// "请" + name + " · ¥" + amount, or "正在下单…" while the order runs.
QString orderLabel(const QJsonObject& item, bool busy);

}  // namespace support
