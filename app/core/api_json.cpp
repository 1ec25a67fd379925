/*
 * Turns JSON values into compact text and back, passing a bare scalar through QJsonDocument inside
 * a one-element list.
 */
#include "core/api_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace apijson {

QByteArray encode(const QJsonValue& value) {
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isUndefined()) return QByteArrayLiteral("null");
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the added brackets, so the number 5 goes from [5] to 5.
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> decode(const QByteArray& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
    // Blank text gives none, which a caller can tell apart from the text null.
    if (i == text.size()) return std::nullopt;
    QJsonParseError err{};
    if (text[i] == '{' || text[i] == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
        if (err.error != QJsonParseError::NoError) return std::nullopt;
        if (doc.isObject()) return QJsonValue(doc.object());
        return QJsonValue(doc.array());
    }
    // The size check turns down text such as 1,2, which parses inside the added brackets but as
    // two values.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &err);
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

}  // namespace apijson
