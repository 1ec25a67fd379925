#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Folding changed catalogue cards into cached answers. Pure functions so that the
// database worker and tests share them.
namespace cachepatch {

using CardsById = QHash<QString, QJsonObject>;

// A key under which equal JSON ids meet: numbers by value, texts by text.
QString idKey(const QJsonValue& id);

CardsById byId(const QJsonArray& cards);

// Copies a card over every map carrying its id and a "title", at any depth.
// Answers whether anything changed.
bool patch(QJsonValue& value, const CardsById& cards);

// The cached detail with every key of the card put over it.
QJsonObject mergeDetail(QJsonObject detail, const QJsonObject& card);

}  // namespace cachepatch
