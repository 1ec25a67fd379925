#include "ui/soft_shadow.h"

#include "ui/style.h"

#include <QCache>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

namespace {

constexpr int kSteps = 10;
// Pictures of every shadow on a screen full of icons and cards, with room to spare.
constexpr qsizetype kKeptBytes = 8 << 20;
// A shadow bigger than this (a sheet's) is rarely painted twice at one size.
constexpr qsizetype kLargestKept = 2 << 20;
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

// Where one run of pixels of a picture `model` pixels long lands in one `target` pixels long:
// the corner of `corner` pixels at each end as it is, the pixel after the first corner stretched.
struct Run {
    int from, to, length;
};
std::array<Run, 3> runs(int corner, int model, int target) {
    const int tail = model - corner - 1;
    return {Run{0, 0, corner}, Run{corner, corner, target - corner - tail},
            Run{corner + 1, target - tail, tail}};
}

QCache<QString, QImage>& models() {
    static QCache<QString, QImage> cache(2 << 20);
    return cache;
}

// The shadow of a box `box` (device pixels) placed `frac` into its first pixel, made from the
// shadow of the smallest box with the same corners: its corners copied and its straight middle
// stretched, so a new size costs a few copies instead of ten fills. Null when the box is too
// small for its corners.
QImage sliced(QSizeF box, double radius, double blur, const QColor& color, QPointF frac, QSizeF bounds,
              QSize pixels, bool smooth) {
    if (std::min(box.width(), box.height()) < 2 * radius + blur) return {};
    // The rings' corners reach this far in from the shadow's edge.
    const int corner = int(std::ceil(radius + 0.9 * blur)) + 1;
    const QPointF end(grain(frac.x() + bounds.width() - std::floor(frac.x() + bounds.width())),
                      grain(frac.y() + bounds.height() - std::floor(frac.y() + bounds.height())));
    const QSize target = pixels;
    const int whole = 2 * corner + 1;
    const QSizeF modelBounds(whole + end.x() - frac.x(), whole + end.y() - frac.y());
    const QSize model(int(std::ceil(whole + end.x())) + 1, int(std::ceil(whole + end.y())) + 1);
    if (target.width() - corner - (model.width() - corner - 1) < 0 ||
        target.height() - corner - (model.height() - corner - 1) < 0)
        return {};
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                            .arg(grain(radius))
                            .arg(grain(blur))
                            .arg(color.rgba(), 0, 16)
                            .arg(frac.x())
                            .arg(frac.y())
                            .arg(end.x())
                            .arg(end.y())
                            .arg(smooth);
    const QImage* made = models().object(key);
    if (!made) {
        auto* image = new QImage(model, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        QPainter q(image);
        q.setRenderHint(QPainter::Antialiasing, smooth);
        const double reach = blur / 2;
        const QRectF modelBox = QRectF(frac, modelBounds).adjusted(reach, reach, -reach, -reach);
        paintSoftShadowRings(q, modelBox, radius, color, QPointF(), blur);
        q.end();
        const qsizetype bytes = qsizetype(model.width()) * model.height() * 4;
        if (!models().insert(key, image, bytes)) return {};
        made = models().object(key);
    }
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter q(&out);
    q.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Run& x : runs(corner, model.width(), target.width()))
        for (const Run& y : runs(corner, model.height(), target.height())) {
            if (x.length <= 0 || y.length <= 0) continue;
            const bool stretchedX = x.from == corner, stretchedY = y.from == corner;
            q.drawImage(QRect(x.to, y.to, x.length, y.length), *made,
                        QRect(x.from, y.from, stretchedX ? 1 : x.length, stretchedY ? 1 : y.length));
        }
    return out;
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
    if (scale <= 0) {
        paintSoftShadowRings(p, rect, radius, color, offset, blur);
        return;
    }
    // Only an upright picture can keep the fraction of a pixel where it lands; a turned one is
    // resampled anyway, so it is drawn at whole pixels and stretched to its place.
    const bool upright = t.type() <= QTransform::TxScale;
    QPointF frac;
    QSizeF box = rect.size() * scale;
    if (upright) {
        const QPointF at = t.map(bounds.topLeft());
        frac = QPointF(grain(at.x() - std::floor(at.x())), grain(at.y() - std::floor(at.y())));
    } else {
        box = QSizeF(std::max(1.0, std::round(box.width())), std::max(1.0, std::round(box.height())));
    }
    const QSizeF spread = box + QSizeF(2 * reach, 2 * reach) * scale;
    const QSize pixels(int(std::ceil(frac.x() + spread.width())) + 1,
                       int(std::ceil(frac.y() + spread.height())) + 1);
    const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
    if (bytes > kLargestKept) {
        paintSoftShadowRings(p, rect, radius, color, offset, blur);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(grain(box.width()))
                            .arg(grain(box.height()))
                            .arg(grain(radius * scale))
                            .arg(grain(blur * scale))
                            .arg(color.rgba(), 0, 16)
                            .arg(frac.x())
                            .arg(frac.y())
                            .arg(scale)
                            .arg(smooth);
    QPixmap* picture = kept().object(key);
    if (!picture) {
        QImage drawn = sliced(box, radius * scale, blur * scale, color, frac, spread, pixels, smooth);
        if (drawn.isNull()) {
            drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter q(&drawn);
            q.setRenderHint(QPainter::Antialiasing, smooth);
            const double r = reach * scale;
            paintSoftShadowRings(q, QRectF(frac + QPointF(r, r), box), radius * scale, color, QPointF(),
                                 blur * scale);
        }
        auto* pm = new QPixmap(QPixmap::fromImage(std::move(drawn)));
        pm->setDevicePixelRatio(scale);
        kept().insert(key, pm, bytes);
        picture = kept().object(key);
        if (!picture) {
            paintSoftShadowRings(p, rect, radius, color, offset, blur);
            return;
        }
    }
    if (upright) {
        p.drawPixmap(bounds.topLeft() - frac / scale, *picture);
        return;
    }
    const double sx = bounds.width() * scale / spread.width(), sy = bounds.height() * scale / spread.height();
    p.drawPixmap(QRectF(bounds.topLeft(), QSizeF(pixels.width() * sx, pixels.height() * sy) / scale),
                 *picture, QRectF(picture->rect()));
}

int keptShadows() {
    return int(kept().count());
}

int drawnShadows() {
    return g_drawn;
}

}  // namespace ui
