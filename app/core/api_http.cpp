#include "core/api_http.h"

#include "core/api_error.h"
#include "core/api_json.h"
#include "core/json.h"
#include "core/workers.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <functional>

namespace {

const QString kNetworkPoor = QStringLiteral("网络不太好，检查一下网络再试");

QString failedText(const QString& what) {
    return QStringLiteral("请求失败（%1）").arg(what);
}

bool isConnectionError(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false;
    }
}

std::optional<QJsonValue> decodeJsonText(const QByteArray& body) {
    return body.trimmed().isEmpty() ? std::optional<QJsonValue>(QJsonValue::Null) : apijson::decode(body);
}

// A big answer (the whole catalogue index runs to megabytes) is decoded on a worker, so
// the UI thread does not stall on it; small ones are decoded at once.
QCoro::Task<std::optional<QJsonValue>> decodeJsonAnswer(QByteArray body) {
    constexpr qsizetype kDecodeApartBytes = 256 * 1024;
    if (body.size() < kDecodeApartBytes) co_return decodeJsonText(body);
    QFuture<std::optional<QJsonValue>> parsing = QtConcurrent::run(&workers::pool(), decodeJsonText, body);
    co_return co_await parsing;
}

bool isJsonType(const QByteArray& contentType) {
    // Qt joins a repeated header with ", ", and after a followed redirect it can keep the
    // redirect's own type ahead of the answer's: the last one is the answer's.
    const QByteArray last = contentType.split(',').constLast();
    const QByteArray mime = last.split(';').value(0).trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json");
}

}  // namespace

ApiHttp::ApiHttp(QString site, QObject* parent) : QObject(parent), _site(std::move(site)) {
    while (_site.endsWith(QLatin1Char('/'))) _site.chop(1);
    _origin = QUrl(_site);
    _nam.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiHttp::~ApiHttp() {
    shutdown();
}

void ApiHttp::shutdown() {
    _closing = true;
    // An aborted reply finishes at once, which resumes its request with the failure.
    for (QNetworkReply* reply : _nam.findChildren<QNetworkReply*>())
        if (!reply->isFinished()) reply->abort();
}

namespace {

// A piece of what has arrived, up to one byte past the cap; reading asks for no more than is
// there, so a big cap never means a big buffer.
void takeArrived(QNetworkReply* reply, QByteArray& body, qint64 cap) {
    const qint64 room = cap + 1 - body.size();
    const qint64 wanted = std::min({room, reply->bytesAvailable(), ApiHttp::kReadPiece});
    if (wanted > 0) body += reply->read(wanted);
}

}  // namespace

qint64 ApiHttp::answerCap(const QString& path) {
    const QStringView bare = QStringView(path).left(path.indexOf(QLatin1Char('?')));
    if (bare == u"/apps/index" || bare == u"/sync") return kCatalogueCap;
    return kAnswerCap;
}

QUrl ApiHttp::url(const QString& path) const {
    return QUrl(base() + path);
}

bool ApiHttp::sameOrigin(const QUrl& url) const {
    return url.isValid() && !url.host().isEmpty() && url.scheme() == _origin.scheme() &&
           url.host() == _origin.host() &&
           url.port(url.scheme() == "https" ? 443 : 80) ==
               _origin.port(_origin.scheme() == "https" ? 443 : 80);
}

void ApiHttp::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive) {
    _connect = connect;
    _receive = receive;
}

