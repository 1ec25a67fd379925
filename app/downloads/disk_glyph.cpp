/*
 * Paints provider logos as vector shapes in a fixed box that the painter scales to the wanted
 * size. DiskGlyph::paint sends an active glyph straight to the target, and an inactive one through
 * an offscreen image whose pixels are turned grey. Both routes meet in drawShapes, which picks a
 * drawing by the disk's id and falls back to a coloured tile with the first character of the name.
 * The drawing functions share the painter's pen and brush, so the helpers set both before they
 * draw. The widget keeps only the disk, the size and the active flag, and its setters schedule a
 * repaint.
 */
#include "downloads/disk_glyph.h"

#include "core/svg_path.h"
#include "ui/style.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The drawings are given in a 100 × 100 box.
constexpr double kBox = 100;
constexpr double kTileRadius = 23;
constexpr QRgb kTileBorder = 0xFFE4E1DA;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Greyed form: luminance plus 30 on the 0..255 scale, at 55 % of the alpha.
constexpr double kGreyLift = 30;
constexpr double kGreyAlpha = 0.55;

// Parsed once per process; the glyphs keep their own cache, keyed by the path text.
const QPainterPath& pathOf(const char* data) {
    // The lookup key only borrows the caller's bytes, so a hit copies no text; the inserted key is
    // a deep copy because it must outlive the call. Use the returned reference before the next
    // pathOf call, since an insertion may move the hash's entries.
    static QHash<QByteArray, QPainterPath> cache;
    const QByteArray key = QByteArray::fromRawData(data, qstrlen(data));
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(QByteArray(data), parseSvgPath(QString::fromLatin1(data)));
    return *it;
}

// Spreads the colours evenly: three colours land at 0, 0.5 and 1. A single colour is put at 0,
// which avoids dividing by n - 1 = 0. The points are in box coordinates and not relative to a
// shape, so shapes painted with one brush share one run of colour.
QBrush gradient(QPointF from, QPointF to, std::initializer_list<QRgb> colors) {
    QLinearGradient g(from, to);
    g.setSpread(QGradient::PadSpread);
    const int n = static_cast<int>(colors.size());
    int i = 0;
    for (QRgb c : colors) g.setColorAt(n == 1 ? 0 : double(i++) / (n - 1), QColor::fromRgba(c));
    return QBrush(g);
}

QBrush solid(QRgb c) {
    return QBrush(QColor::fromRgba(c));
}

void tile(QPainter& p, const QBrush& fill, bool bordered) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, kBox, kBox), kTileRadius, kTileRadius);
    if (!bordered) return;
    // The border pen is 3 wide and centred on its path, so an inset of half that width puts its
    // outer edge exactly on the tile's edge. The radius shrinks by the same 1.5, from 23 to 21.5,
    // to keep the corners concentric.
    const double inset = 1.5;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(solid(kTileBorder), 3));
    p.drawRoundedRect(QRectF(inset, inset, kBox - 2 * inset, kBox - 2 * inset), kTileRadius - inset,
                      kTileRadius - inset);
}

void whiteTile(QPainter& p) {
    tile(p, solid(kWhite), true);
}

