#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The cancellation handle of one run. Firing it is final; a retry gets a fresh one.
class CancelToken : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return _cancelled; }
    void cancel() {
        if (_cancelled) return;
        _cancelled = true;
        Q_EMIT cancelled();
    }

Q_SIGNALS:
    void cancelled();

private:
    bool _cancelled = false;
};

// Where a task stands. The stored record holds the text form ("waiting", "downloading",
// "paused", "cancelled", "failed", "done").
enum class TaskStatus { Waiting, Downloading, Paused, Cancelled, Failed, Done };

QString taskStatusText(TaskStatus status);
// A text that names no status reads as Done, like a record without one.
TaskStatus taskStatusFromText(const QString& text);

// One file the user asked for, with its addresses, progress and state. Owned by the
// download centre's list; screens hold the shared pointer only to show it.
class DownloadTask {
public:
    DownloadTask(QString id, QString name, QStringList urls, qint64 expectedSize);

    QString id;
    QString name;
    QStringList urls;
    qint64 expectedSize = 0;
    std::shared_ptr<CancelToken> cancelToken;
    qint64 speed = 0;
    std::optional<qint64> appId;
    QString version;
    bool pausing = false;
    QString partial;
    QString validator;
    QString source;
    qint64 received = 0;
    qint64 total = 0;
    int lineIndex = 0;
    TaskStatus status = TaskStatus::Waiting;
    QString path;
    QString error;
    // Microseconds since the Unix epoch; shown and stored as local time.
    qint64 updated = 0;

    QDateTime updatedTime() const;
    void stamp();

    // The stored record. toJson's object sorts its keys; toJsonText keeps the record's
    // own key order, which is what the preferences hold.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // Throws std::invalid_argument when a value has another type than the record allows.
    static DownloadTask fromJson(const QJsonObject& json);

    // The speed line of the screens; "" while not downloading or before a speed is known.
    QString rate() const;
};

using DownloadTaskPtr = std::shared_ptr<DownloadTask>;

// ISO-8601 local time without zone, milliseconds plus microseconds when not zero.
QString formatTaskTime(qint64 epochMicros);
// Lenient ISO-8601: date only, space or T, optional fraction and zone. Empty when unreadable.
std::optional<qint64> parseTaskTime(const QString& text);
qint64 nowMicros();
