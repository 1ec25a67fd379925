#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

struct AiOptions {
    QString prompt;
    QString contextPrompt;
    QString projectKey;
    QString projectTitle;
    bool desktopSidePanel = false;
    bool catOnLeft = false;
    bool autoSend = false;
};

// Placeholder until the AI assistant is built: pushes a marked page on the navigator of
// `context` and completes when it closes.
QCoro::Task<> openAi(QWidget* context, AiOptions options = {});
