#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class QWidget;

// The actions of a topic's "···": copy the link, edit, pin, digest, delete, report, as the
// viewer's rights allow. `onChanged` runs after an edit or a mark, `onRemoved` after the
// topic was deleted.
void topicMore(QWidget* context, QJsonObject topic, std::function<void()> onChanged,
               std::function<void()> onRemoved);
