/*
 * Shows a picture loaded by address, moving between the fallback, loading and shown states.
 * setUrl() clears the previous picture, then either takes the cached one at once or starts
 * fetch(), which fades its result in. _generation ties a running fetch to the address it was
 * started for, so a late answer cannot replace a newer picture. paintEvent() draws by state and
 * keeps a copy in _scaled at device resolution, rebuilt when the picture or the size changes.
 */
#include "ui/net_image.h"

#include "core/image_loader.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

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
    // Runs before the early return: the state starts as Fallback, so an empty first address
    // changes no state, yet the hidden placeholder still has to appear.
    if (_a.placeholder) _a.placeholder->setVisible(state == State::Fallback);
    if (state == _state) return;
    _state = state;
    update();
    Q_EMIT stateChanged(state);
}

void NetImg::setUrl(QString url) {
    url = url.trimmed();
    // Repeating the address does nothing while it loads or is shown; after a failure it tries
    // again.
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
    // The widget may be deleted during the wait, so self is tested before any member is read. Two
    // quick setUrl() calls start generations 1 and 2; when the first load ends, 1 no longer
    // matches and its image is dropped.
    QPointer<NetImg> self(this);
    // Awaited apart.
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

// Cover takes the larger ratio and may overhang the box, Contain the smaller. A 200x100 picture in
// a 100x100 box has ratios 0.5 and 1: Cover keeps 200x100 at x = -50, Contain gives 100x50 at y =
// 25. An empty size returns early, before the division.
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
    // Counted in device pixels: a 200x100 target at ratio 2 needs 400x200. Setting the ratio on
    // the pixmap makes it draw at 200x100 again.
    const QSize want = (target.size() * dpr).toSize();
    if (_scaled.isNull() || _scaled.size() != want) {
        _scaled = QPixmap::fromImage(_image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        _scaled.setDevicePixelRatio(dpr);
    }
    // The loading fill stays underneath during the fade, so the picture emerges from that colour.
    if (_opacity < 1) {
        p.fillRect(box, QColor::fromRgba(kLoadingFill));
        p.setOpacity(_opacity);
    }
    p.drawPixmap(target.topLeft(), _scaled);
}
