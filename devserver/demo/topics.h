#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The community board of the demo backend: topics in six boards, their likes, views,
// marks and reports. Posts, forwards and other areas (members, comments) share it.
namespace dev {

struct TopicStore {
    // Newest first. Each record is the topic as stored, without the viewer's keys
    // ("liked", "mine", "can_mod"); "author" carries the author's "id".
    QList<QJsonObject> topics;
    QSet<QString> likes;  // "<user id>:<topic id>"
    QList<QJsonObject> reports;
    // Comments by topic id, oldest first: {"id", "parent", "user_id", "author", "avatar",
    // "is_admin", "content", "date"}.
    QMap<qint64, QList<QJsonObject>> comments;
    qint64 nextComment = 70001;
    qint64 nextId = 6001;
    bool seeded = false;
};

// The store, filled with the demo board on first use. Hold st.mutex() while using it.
TopicStore& topicsOf(DemoState& st);
// Stores a new topic of `author` in front and answers it as the author sees it.
QJsonObject addTopic(DemoState& st, const User& author, QJsonObject topic);
// A stored topic as `viewer` sees it (none: a guest).
QJsonObject topicFor(DemoState& st, const QJsonObject& topic, const std::optional<User>& viewer);

// "{site}" at the start of stored addresses becomes the address the client reached us by.
QJsonValue withSite(const QJsonValue& value, const Request& request);

}  // namespace dev
