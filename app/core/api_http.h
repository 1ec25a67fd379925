#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>

class QHttpMultiPart;

// The HTTP client of the backend: one base address, fixed time-outs, JSON in and out.
// Every failure is thrown as ApiError with the user texts of the gateway.
class ApiHttp : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{25000};
    static QString restPath() { return QStringLiteral("/wp-json/brivstore/v1"); }
    // The most that is read of one answer. The catalogue index and the sync carry every app
    // of the store (50,000 cards come to about 25 MB); any other answer is one page or one
    // record. Past the cap the request fails with tooBigText() and reading stops.
    static constexpr qint64 kCatalogueCap = qint64(128) << 20;
    static constexpr qint64 kAnswerCap = qint64(32) << 20;
    static qint64 answerCap(const QString& path);
    // The most of an answer copied out of its reply in one turn of the event loop: the whole
    // catalogue can arrive between two turns, and copying it at once stalls the window.
    static constexpr qint64 kReadPiece = qint64(1) << 20;
    static QString tooBigText() { return QStringLiteral("内容太大，无法显示"); }

    explicit ApiHttp(QString site, QObject* parent = nullptr);
    ~ApiHttp() override;

    // Ends every request still waiting (as a failure) and refuses new ones, so that no
    // coroutine is left waiting for a reply that the manager takes with it.
    void shutdown();

    QString site() const { return _site; }
    QString base() const { return _site + restPath(); }
    // base + path; the path begins with "/" and may carry a query.
    QUrl url(const QString& path) const;
    // Only requests whose address has the backend's scheme, host and port get the token.
    bool sameOrigin(const QUrl& url) const;

    void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);
    // Tests: one cap for every path (0: the cap of each path's kind).
    void setAnswerCapForTests(qint64 bytes) { _capForTests = bytes; }

    struct Call {
        QByteArray verb;
        QString path;
        QByteArray body;                      // sent as application/json unless empty
        QHttpMultiPart* multipart = nullptr;  // taken over by the reply
        QString token;                        // "" while signed out: no header at all
    };
    QCoro::Task<QJsonValue> send(Call call);

private:
    QNetworkAccessManager _nam;
    QString _site;
    QUrl _origin;
    std::chrono::milliseconds _connect = kConnectTimeout;
    std::chrono::milliseconds _receive = kReceiveTimeout;
    bool _closing = false;
    qint64 _capForTests = 0;
};
