/*
 * Turns a flat list of comments into two-level threads by following parent ids through an index,
 * and merges freshly sent comments into a loaded list. The functions keep no state.
 */
#include "community/comments_logic.h"

#include "core/json.h"

#include <QSet>

namespace comments {

qint64 idOf(const QJsonObject& comment) {
    return json::integer(comment, QStringLiteral("id"));
}

qint64 parentOf(const QJsonObject& comment) {
    return json::integer(comment, QStringLiteral("parent"));
}

QHash<qint64, QJsonObject> indexOf(const QList<QJsonObject>& list) {
    QHash<qint64, QJsonObject> index;
    for (const QJsonObject& c : list) index.insert(idOf(c), c);
    return index;
}

qint64 rootOf(const QJsonObject& comment, const QHash<qint64, QJsonObject>& index) {
    QJsonObject at = comment;
    // The cap ends loops: two comments that name each other as parent are back at the start after
    // 20 moves, so each counts as its own root.
    for (int steps = 0;; ++steps) {
        const qint64 parent = parentOf(at);
        if (parent == 0 || !index.contains(parent) || steps >= kMaxDepth) return idOf(at);
        at = index.value(parent);
    }
}

QList<Thread> threads(const QList<QJsonObject>& list) {
    const QHash<qint64, QJsonObject> index = indexOf(list);
    QList<Thread> out;
    QHash<qint64, int> at;
    // Top comments are collected in a pass of their own, so a reply listed before its top comment
    // still finds the thread.
    for (const QJsonObject& c : list) {
        if (rootOf(c, index) != idOf(c)) continue;
        // Stored before the append, while the size still equals the new thread's index; its floor
        // is one more.
        at.insert(idOf(c), int(out.size()));
        out.append({c, int(out.size()) + 1, {}});
    }
    for (const QJsonObject& c : list) {
        const qint64 root = rootOf(c, index);
        if (root == idOf(c)) continue;
        // A deep reply whose root is no top comment itself is not shown.
        if (const auto it = at.constFind(root); it != at.constEnd()) out[*it].replies.append(c);
    }
    return out;
}

QString repliedTo(const QJsonObject& reply, const QHash<qint64, QJsonObject>& index, qint64 topId) {
    const qint64 parent = parentOf(reply);
    if (parent == 0 || parent == topId || !index.contains(parent)) return {};
    return json::str(index.value(parent), QStringLiteral("author"));
}

QList<QJsonObject> merged(const QList<QJsonObject>& loaded, const QList<QJsonObject>& sent) {
    QSet<qint64> ids;
    // Only loaded ids are collected, so the loaded copy wins over a sent one.
    for (const QJsonObject& c : loaded) ids.insert(idOf(c));
    QList<QJsonObject> out = loaded;
    for (const QJsonObject& c : sent)
        if (!ids.contains(idOf(c))) out.append(c);
    return out;
}

QJsonObject sendBody(const QString& content, qint64 parent) {
    return {{QStringLiteral("content"), content.trimmed()}, {QStringLiteral("parent"), double(parent)}};
}

}  // namespace comments
