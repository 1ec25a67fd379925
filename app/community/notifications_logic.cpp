/*
 * Reads single messages as JSON objects and decides their glyph, tap target and quoted line, and
 * filters a list by the user's switches. Only the filter looks beyond the message, asking Notifier
 * whether a type is enabled.
 */
#include "community/notifications_logic.h"

#include "community/notifier.h"
#include "core/json.h"

#include <QHash>

namespace notices {

QString glyph(const QString& type) {
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("reply"), QStringLiteral("chat")},
        {QStringLiteral("like"), QStringLiteral("heart")},
        {QStringLiteral("review"), QStringLiteral("box")},
        {QStringLiteral("vip"), QStringLiteral("spark")},
        {QStringLiteral("system"), QStringLiteral("bulb")},
        {QStringLiteral("favup"), QStringLiteral("rocket")},
        {QStringLiteral("fixed"), QStringLiteral("shield")},
    };
    return glyphs.value(type, QStringLiteral("spark"));
}

// The order of the checks decides: a "vip" message with topic_id 12 opens topic 12, not the
// membership page. An id of 0 or below is passed over, so topic_id 0 with app_id 5 opens app 5.
Target targetOf(const QJsonObject& item) {
    const qint64 topic = json::integer(item, QStringLiteral("topic_id"));
    if (topic > 0) return {Target::Kind::Topic, topic};
    const qint64 app = json::integer(item, QStringLiteral("app_id"));
    if (app > 0) return {Target::Kind::App, app};
    if (json::str(item, QStringLiteral("type")) == QLatin1String("vip")) return {Target::Kind::Vip, 0};
    return {};
}

QList<QJsonObject> shown(const QList<QJsonObject>& items) {
    QHash<QString, bool> on;
    QList<QJsonObject> out;
    out.reserve(items.size());
    for (const QJsonObject& item : items) {
        const QString type = json::str(item, QStringLiteral("type"));
        auto it = on.find(type);
        // Each type's preference is read once per call: 200 messages of 3 types take 3 lookups.
        if (it == on.end()) it = on.insert(type, Notifier::enabled(type));
        if (*it) out.append(item);
    }
    return out;
}

QString quoted(const QJsonObject& item) {
    const QString sub = json::str(item, QStringLiteral("sub"));
    return sub.isEmpty() ? QString() : QStringLiteral("「") + sub + QStringLiteral("」");
}

}  // namespace notices
