#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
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

// The catalogue index after a sync: each changed card replaces the first entry with its
// id, or goes to the front (several new cards thus end up first, in reverse answer order);
// then every entry whose id, truncated, is in `deleted` is dropped. Touches nothing but its
// arguments, so it may run on any thread.
QJsonArray mergeIndex(QJsonArray list, const QJsonArray& cards, const QSet<qint64>& deleted);

}  // namespace cachepatch
