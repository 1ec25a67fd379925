#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

// What the assistant was opened with.
struct AiPageParams {
    QString projectKey;    // blank: the general assistant ("global")
    QString projectTitle;  // blank: "Brivane助手"
    // Given (even empty) it replaces the current thread's stored context prompt.
    std::optional<QString> contextPrompt;
};

namespace ai {

// The request body of "/ai/chat": the context prompt as a system message when it is not
// blank, then the last 12 of `messages` that are not errors, oldest first.
QJsonObject chatBody(const QString& contextPrompt, const QJsonArray& messages);

// The threads whose title and project name contain `search` (any case), the most recently
// saved first; every thread when the search is empty.
QList<QJsonObject> historyMatches(const QList<QJsonObject>& threads, const QString& search);

inline constexpr int kRequestMessages = 12;

}  // namespace ai

// The conversation of one open assistant: its current thread and the messages on screen,
// sending one question at a time, the status steps while it waits, and the thread actions.
// Threads live in AiThreads; this object holds the current thread's id and its messages.
class AiPageState : public QObject {
    Q_OBJECT
public:
    // Loads the threads and opens the scope's latest thread (or a new one).
    explicit AiPageState(AiPageParams params, QObject* parent = nullptr);
    ~AiPageState() override;

    QString scope() const { return _scope; }
    QString projectName() const { return _projectName; }

    // The messages on screen, oldest first (the list may pass 60 until it is opened again).
    const QJsonArray& messages() const { return _messages; }
    QString threadId() const { return _threadId; }
    // The current thread as stored.
    QJsonObject thread() const;
    // The current thread's title, "" when it has none.
    QString threadTitle() const;
    // Every thread of every scope, for the history panel.
    QList<QJsonObject> threads() const;
    bool busy() const { return _busy; }
    QString status() const { return _status; }
    // The step of the status line while busy: 0 to 3.
    int statusStep() const { return _step; }

    // Sends one question; blank text and sends while busy do nothing.
    QCoro::Task<> send(QString text);
    // Sends the last question again in place of the failed answer.
    QCoro::Task<> retry();
    // The thread actions do nothing while busy; they answer whether they did something.
    bool newThread();
    bool clearThread();
    bool selectThread(const QString& id);

    // The fixed texts of the status line, step by step.
    static QString statusText(int step);
    static constexpr int kStatusStepMs = 3500;

Q_SIGNALS:
    // The messages, the current thread or busy changed.
    void changed();
    void statusChanged();
    // A question was taken: the input box empties and the row of `messageId` comes into view.
    void questionSent(QString messageId);
    // The list should jump to its end (a thread was chosen).
    void jumpToBottom();
    void toast(QString text);

private:
    void _loadThreads();
    void _save();
    void _startTimer();
    void _stopTimer();
    void _onThreadChanged(const QString& id, QObject* origin);

    AiPageParams _params;
    QString _scope;
    QString _projectName;
    QJsonArray _messages;
    QString _threadId;
    bool _busy = false;
    QString _status;
    int _step = 0;
    QTimer _timer;
};
