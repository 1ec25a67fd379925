#include "ui/soft_shadow.h"

#include "ui/style.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kSteps = 10;
// Pictures of every shadow on a screen full of icons and cards, with room to spare.
constexpr qsizetype kKeptBytes = 16 << 20;
// A shadow bigger than this (a sheet's) is rarely painted twice at one size.
constexpr qsizetype kLargestKept = 4 << 20;
// Sizes and placements are kept to an eighth of a device pixel.
constexpr double kGrain = 8.0;

int g_drawn = 0;

QCache<QString, QPixmap>& kept() {
    static QCache<QString, QPixmap> cache(kKeptBytes);
    return cache;
}

double grain(double v) {
    return std::round(v * kGrain) / kGrain;
}

}  // namespace

void paintSoftShadowRings(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset,
                          double blur) {
    const QRectF base = rect.translated(offset);
    QColor c = color;
    c.setAlphaF(float(color.alphaF() / kSteps * 1.6));
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = kSteps; i >= 1; --i) {
        const double grow = blur * (double(i) / kSteps - 0.5);
        p.fillPath(roundedPath(base.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow)), c);
    }
    p.restore();
    ++g_drawn;
}

void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset,
                     double blur) {
    // Ten anti-aliased translucent fills cost more than the rest of an icon; a shadow is drawn
    // once per size and placement and then copied.
    const QTransform t = p.deviceTransform();
    const double reach = std::max(0.0, blur / 2);
    const QRectF bounds = rect.translated(offset).adjusted(-reach, -reach, reach, reach);
    const bool onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!onUiThread || t.type() > QTransform::TxRotate || bounds.isEmpty() || p.opacity() < 1.0) {
        paintSoftShadowRings(p, rect, radius, color, offset, blur);
        return;
    }
    const double scale = std::sqrt(std::abs(t.determinant()));
    // Only an upright picture can keep the fraction of a pixel where it lands.
    QPointF frac;
    if (t.type() <= QTransform::TxScale) {
        const QPointF at = t.map(bounds.topLeft());
        frac = QPointF(grain(at.x() - std::floor(at.x())), grain(at.y() - std::floor(at.y())));
    }
    const QSize pixels(int(std::ceil(frac.x() + bounds.width() * scale)) + 1,
                       int(std::ceil(frac.y() + bounds.height() * scale)) + 1);
    const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
    if (scale <= 0 || bytes > kLargestKept) {
        paintSoftShadowRings(p, rect, radius, color, offset, blur);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(grain(rect.width() * scale))
                            .arg(grain(rect.height() * scale))
                            .arg(grain(radius * scale))
                            .arg(grain(blur * scale))
                            .arg(color.rgba(), 0, 16)
                            .arg(frac.x())
                            .arg(frac.y())
                            .arg(scale)
                            .arg(smooth);
    QPixmap* picture = kept().object(key);
    if (!picture) {
        auto* pm = new QPixmap(pixels);
        pm->fill(Qt::transparent);
        QPainter q(pm);
        q.setRenderHint(QPainter::Antialiasing, smooth);
        q.translate(frac);
        q.scale(scale, scale);
        q.translate(-bounds.topLeft());
        paintSoftShadowRings(q, rect, radius, color, offset, blur);
        q.end();
        pm->setDevicePixelRatio(scale);
        kept().insert(key, pm, bytes);
        picture = kept().object(key);
        if (!picture) {
            paintSoftShadowRings(p, rect, radius, color, offset, blur);
            return;
        }
    }
    p.drawPixmap(bounds.topLeft() - frac / scale, *picture);
}

int keptShadows() {
    return int(kept().count());
}

int drawnShadows() {
    return g_drawn;
}

}  // namespace ui
