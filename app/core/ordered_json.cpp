#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orderedjson {

namespace {

// The keys of the outermost object, in order. The text is known to be a valid object, so
// only strings and nesting need following: a string at depth 1 followed by ':' is a key.
QStringList keysInOrder(const QByteArray& text) {
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < text.size() && text.at(i) != '"'; ++i)
                if (text.at(i) == '\\') ++i;
            if (depth != 1) continue;
            qsizetype j = i + 1;
            while (j < text.size() && QByteArrayView(" \t\r\n").contains(text.at(j))) ++j;
            if (j >= text.size() || text.at(j) != ':') continue;
            // The key's own escapes are read by the JSON parser.
            const QByteArray token = '[' + text.mid(start, i - start + 1) + ']';
            keys << QJsonDocument::fromJson(token).array().at(0).toString();
        }
    }
    return keys;
}

// One value in JSON's own escaping, through a one-element array.
QByteArray encodeValue(const QJsonValue& value) {
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

}  // namespace

std::optional<Members> parseObject(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject object = doc.object();
    Members members;
    QStringList seen;
    for (const QString& key : keysInOrder(utf8)) {
        if (seen.contains(key)) continue;
        seen << key;
        members.append({key, object.value(key)});
    }
    return members;
}

QString encodeObject(const Members& members) {
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        out += encodeValue(members.at(i).first) + ':' + encodeValue(members.at(i).second);
    }
    out += '}';
    return QString::fromUtf8(out);
}

}  // namespace orderedjson
