#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The two-level thread of a topic's comments, apart from its sheet.
namespace comments {

inline constexpr int kMaxDepth = 20;
inline constexpr int kMaxLength = 1000;

qint64 idOf(const QJsonObject& comment);
qint64 parentOf(const QJsonObject& comment);
// Comment id to comment; a later comment with the same id replaces the earlier.
QHash<qint64, QJsonObject> indexOf(const QList<QJsonObject>& list);
// The id of the comment whose thread `comment` belongs to: up the parents while they are
// in the index, at most kMaxDepth steps.
qint64 rootOf(const QJsonObject& comment, const QHash<qint64, QJsonObject>& index);

struct Thread {
    QJsonObject top;
    int floor = 0;  // from 1
    QList<QJsonObject> replies;
};
QList<Thread> threads(const QList<QJsonObject>& list);

// The name a reply line puts after " 回复 ": the parent's writer when the parent is known and
// is not the thread's top comment, else "".
QString repliedTo(const QJsonObject& reply, const QHash<qint64, QJsonObject>& index, qint64 topId);

// The comments sent while a load ran and missing from its answer come after it.
QList<QJsonObject> merged(const QList<QJsonObject>& loaded, const QList<QJsonObject>& sent);

QJsonObject sendBody(const QString& content, qint64 parent);

}  // namespace comments
