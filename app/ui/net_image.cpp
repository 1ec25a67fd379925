#include "widgets/net_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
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
    // Made outside the co_await: g++ 12 destroys temporaries of an awaited expression twice.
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

// ---------------------------------------------------------------------------- NetImg

NetImg::NetImg(NetImgArgs args, QWidget* parent) : QWidget(parent), _a(std::move(args)) {
    if (_a.width >= 0 && _a.height >= 0)
        setFixedSize(qRound(_a.width), qRound(_a.height));
    else if (_a.width >= 0)
        setFixedWidth(qRound(_a.width));
    else if (_a.height >= 0)
        setFixedHeight(qRound(_a.height));
    if (_a.width < 0 || _a.height < 0)
        setSizePolicy(_a.width < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      _a.height < 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    if (_a.placeholder) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_a.placeholder);
        _a.placeholder->hide();
    }
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _opacity = v.toDouble();
        update();
    });
    const QString url = _a.url;
    _a.url.clear();
    setUrl(url);
}

void NetImg::setClipRadius(double radius) {
    _radius = radius;
    update();
}

void NetImg::setState(State state) {
    if (_a.placeholder) _a.placeholder->setVisible(state == State::Fallback);
    if (state == _state) return;
    _state = state;
    update();
    Q_EMIT stateChanged(state);
}

void NetImg::setUrl(QString url) {
    url = url.trimmed();
    if (url == _a.url && _state != State::Fallback) return;
    _a.url = url;
    ++_generation;
    _image = QImage();
    _scaled = QPixmap();
    _fade.stop();
    _opacity = 1;
    if (url.isEmpty()) {
        setState(State::Fallback);
        return;
    }
    const QImage hit = NetImageLoader::I().cached(url);
    if (!hit.isNull()) {
        _image = hit;
        setState(State::Shown);
        return;
    }
    setState(State::Loading);
    fetch(url, _generation);
}

QCoro::Task<> NetImg::fetch(QString url, int generation) {
    QPointer<NetImg> self(this);
    // Made outside the co_await: g++ 12 destroys its by-value arguments twice.
    QCoro::Task<QImage> loading = NetImageLoader::I().load(url);
    const QImage image = co_await std::move(loading);
    if (!self || generation != _generation) co_return;
    if (image.isNull()) {
        setState(State::Fallback);
        co_return;
    }
    _image = image;
    _scaled = QPixmap();
    _opacity = 0;
    setState(State::Shown);
    _fade.setDuration(std::max(1, _fadeMs));
    _fade.start();
}

void NetImg::resizeEvent(QResizeEvent* event) {
    _scaled = QPixmap();
    QWidget::resizeEvent(event);
}

QRectF NetImg::placement(QSizeF imageSize, QRectF box, BoxFit fit, Qt::Alignment alignment) {
    if (imageSize.isEmpty() || box.isEmpty()) return {};
    const double sx = box.width() / imageSize.width();
    const double sy = box.height() / imageSize.height();
    const double s = fit == BoxFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = imageSize * s;
    double x = box.left() + (box.width() - size.width()) / 2;
    double y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignLeft)
        x = box.left();
    else if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - size.height();
    return {QPointF(x, y), size};
}

void NetImg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, _radius, _radius);
        p.setClipPath(clip);
    }
    switch (_state) {
        case State::Fallback:
            if (!_a.placeholder) p.fillRect(box, QColor::fromRgba(kFallbackFill));
            return;
        case State::Loading:
            p.fillRect(box, QColor::fromRgba(kLoadingFill));
            return;
        case State::Shown:
            break;
    }
    const QRectF target = placement(_image.size(), box, _a.fit, _a.alignment);
    if (target.isEmpty()) return;
    const qreal dpr = devicePixelRatioF();
    const QSize want = (target.size() * dpr).toSize();
    if (_scaled.isNull() || _scaled.size() != want) {
        _scaled = QPixmap::fromImage(_image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        _scaled.setDevicePixelRatio(dpr);
    }
    if (_opacity < 1) {
        p.fillRect(box, QColor::fromRgba(kLoadingFill));
        p.setOpacity(_opacity);
    }
    p.drawPixmap(target.topLeft(), _scaled);
}

#include "net_image.moc"
