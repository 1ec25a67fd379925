#pragma once

#include <QJsonObject>
#include <QString>

// The hidden context prompt of an app's project assistant: what the store knows of the
// project, the rules of answering and the task of the action that opened it.
QString projectAiPrompt(const QJsonObject& app, const QJsonObject& release, const QString& task);
