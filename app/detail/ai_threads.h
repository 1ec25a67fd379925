#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Api;

// The assistant's conversations of every scope, one store for the whole process: it alone
// reads and writes "bv_ai_threads". Open assistants edit threads by id, so two of them
// never overwrite each other, and an answer that arrives after its assistant closed is
// appended to its thread without losing newer changes.
class AiThreads : public QObject {
    Q_OBJECT
public:
    // A thread keeps its newest messages only.
    static constexpr int kMaxMessages = 60;

    static AiThreads& I();

    // Reads the stored list on first use after Api::init (and again for a new Api). A
    // missing, broken or wrongly shaped list counts as empty. The legacy single
    // conversation becomes a global thread whenever no global thread exists yet.
    void ensureLoaded();

    // Every thread of every scope, in stored order.
    QList<QJsonObject> threads() const { return _threads; }
    std::optional<QJsonObject> thread(const QString& id) const;
    // The threads of a scope, the most recently saved first.
    QList<QJsonObject> ofScope(const QString& projectKey) const;

    // Puts a new thread at the front.
    void insertFront(QJsonObject thread);
    // Stores `messages` (their newest kMaxMessages) as the thread's and stamps it.
    bool setMessages(const QString& id, const QJsonArray& messages, QObject* origin = nullptr);
    // Appends one message to what the thread holds now and stamps it.
    bool appendMessage(const QString& id, const QJsonObject& message, QObject* origin = nullptr);
    // Sets keys of the thread (title, context prompt, project title) and stamps it.
    bool setKeys(const QString& id, const QJsonObject& keys, QObject* origin = nullptr);

    // A new thread (not yet stored): titled by the first message when there is one,
    // else "新对话".
    static QJsonObject makeThread(const QString& projectKey, const QString& projectTitle,
                                  const QString& contextPrompt, const QJsonArray& messages = {});

    // Microseconds since the epoch, strictly rising within the process, so that ids made
    // in one turn differ and "updatedAt" texts order every save.
    static qint64 nowMicros();
    // The local date and time of `micros` as "yyyy-MM-ddTHH:mm:ss.zzzzzz".
    static QString stamp(qint64 micros);
    // `messages` without their oldest beyond kMaxMessages.
    static QJsonArray newest(const QJsonArray& messages);
    // The title a first question gives: line breaks as blanks, trimmed.
    static QString titleOf(const QString& text);

    // Tests: forget what was read, so the next use reads the preferences again.
    static void resetForTests();

Q_SIGNALS:
    // A thread was stored anew; `origin` is who changed it (null for a late answer).
    void threadChanged(QString id, QObject* origin);

private:
    AiThreads() = default;
    qsizetype indexOf(const QString& id) const;
    bool edit(const QString& id, QObject* origin, const std::function<void(QJsonObject&)>& change);
    void write();

    QPointer<Api> _loadedFor;  // the gateway whose preferences were read
    bool _loaded = false;
    QList<QJsonObject> _threads;
};
