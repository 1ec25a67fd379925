#pragma once

#include "downloads/download_task.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Prefs;

// Waits of the download engine; tests shorten them.
struct DownloadTiming {
    std::chrono::milliseconds connectTimeout{18000};
    std::chrono::milliseconds receiveTimeout{40000};
    std::chrono::milliseconds sampleInterval{500};
    std::chrono::milliseconds stampInterval{2000};
};

// The download engine: one list of tasks for the process, each fetched over HTTP(S) into
// a partial file, resumed when the server proves the file unchanged, falling back to the
// next address, validated and given its final name. Screens listen to `changed`.
class DownloadCenter : public QObject {
    Q_OBJECT
public:
    using Timing = DownloadTiming;

    // The process-wide centre on the application's preferences, created on first use.
    static DownloadCenter& I();
    // Drops the process-wide centre (its runs end without a trace); the next I() restores
    // a new one from the preferences. For tests.
    static void resetInstance();

    explicit DownloadCenter(Prefs& prefs, Timing timing = {}, QObject* parent = nullptr);
    ~DownloadCenter() override;

    // Newest first.
    const QList<DownloadTaskPtr>& tasks() const { return _tasks; }

    DownloadTaskPtr start(QStringList urls, QString name, qint64 expectedSize = 0,
                          std::optional<qint64> appId = std::nullopt, QString version = {});
    void pause(const DownloadTaskPtr& task);
    void cancel(const DownloadTaskPtr& task);
    void retry(const DownloadTaskPtr& task);
    void remove(const DownloadTaskPtr& task);
    // Opens a finished file with its program. Returns the text to toast, "" when the file
    // was handed to its program.
    QString open(const DownloadTaskPtr& task);
    // Shows the task's folder (or the current download folder) in the file browser.
    void openDirectory(const DownloadTaskPtr& task);
    // Marks finished tasks whose file is gone as failed; tells the listeners once.
    void refresh();

Q_SIGNALS:
    void changed();

private:
    friend class TestDownloadCenter;

    QString _target(const DownloadTask& task);
    QCoro::Task<> _run(DownloadTaskPtr task);
    QCoro::Task<> _attempt(DownloadTaskPtr task, int index);
    void _persist();
    void _restore();
    void _notify(const DownloadTaskPtr& task);
    void tell() { Q_EMIT changed(); }
    void finishFile(DownloadTask& task);

    Prefs& _prefs;
    Timing _timing;
    QList<DownloadTaskPtr> _tasks;
    bool _closing = false;
};
