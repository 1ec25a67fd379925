/*
 * Downloads pictures and hands them to coroutines as decoded images, with a memory cache in front
 * of Qt's disk cache. load() answers from memory, starts fetch(), or, when the address is already
 * pending, waits on the PictureWaiters of that download. fetch() decodes on the worker pool,
 * stores the picture, clears the pending mark, and only then wakes the waiters and emits finished.
 * Every failure arrives as a null image.
 */
#include "core/image_loader.h"

#include "core/workers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <coroutine>
#include <limits>
#include <utility>

namespace {

constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;
constexpr qint64 kMinMemoryBytes = 16LL * 1024 * 1024;
constexpr qint64 kMaxMemoryBytes = 96LL * 1024 * 1024;
constexpr int kScreensKept = 2;
constexpr int kTimeoutMs = 25000;

QImage decode(const QByteArray& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is set before read() so that no full-size image is returned: with maxSide 1000,
    // 4000 by 2000 becomes 1000 by 500. A format that cannot tell its size beforehand is read
    // unscaled.
    if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The waiters of one download. They are told its picture straight from the download (not
// through the event loop), so none is left waiting when the loader goes with the
// application; a waiter still there when this goes hears a null picture.
class PictureWaiters : public QObject {
public:
    using QObject::QObject;
    ~PictureWaiters() override { settle(QImage()); }

    void settle(const QImage& image) {
        _image = image;
        _settled = true;
        // The list is emptied before anyone is resumed: a resumed coroutine may change it or
        // delete this object, and the settle() in the destructor must not resume a handle twice.
        const auto waiting = std::exchange(_waiting, {});
        for (std::coroutine_handle<> h : waiting) h.resume();
    }

    struct Wait {
        QPointer<PictureWaiters> waiters;
        // With the object gone or already settled nobody would resume the coroutine, so it must
        // not suspend.
        bool await_ready() const noexcept { return !waiters || waiters->_settled; }
        void await_suspend(std::coroutine_handle<> h) { waiters->_waiting.append(h); }
        QImage await_resume() const { return waiters ? waiters->_image : QImage(); }
    };

private:
    QList<std::coroutine_handle<>> _waiting;
    QImage _image;
    bool _settled = false;
};

// The loader is the parent of these objects and may delete them first; QPointer then turns null
// instead of dangling.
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

NetImageLoader::NetImageLoader(QObject* parent) : QObject(parent) {
    setMemoryBudget(screenBudget());
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!base.isEmpty()) {
        auto* cache = new QNetworkDiskCache(&_nam);
        cache->setCacheDirectory(QDir(base).filePath(QStringLiteral("images")));
        cache->setMaximumCacheSize(kDiskCacheBytes);
        _nam.setCache(cache);
    }
    _nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetImageLoader::~NetImageLoader() {
    // An aborted reply finishes at once: each download still running ends (without a
    // picture) and tells its waiters, instead of waiting for ever on a manager that goes.
    for (QNetworkReply* reply : _nam.findChildren<QNetworkReply*>())
        if (!reply->isFinished()) reply->abort();
}

qint64 NetImageLoader::screenBudget() {
    qint64 pixels = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QSizeF size = QSizeF(screen->size()) * screen->devicePixelRatio();
            pixels += qint64(size.width()) * qint64(size.height());
        }
    // Four bytes a pixel match the format decode() returns. A 2560 by 1440 screen gives 3686400 *
    // 4 * 2 = 29491200 bytes; without a screen the lower limit applies.
    return std::clamp<qint64>(pixels * 4 * kScreensKept, kMinMemoryBytes, kMaxMemoryBytes);
}

void NetImageLoader::setMemoryBudget(qint64 bytes) {
    // Costs are counted in KiB, and the insert in fetch() must use the same unit.
    _memory.setMaxCost(int(std::clamp<qint64>(bytes / 1024, 1, std::numeric_limits<int>::max())));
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
    // A QCoro::Task starts running when it is created, so fetch() has marked the address as
    // pending before this coroutine can suspend. A second caller therefore finds the mark and
    // starts no second download.
    if (!_pending.contains(url)) {
        // Made outside the co_await, like the wait below.
        QCoro::Task<QImage> fetched = fetch(url);
        co_return co_await std::move(fetched);
    }
    // Someone already asked for this picture: wait for that download.
    QPointer<PictureWaiters>& slot = waiters()[url];
    if (!slot) slot = new PictureWaiters(this);
    // Awaited apart.
    PictureWaiters::Wait told{slot};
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
        // Without a length header this is 0 and passes; the progress handler below then enforces
        // the cap on the bytes received.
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
            image = co_await QtConcurrent::run(&workers::pool(), decode, bytes, int(kMaxSide));
    }
    reply->deleteLater();
    // Failures are not cached, so the next load() tries again. A 100 by 100 picture costs 40000 /
    // 1024 = 39, and one under 1 KiB still costs 1.
    if (!image.isNull())
        _memory.insert(url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    // The mark and the table entry go before the waiters are told: a waiter that asks for the same
    // address again at once must start a new download, not join this finished one.
    _pending.remove(url);
    if (const QPointer<PictureWaiters> told = waiters().take(url)) {
        told->settle(image);
        delete told.data();
    }
    Q_EMIT finished(url, image);
    co_return image;
}
