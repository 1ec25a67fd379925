#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// JSON text of any value, scalars included (QJsonDocument only takes maps and lists).
namespace apijson {

QByteArray encode(const QJsonValue& value);
// None when the text is not one JSON value.
std::optional<QJsonValue> decode(const QByteArray& text);

}  // namespace apijson
