#include "core/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace {

constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;
constexpr int kMemoryCacheKb = 96 * 1024;
constexpr int kTimeoutMs = 25000;

QImage decode(const QByteArray& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Tells the waiters of one download its picture, once, then goes: a wait on the loader's
// own signal can be handed a second queued emission after it has ended.
class PictureWaiters : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void done(QImage image);
};

QHash<QString, QPointer<PictureWaiters>>& waiters() {
    static QHash<QString, QPointer<PictureWaiters>> byUrl;
    return byUrl;
}

}  // namespace

NetImageLoader& NetImageLoader::I() {
    // Owned by the application object so it goes away with the event loop it runs on.
    static QPointer<NetImageLoader> instance;
    if (!instance) instance = new NetImageLoader(QCoreApplication::instance());
    return *instance;
}

NetImageLoader::NetImageLoader(QObject* parent) : QObject(parent), _memory(kMemoryCacheKb) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!base.isEmpty()) {
        auto* cache = new QNetworkDiskCache(&_nam);
        cache->setCacheDirectory(QDir(base).filePath(QStringLiteral("images")));
        cache->setMaximumCacheSize(kDiskCacheBytes);
        _nam.setCache(cache);
    }
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool NetImageLoader::acceptable(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return false;
    const QString scheme = u.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QImage NetImageLoader::cached(const QString& url) const {
    if (const QImage* hit = _memory.object(url.trimmed())) return *hit;
    return {};
}

QCoro::Task<QImage> NetImageLoader::load(QString url) {
    url = url.trimmed();
    if (!acceptable(url)) co_return QImage();
    if (const QImage* hit = _memory.object(url)) co_return *hit;
    if (!_pending.contains(url)) {
        // Made outside the co_await, like the wait below.
        QCoro::Task<QImage> fetched = fetch(url);
        co_return co_await std::move(fetched);
    }
    // Someone already asked for this picture: wait for that download.
    QPointer<PictureWaiters>& slot = waiters()[url];
    if (!slot) slot = new PictureWaiters(this);
    // Awaited apart.
    auto told = qCoro(slot.data(), &PictureWaiters::done);
    co_return co_await told;
}

QCoro::Task<QImage> NetImageLoader::fetch(QString url) {
    _pending.insert(url, true);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setRawHeader("Accept", "image/*");
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = _nam.get(request);
    const qint64 cap = _maxBytes;
    // Refuse oversized pictures as soon as their size is known or exceeded.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap] {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > cap) reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64) {
        if (received > cap) reply->abort();
    });
    co_await reply;
    QImage image;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300))) {
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty() && bytes.size() <= cap)
            image = co_await QtConcurrent::run(decode, bytes, int(kMaxSide));
    }
    reply->deleteLater();
    if (!image.isNull())
        _memory.insert(url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    _pending.remove(url);
    if (const QPointer<PictureWaiters> told = waiters().take(url)) {
        Q_EMIT told->done(image);
        // Waiters hear `done` through queued calls; a bare deleteLater could be carried out
        // before them (anything that flushes deferred deletes) and strand every waiter.
        QMetaObject::invokeMethod(told, &QObject::deleteLater, Qt::QueuedConnection);
    }
    Q_EMIT finished(url, image);
    co_return image;
}

#include "image_loader.moc"
