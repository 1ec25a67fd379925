#pragma once

#include <QJsonObject>

#include <functional>

class QWidget;

// The comment sheet of a topic; `onCount` gets the topic's comment count whenever it is
// known anew.
void commentSheet(QWidget* context, QJsonObject topic, std::function<void(int count)> onCount);
