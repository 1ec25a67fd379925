#include "ui/style.h"

#include "core/theme.h"

#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace ui {

// Rounds down to the nearest step: 750 gives Bold, and anything under 300 gives ExtraLight.
QFont::Weight weight(int cssWeight) {
    if (cssWeight >= 900) return QFont::Black;
    if (cssWeight >= 800) return QFont::ExtraBold;
    if (cssWeight >= 700) return QFont::Bold;
    if (cssWeight >= 600) return QFont::DemiBold;
    if (cssWeight >= 500) return QFont::Medium;
    if (cssWeight >= 400) return QFont::Normal;
    if (cssWeight >= 300) return QFont::Light;
    return QFont::ExtraLight;
}

QFont font(double px, int cssWeight) {
    double dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    if (dpi <= 0) dpi = 96;
    const QFont base = QGuiApplication::font();
    // The fonts are kept: Qt drops a font's loaded faces some seconds after the last font
    // using them goes, and finding them again for a part not painted meanwhile (the side
    // bar, at a new window width) takes milliseconds each.
    static QHash<QString, QFont> kept;
    const QString key = QStringLiteral("%1 %2 %3 ").arg(px).arg(cssWeight).arg(dpi) + base.key();
    if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    QFont f = base;
    // QFont::setPixelSize takes whole pixels only; a point size carries the fraction.
    f.setPointSizeF(px * 72.0 / dpi);
    f.setWeight(weight(cssWeight));
    if (kept.size() >= 512) kept.clear();
    kept.insert(key, f);
    return f;
}

QPainterPath roundedPath(const QRectF& r, double radius) {
    QPainterPath path;
    // A radius of 99 on a 100 by 30 box becomes 15, which makes a pill.
    const double rr = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    path.addRoundedRect(r, rr, rr);
    return path;
}

QPainterPath topRounded(const QRectF& rect, double radius) {
    // The full height is the limit here, not half of it, because no bottom corner needs room.
    const double r = std::min({radius, rect.width() / 2, rect.height()});
    QPainterPath path(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.bottomRight());
    path.closeSubpath();
    return path;
}

namespace {

// The band between a rounded box and the same box `border` inside it, placed at the origin.
// Subtracting one path from another costs more than filling it, and a screen of cards asks
// for the same few bands on every repaint.
QPainterPath band(QSizeF size, double radius, double border) {
    static QCache<QString, QPainterPath> kept(512);
    const QString key =
        QStringLiteral("%1 %2 %3 %4").arg(size.width()).arg(size.height()).arg(radius).arg(border);
    if (const QPainterPath* path = kept.object(key)) return *path;
    const QRectF box(QPointF(), size);
    const QPainterPath outer = roundedPath(box, radius);
    const QPainterPath inner =
        roundedPath(box.adjusted(border, border, -border, -border), std::max(0.0, radius - border));
    const QPainterPath made = outer.subtracted(inner);
    kept.insert(key, new QPainterPath(made));
    return made;
}

void fillBand(QPainter& p, const QRectF& box, double radius, double border, const QColor& color) {
    p.fillPath(band(box.size(), radius, border).translated(box.topLeft()), color);
}

}  // namespace

void paintFocusRing(QPainter& p, const QRectF& box, double radius) {
    constexpr double kRing = 2;
    fillBand(p, box, radius, kRing, C::blueText);
}

void paintFramed(QPainter& p, const QRectF& box, double radius, double border, const QColor& fill,
                 const QColor& line) {
    if (border <= 0) {
        p.fillPath(roundedPath(box, radius), fill);
        return;
    }
    fillBand(p, box, radius, border, line);
    p.fillPath(roundedPath(box.adjusted(border, border, -border, -border), std::max(0.0, radius - border)),
               fill);
}

}  // namespace ui
