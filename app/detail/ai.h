#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

struct AiOptions {
    // Put, trimmed, into the input box when the assistant opens.
    QString prompt = {};
    // The conversation's system text; given (even empty) it replaces the stored one.
    std::optional<QString> contextPrompt = {};
    // The conversation's scope; blank: the general assistant.
    QString projectKey = {};
    QString projectTitle = {};
    // The side panel instead of the bubble, where the pane is wide enough.
    bool desktopSidePanel = false;
    bool catOnLeft = false;
    // Sends the prompt right after the first frame (when it is not blank).
    bool autoSend = false;
};

// Opens the assistant over the navigator of `context`, holding the floating cat hidden
// while it shows its own; completes when the assistant has closed.
QCoro::Task<> openAi(QWidget* context, AiOptions options = {});
