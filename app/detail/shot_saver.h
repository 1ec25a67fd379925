#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Saves a picture from the web into the picture gallery. It fetches with a client of its
// own (no backend address, never the sign-in token), http(s) addresses only, with a time-out
// and a size cap, into a private temporary file that goes once the gallery has its copy.
class ShotSaver : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 30000;
    static constexpr qint64 kMaxBytes = 40LL * 1024 * 1024;

    struct Result {
        QString path;   // the picture in the gallery
        QString error;  // plain Chinese; "" on success
        bool ok() const { return error.isEmpty(); }
    };

    static ShotSaver& I();

    // "png", "jpg", "webp", "gif" or "bmp" for a picture's content type; "jpg" otherwise.
    static QString extensionFor(const QByteArray& contentType);

    QCoro::Task<Result> save(QString url);

    void setTimeoutForTests(int ms) { _timeoutMs = ms; }

private:
    explicit ShotSaver(QObject* parent);

    QNetworkAccessManager _nam;
    int _timeoutMs = kTimeoutMs;
};
