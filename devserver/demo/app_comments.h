#pragma once

#include "demo/demo.h"

#include <QJsonArray>
#include <QString>

namespace dev {

// The comments a user wrote on apps, newest first, in the shape of "/me/comments": the app,
// the text and every reply below it by someone else; replies dated after `readUpTo`
// ("yyyy-MM-dd HH:mm:ss", UTC; "" for never) are unread.
QJsonArray commentsBy(DemoState& st, qint64 userId, const QString& readUpTo);
// How many of those replies are unread.
int unreadRepliesTo(DemoState& st, qint64 userId, const QString& readUpTo);
// The server's time in the comments' date format.
QString commentStamp(int hoursAgo = 0);

}  // namespace dev
