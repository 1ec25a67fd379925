#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// JSON objects whose members keep the order of the text (QJsonObject sorts its keys).
namespace orderedjson {

using Members = QList<QPair<QString, QJsonValue>>;

// The members of a JSON object text in the order they are written; a key written twice
// keeps its first place and its last value. None when the text is not a JSON object.
std::optional<Members> parseObject(const QString& text);
// A JSON object text with the members in the given order.
QString encodeObject(const Members& members);

}  // namespace orderedjson