QPen strokePen(const QBrush& brush, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
    return QPen(brush, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

void stroke(QPainter& p, const QPainterPath& path, const QBrush& brush, double width,
            Qt::PenCapStyle cap = Qt::RoundCap) {
    // Without this the brush left by an earlier call, such as the tile's, would fill the area the
    // path encloses.
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePen(brush, width, cap));
    p.drawPath(path);
}

void fill(QPainter& p, const QPainterPath& path, const QBrush& brush) {
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

void ring(QPainter& p, QPointF centre, double radius, const QBrush& brush, double width) {
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePen(brush, width));
    p.drawEllipse(centre, radius, radius);
}

// Angles in degrees, clockwise from the positive x axis (y points down).
void arc(QPainter& p, QPointF centre, double side, double startDeg, double sweepDeg, const QBrush& brush,
         double width) {
    const QRectF box(centre.x() - side / 2, centre.y() - side / 2, side, side);
    QPainterPath path;
    // Qt counts angles counterclockwise, hence the negated values: start 45 and sweep 90 run along
    // the bottom, from lower right to lower left. The move must come first, or arcTo would join
    // the arc to the path's origin with a line.
    path.arcMoveTo(box, -startDeg);
    path.arcTo(box, -startDeg, -sweepDeg);
    stroke(p, path, brush, width);
}

void drawQuark(QPainter& p) {
    whiteTile(p);
    stroke(p,
           pathOf("M34 71 H72 C82 71 88 64 88 56 C88 48 82 42 74 42 C72 31 63 24 52 24 C41 24 33 31 31 42"),
           gradient({30, 24}, {88, 72}, {0xFF2B7BFF, 0xFF0D47F5}), 9);
    ring(p, {33, 58}, 12.5, gradient({24, 44}, {40, 72}, {0xFFD7F21C, 0xFF22D39A, 0xFF1E6BFF}), 9);
}

void drawBaidu(QPainter& p) {
    whiteTile(p);
    const QBrush rings = gradient({20, 50}, {80, 74}, {0xFF55C8FA, 0xFF1F93F2});
    ring(p, {35, 60}, 13, rings, 8.5);
    ring(p, {65, 60}, 13, rings, 8.5);
    // The sweep leaves 18° open at the right, about 4.1 units at radius 13, but the round caps
    // reach 4.25 units from either end, so the ring looks closed. The blue arc has to follow, as
    // it covers the lower part of this one.
    arc(p, {50, 36}, 26, 9, 342, gradient({38, 22}, {62, 48}, {0xFFFF5A6E, 0xFFE8283F}), 8.5);
    arc(p, {50, 36}, 26, 45, 90, solid(0xFF2EA6F6), 8.5);
}

void drawAliyun(QPainter& p) {
    tile(p, gradient({0, 0}, {100, 100}, {0xFF7B6CF7, 0xFF5C63F2, 0xFF6FA2F7}), false);
    // The arc starts at 60°, which is (50 + 22 cos 60°, 49 + 22 sin 60°), about (61, 68). The
    // short bar below starts at that point, so centre, side and start angle can't change without
    // it.
    arc(p, {50, 49}, 44, 60, 291.6, solid(kWhite), 13);
    stroke(p, pathOf("M61 68 L73 68"), solid(kWhite), 13);
}

void draw123(QPainter& p) {
    tile(p, gradient({0, 0}, {100, 100}, {0xFF6A8BFA, 0xFF4F72F2}), false);
    const QBrush digits = solid(0xFFE9ECF6);
    // Square caps lengthen open ends by half the width, 4 units, which counts in the spacing of
    // the digits.
    for (const char* d : {"M20 37 H26 V64", "M38 37 H55 V50 H38 V64 H57", "M66 37 H81 V64 H66 M69 50 H81"})
        stroke(p, pathOf(d), digits, 8, Qt::SquareCap);
}

void drawLanzou(QPainter& p) {
    whiteTile(p);
    fill(
        p,
        pathOf("M24 70 C13 70 11 55 22 52 C22 41 34 37 41 43 C45 31 61 30 66 41 C77 39 87 49 83 60 C82 66 77 "
               "70 72 70 Z"),
        gradient({15, 35}, {70, 70}, {0xFFA6DEFF, 0xFF4DB5FF}));
    // Painted second because it overlaps the right part of the first shape.
    fill(p, pathOf("M48 70 C46 56 56 46 66 47 C74 41 86 49 84 60 C83 66 78 70 72 70 Z"),
         gradient({48, 44}, {86, 70}, {0xFF39A9FF, 0xFF0F8BFF}));
}

void drawTianyi(QPainter& p) {
    whiteTile(p);
    // The outline stays open at the bottom between x = 50 and x = 70. With caps of 3.75 units,
    // 12.5 units remain clear for the arrow that passes through near x = 60.
    stroke(
        p,
        pathOf("M50 71 H28 C19 71 14 64 14 57 C14 49 20 44 28 44 C29 32 39 25 50 25 C62 25 71 33 72 44 C80 "
               "44 86 50 86 58 C86 65 81 71 73 71 H70"),
        gradient({14, 25}, {86, 71}, {0xFF2E8BFF, 0xFF34C3F4}), 7.5);
    const QBrush arrow = gradient({50, 80}, {68, 56}, {0xFFFF3B5C, 0xFF9A4BFF});
    stroke(p, pathOf("M48 80 C56 80 60 74 60 66 V58"), arrow, 7.5);
    stroke(p, pathOf("M53 63 L60 56 L67 63"), arrow, 7.5);
}

void drawXunlei(QPainter& p) {
    tile(p, gradient({0, 0}, {100, 100}, {0xFF3A86F5, 0xFF1E5FE3}), false);
    fill(p,
         pathOf(
             "M90 13 L73 23 C66 25 61 31 59 39 C47 33 30 29 11 27 C25 37 39 45 50 50 C46 57 47 64 51 70 L56 "
             "89 L62 71 C68 65 70 58 70 52 C77 50 83 53 89 57 C83 48 77 42 72 38 C74 31 79 25 90 13 Z"),
         gradient({50, 15}, {50, 90}, {kWhite, 0xFFD6E6FF}));
}

void drawUc(QPainter& p) {
    tile(p, gradient({0, 0}, {100, 100}, {0xFFFF9C2E, 0xFFFF6A00}), false);
    fill(p, pathOf("M42 82 C19 80 13 57 25 43 C33 33 30 24 21 21 C37 14 53 26 49 43 C47 53 41 59 45 67 Z"),
         solid(kWhite));
    fill(p,
         pathOf(
             "M50 82 C46 70 52 59 62 56 C60 48 64 41 71 40 L75 31 L80 42 C86 46 86 54 82 58 C90 62 92 76 84 "
             "82 Z"),
         solid(kWhite));
    // The dot is painted last, in an orange near the tile's own, so that it looks like a hole in
    // the white shape.
    p.setPen(Qt::NoPen);
    p.setBrush(solid(0xFFFF7A12));
    p.drawEllipse(QPointF(76, 48), 2.6, 2.6);
}

void drawCtfile(QPainter& p) {
    whiteTile(p);
    const QBrush brush = gradient({20, 40}, {88, 64}, {0xFF1B6FF2, 0xFF63D0F7});
    stroke(p, pathOf("M52 64 A16 16 0 1 1 52 36 H86"), brush, 11);
    stroke(p, pathOf("M73 36 V66"), brush, 11);
}

void draw115(QPainter& p) {
    tile(p, solid(0xFF1F4A8C), false);
    stroke(p, pathOf("M66 24 H41 L36 49 C50 42 67 47 66 62 C65 77 46 82 33 73"), solid(kWhite), 9.5);
}

// Cuts at a grapheme boundary and not after one QChar, so a surrogate pair or a letter with
// combining marks stays whole. If no boundary is found, the whole text is returned.
QString firstGrapheme(const QString& s) {
    if (s.isEmpty()) return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : s.size());
}

