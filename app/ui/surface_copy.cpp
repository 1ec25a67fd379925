/*
 * Keeps the pixels that lie beneath a widget, so the widget can be redrawn straight into the
 * window's backing store without repainting what is under it. keep() runs inside a paint and takes
 * whatever the surface holds at that moment as the background, so it has to come before the
 * owner's own drawing. paint() later puts those pixels back, draws over them and flushes. Both go
 * by _valid, the part of _under that can be trusted, in the owner's logical coordinates.
 */
#include "ui/surface_copy.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstring>

namespace {

// The window's surface, when Qt paints the window into one plain image.
QImage* rasterSurface(QWidget* window) {
    QWindow* handle = window->windowHandle();
    QBackingStore* store = window->backingStore();
    if (!handle || !store || handle->surfaceType() != QSurface::RasterSurface) return nullptr;
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // Whole pixel ratios only: every logical box then covers whole device pixels.
    const qreal dpr = image->devicePixelRatio();
    if (image->depth() != 32 || dpr != std::round(dpr)) return nullptr;
    return image;
}

// Copies the device pixels of `rect` (device coordinates of `from`) to `to` at `rect`
// moved by `shift`.
void copyPixels(const QImage& from, QImage& to, const QRect& rect, QPoint shift) {
    // Clipping to both images keeps memcpy inside their buffers; with no overlap the loop runs
    // zero times. Four bytes a pixel holds because rasterSurface() accepts only 32-bit images and
    // _under takes the same format.
    const QRect source = rect & from.rect() & to.rect().translated(-shift);
    const qsizetype bytes = qsizetype(source.width()) * 4;
    for (int y = source.top(); y <= source.bottom(); ++y)
        std::memcpy(to.scanLine(y + shift.y()) + (source.left() + shift.x()) * 4,
                    from.constScanLine(y) + source.left() * 4, size_t(bytes));
}

}  // namespace

SurfaceCopy::SurfaceCopy(QWidget* owner, QList<const QWidget*> ignored)
    : QObject(owner), _owner(owner), _ignored(std::move(ignored)) {
    owner->installEventFilter(this);
}

bool SurfaceCopy::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ScreenChangeInternal:
            forget();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void SurfaceCopy::keep(QPainter& p, const QRegion& region) {
    QImage* surface = rasterSurface(_owner->window());
    if (!surface || !p.paintEngine() || p.paintEngine()->paintDevice() != surface) {
        // A grab, or a paint through an effect: the surface beneath may change unseen.
        _valid -= region;
        return;
    }
    const qreal dpr = surface->devicePixelRatio();
    const QTransform toSurface = p.deviceTransform();
    const QPointF origin = toSurface.map(QPointF(0, 0));
    // A turned or sheared painter, or an origin between two pixels, cannot be matched by a shift
    // of whole pixels.
    if (toSurface.type() > QTransform::TxScale || origin != origin.toPoint()) {
        _valid -= region;
        return;
    }
    const QSize size = (QSizeF(_owner->size()) * dpr).toSize();
    if (_under.size() != size || _under.format() != surface->format() || _under.devicePixelRatio() != dpr) {
        _under = QImage(size, surface->format());
        _under.setDevicePixelRatio(dpr);
        // The new image's pixels are uninitialised, so nothing in it counts as kept yet.
        _valid = QRegion();
    }
    const QRegion kept = region & _owner->rect();
    for (const QRect& r : kept) {
        const QRect device = toSurface.mapRect(QRectF(r)).toAlignedRect();
        // With ratio 2 and the owner at (10, 20), origin is (20, 40): the box at (5, 5) is read at
        // (30, 50) and stored at (10, 10).
        copyPixels(*surface, _under, device, -origin.toPoint());
    }
    _valid += kept;
}

QRegion SurfaceCopy::coveredAbove() const {
    QRegion covered;
    const QWidget* win = _owner->window();
    const QPoint self = _owner->mapTo(win, QPoint());
    for (const QWidget* w = _owner; w && w != win; w = w->parentWidget()) {
        const QObjectList& siblings = w->parentWidget()->children();
        // Later siblings are stacked higher, at the owner's level and at each ancestor's. Their
        // full rectangles count, even where they are see-through.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings.at(i));
            if (!s || _ignored.contains(s) || s->isWindow() || !s->isVisible()) continue;
            covered += QRect(s->mapTo(win, QPoint()) - self, s->size());
        }
    }
    return covered;
}

// True means the region is up to date, also when none of it is visible; false leaves the drawing
// to the caller.
bool SurfaceCopy::paint(const QRegion& region, const std::function<void(QPainter&, const QRect&)>& paint) {
    QWidget* win = _owner->window();
    QWindow* handle = win->windowHandle();
    QImage* surface = rasterSurface(win);
    if (!surface || !handle->isExposed() || win->testAttribute(Qt::WA_WState_InPaintEvent)) return false;
    const qreal dpr = surface->devicePixelRatio();
    if (_under.isNull() || _under.devicePixelRatio() != dpr || _under.format() != surface->format())
        return false;
    // An effect on the way (a fade, a slide) would change the pixels Qt puts there.
    for (const QWidget* w = _owner; w; w = w->parentWidget())
        if (w->graphicsEffect()) return false;
    const QRegion shown = region & _owner->visibleRegion();
    if (shown.isEmpty()) return true;
    // Every visible pixel needs a kept background, and writing under a covering widget would wipe
    // that widget's pixels off the surface.
    if (!(shown - _valid).isEmpty() || shown.intersects(coveredAbove())) return false;

    const QPoint offset = _owner->mapTo(win, QPoint());
    const QRegion onWindow = shown.translated(offset);
    QBackingStore* store = win->backingStore();
    store->beginPaint(onWindow);
    // beginPaint() may replace the store's image, so the earlier pointer must not be used after
    // it.
    surface = rasterSurface(win);
    if (!surface) {
        store->endPaint();
        return false;
    }
    QPainter p(surface);
    p.translate(offset);
    for (const QRect& r : shown) {
        // The reverse of the copy in keep(). Rectangles of a region never overlap, so restoring
        // one cannot erase what was drawn in another.
        copyPixels(_under, *surface, QRect(r.topLeft() * dpr, r.size() * dpr), offset * dpr);
        // A plain box clip keeps the pictures on the fast path of blending.
        p.setClipRect(r);
        paint(p, r);
    }
    p.end();
    store->endPaint();
    store->flush(onWindow, handle);
    return true;
}
