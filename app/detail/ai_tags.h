#pragma once

#include <QJsonObject>
#include <QMap>
#include <QStringList>

// The AI topics of an app: the backend's "ai_topics", else the built-in table.
namespace ai {

// The built-in table: catalogue app id -> topic names (empty for apps known to have none).
const QMap<int, QStringList>& aiTopicTable();

QStringList aiTags(const QJsonObject& app);

}  // namespace ai