void drawLetter(QPainter& p, const Disk& disk) {
    tile(p, solid(disk.color), false);
    const QString letter = firstGrapheme(disk.name);
    if (letter.isEmpty()) return;
    p.setPen(QColor::fromRgba(kWhite));
    // The size is in box units and shrinks with the painter's scale: in a glyph of 27, 46 becomes
    // about 12.4.
    p.setFont(ui::font(46, 900));
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(QRectF(0, 0, kBox, kBox), Qt::AlignCenter | Qt::TextSingleLine, letter);
}

void drawShapes(QPainter& p, const Disk& disk) {
    using Draw = void (*)(QPainter&);
    static const QHash<QString, Draw> table{
        {QStringLiteral("quark"), drawQuark},   {QStringLiteral("baidu"), drawBaidu},
        {QStringLiteral("aliyun"), drawAliyun}, {QStringLiteral("123"), draw123},
        {QStringLiteral("lanzou"), drawLanzou}, {QStringLiteral("tianyi"), drawTianyi},
        {QStringLiteral("xunlei"), drawXunlei}, {QStringLiteral("uc"), drawUc},
        {QStringLiteral("ctfile"), drawCtfile}, {QStringLiteral("115"), draw115},
    };
    // An id outside the table yields a null pointer, which selects the letter tile. The match is
    // exact, case included.
    if (const Draw draw = table.value(disk.id)) {
        draw(p);
        return;
    }
    drawLetter(p, disk);
}

