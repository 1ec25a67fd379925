#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// What the messages page makes of one message.
namespace notices {

// The glyph of a message without a picture; "spark" for a type it does not know.
QString glyph(const QString& type);

// What a tap on a message opens: its topic, else its app, else the membership page for a
// membership message, else nothing.
struct Target {
    enum class Kind { None, Topic, App, Vip };
    Kind kind = Kind::None;
    qint64 id = 0;
    bool operator==(const Target&) const = default;
};
Target targetOf(const QJsonObject& item);

// The messages of enabled types, in the store's order.
QList<QJsonObject> shown(const QList<QJsonObject>& items);

// "「" + sub + "」", "" without a sub.
QString quoted(const QJsonObject& item);

}  // namespace notices