QCoro::Task<QJsonValue> ApiHttp::send(Call call) {
    QPointer self(this);
    if (_closing) {
        delete call.multipart;
        throw ApiError(kNetworkPoor);
    }
    const QUrl target = url(call.path);
    QNetworkRequest req(target);
    req.setRawHeader("Accept", "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!call.token.isEmpty() && sameOrigin(target)) req.setRawHeader("X-BV-Token", call.token.toUtf8());

    QNetworkReply* reply = nullptr;
    if (call.multipart) {
        reply = _nam.post(req, call.multipart);
        call.multipart->setParent(reply);
    } else {
        if (!call.body.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (call.verb == "GET")
            reply = _nam.get(req);
        else if (call.verb == "DELETE" && call.body.isEmpty())
            reply = _nam.deleteResource(req);
        else
            reply = _nam.sendCustomRequest(req, call.verb, call.body);
    }

    // Connect time-out until the request is out, then a receive time-out that restarts
    // with every sign of the answer arriving.
    bool connectTimedOut = false;
    bool receiveTimedOut = false;
    QTimer connectTimer;
    QTimer receiveTimer;
    connectTimer.setSingleShot(true);
    receiveTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&connectTimedOut, reply] {
        connectTimedOut = true;
        reply->abort();
    });
    QObject::connect(&receiveTimer, &QTimer::timeout, reply, [&receiveTimedOut, reply] {
        receiveTimedOut = true;
        reply->abort();
    });
    auto connected = [&connectTimer, &receiveTimer, ms = _receive] {
        connectTimer.stop();
        receiveTimer.start(ms);
    };
    QObject::connect(reply, &QNetworkReply::requestSent, &receiveTimer, connected);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &receiveTimer, connected);
    QObject::connect(reply, &QNetworkReply::readyRead, &receiveTimer, connected);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &connectTimer,
                     [&connectTimer](qint64 sent, qint64) {
                         if (sent > 0) connectTimer.stop();
                     });
    connectTimer.start(_connect);

    // The answer is taken in as it arrives, so that one past the cap (announced or not) is
    // dropped at once instead of piling up in the reply.
    const qint64 cap = _capForTests > 0 ? _capForTests : answerCap(call.path);
    QByteArray body;
    bool tooBig = false;
    QObject reading;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &reading, [&tooBig, reply, cap] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > cap && !tooBig) {
            tooBig = true;
            reply->abort();
        }
    });
    // A piece now and, while more is there, another in the next turn; what is there counts
    // against the cap before it is read.
    bool finished = false;
    bool pieceQueued = false;
    std::function<void()> takePiece = [&] {
        pieceQueued = false;
        if (tooBig || finished || !reply->isReadable()) return;
        if (body.size() + reply->bytesAvailable() > cap) {
            tooBig = true;
            body.clear();
            reply->abort();
            return;
        }
        takeArrived(reply, body, cap);
        if (reply->bytesAvailable() > 0 && !pieceQueued) {
            pieceQueued = true;
            QTimer::singleShot(0, &reading, [&takePiece] { takePiece(); });
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &reading, [&takePiece] { takePiece(); });

    // Resumed straight from "finished", so an abort at shutdown ends the request at once.
    co_await reply;
    finished = true;
    connectTimer.stop();
    receiveTimer.stop();
    // The reply stays until the rest is read, a piece per turn.
    const auto dropReply = qScopeGuard([reply = QPointer(reply)] {
        if (reply) reply->deleteLater();
    });
    if (!self || _closing) throw ApiError(kNetworkPoor);
    while (!tooBig && reply->isReadable() && reply->bytesAvailable() > 0) {
        if (body.size() + reply->bytesAvailable() > cap) {
            tooBig = true;
            break;
        }
        takeArrived(reply, body, cap);
        if (reply->bytesAvailable() <= 0) break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self || _closing) throw ApiError(kNetworkPoor);
    }
    if (tooBig || body.size() > cap) throw ApiError(tooBigText());

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (connectTimedOut) throw ApiError(kNetworkPoor);
    if (receiveTimedOut || !statusAttr.isValid()) {
        if (!receiveTimedOut && isConnectionError(reply->error())) throw ApiError(kNetworkPoor);
        throw ApiError(failedText(QStringLiteral("网络")));
    }
    const int status = statusAttr.toInt();
    const bool declaredJson = isJsonType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());

    // Read before the decode below may yield.
    const QNetworkReply::NetworkError error = reply->error();
    std::optional<QJsonValue> decoded;
    if (declaredJson) {
        // Awaited apart.
        QCoro::Task<std::optional<QJsonValue>> parsed = decodeJsonAnswer(body);
        decoded = co_await std::move(parsed);
        if (!self) throw ApiError(kNetworkPoor);
    } else {
        decoded = body.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(body));
    }

    // An answer cut off after its headers is a broken connection, not a bad status.
    if (status >= 200 && status <= 299 && isConnectionError(error)) throw ApiError(kNetworkPoor);
    if (status >= 200 && status <= 299 && error == QNetworkReply::NoError) {
        if (!decoded) throw ApiError(failedText(QString::number(status)), status);
        co_return *decoded;
    }
    if (decoded && decoded->isObject()) {
        const QJsonValue message = decoded->toObject().value(QLatin1String("message"));
        if (!message.isNull() && !message.isUndefined()) throw ApiError(json::text(message), status);
    }
    throw ApiError(failedText(QString::number(status)), status);
}