void paintScaled(QPainter& p, const Disk& disk, double size) {
    // Scale, hints, pen, brush and font all change below; the save and restore pair keeps them
    // from the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / kBox, size / kBox);
    drawShapes(p, disk);
    p.restore();
}

// The greyed form goes through an offscreen layer, as a colour matrix over its pixels.
void paintGreyed(QPainter& p, const Disk& disk, double size) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels, rounded up: size 27 at ratio 1.5 gives 40.5, so 41. The
    // minimum of 1 avoids a null image.
    const int side = std::max(1, static_cast<int>(std::ceil(size * dpr)));
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is converted. The ratio is applied by
        // hand because the layer's own is still 1.
        QPainter lp(&layer);
        lp.scale(dpr, dpr);
        paintScaled(lp, disk, size);
    }
    // The weights and the alpha factor below need colours that are not premultiplied; otherwise
    // half-transparent edge pixels would count as darker than they are.
    layer = layer.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const QRgb c = row[x];
            // White reaches 285 and is clamped to 255, while black becomes 30. An opaque pixel
            // ends with alpha 140, from 0.55 × 255 = 140.25.
            const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c) + kGreyLift;
            const int g = std::clamp(static_cast<int>(std::lround(grey)), 0, 255);
            const int a = std::clamp(static_cast<int>(std::lround(kGreyAlpha * qAlpha(c))), 0, 255);
            row[x] = qRgba(g, g, g, a);
        }
    }
    // Set only now, since a painter opened on an image with a ratio would scale by it as well. It
    // makes drawImage map layer pixels back to logical units.
    layer.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), layer);
}

}  // namespace

DiskGlyph::DiskGlyph(QString id, double size, bool active, QWidget* parent)
    : QWidget(parent), _disk(diskOf(id)), _size(size), _active(active) {
    // Clicks go to what holds the glyph (a button, a row), unless it names itself on hover.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounded up so that a fractional size is not cut off: 26.5 gets a widget 27 wide.
    const int side = static_cast<int>(std::ceil(_size));
    setFixedSize(side, side);
}

void DiskGlyph::setId(QString id) {
    if (id == _disk.id) return;
    _disk = diskOf(id);
    update();
}

void DiskGlyph::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    update();
}

void DiskGlyph::setGlyphSize(double size) {
    if (size == _size) return;
    _size = size;
    const int side = static_cast<int>(std::ceil(_size));
    setFixedSize(side, side);
    // Needed even after setFixedSize: going from 26.2 to 26.8 keeps the widget at 27, so no resize
    // would trigger the repaint.
    update();
}

QSize DiskGlyph::sizeHint() const {
    const int side = static_cast<int>(std::ceil(_size));
    return {side, side};
}

void DiskGlyph::paint(QPainter& painter, const Disk& disk, double size, bool active) {
    if (size <= 0) return;
    if (active)
        paintScaled(painter, disk, size);
    else
        paintGreyed(painter, disk, size);
}

// Setting a tooltip makes the glyph receive the mouse, and clearing it lets the mouse through
// again.
bool DiskGlyph::event(QEvent* event) {
    // A widget that ignores the mouse never hears of the pointer resting on it.
    if (event->type() == QEvent::ToolTipChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, toolTip().isEmpty());
    return QWidget::event(event);
}

void DiskGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, _disk, _size, _active);
}
