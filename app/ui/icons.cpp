/*
 * Turns SVG path strings into small icons, either as fixed-size widgets or straight into a
 * caller's painter. Each widget keeps only its settings; its paintEvent hands them to the static
 * paint of the same class, which maps the path units onto the target box, parses the strings with
 * svgPath and draws. Setters schedule a repaint and never resize, since the side is fixed at
 * construction. Glyph names resolve through one constant table, where an unknown name falls back
 * instead of failing.
 */
#include "ui/icons.h"

#include "core/svg_path.h"
#include "core/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace {

// Line and glyph paths are written in this box; at 48 pixels one unit becomes 2, and stroke widths
// grow with it.
constexpr double kBox = 24.0;
constexpr double kGlyphStroke = 1.9;
// In box units, as the shift is made under the scale: at 48 pixels the accent lies 3 pixels right
// and 3.4 down.
constexpr QPointF kGlyphShadow(1.5, 1.7);
// Equals the accent of the spark row, so an unknown name, which also gets the spark outline, looks
// exactly like spark. Change both together.
constexpr QRgb kFallbackAccent = 0xFFFFD12E;

// One table entry, held as literals so the table can be constexpr. The accent is 0xAARRGGBB; an
// empty detail means only the outline is stroked.
struct GlyphRow {
    const char* name;
    QRgb accent;
    const char* outline;
    const char* detail;
};

// name, accent, outline, detail strokes
constexpr GlyphRow kGlyphs[] = {
    {"heart", 0xFFFF8A8A,
     "M12 20.5C7.5 17.2 3 13.6 3 8.9 3 6.1 5.2 4 7.8 4c1.7 0 3.2.9 4.2 2.3C13 4.9 14.5 4 16.2 4 18.8 4 21 "
     "6.1 21 "
     "8.9c0 4.7-4.5 8.3-9 11.6z",
     "M6.4 9.4c0-1.4.9-2.5 2.2-2.8"},
    {"chat", 0xFF7DB8FF,
     "M5 4h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-8l-4.5 3.5V17H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z",
     "M7.5 9h9M7.5 12.5h6"},
    {"clock", 0xFFFFD45C, "M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18z", "M12 7.5V12l3 2"},
    {"download", 0xFF5ED6B0, "M3.5 14h4l1.5 2.5h6l1.5-2.5h4v4.5a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z",
     "M12 3.5v9M8.5 9l3.5 3.5L15.5 9"},
    {"pen", 0xFFFFC36B, "M15.5 4.5l4 4L9 19H5v-4z", "M6.8 13.2l4 4"},
    {"box", 0xFFFFB27A, "M12 2.8l8.2 4.4v9.6L12 21.2l-8.2-4.4V7.2z", "M3.8 7.2L12 11.6l8.2-4.4M12 11.6v9.6"},
    {"bulb", 0xFFFFE066,
     "M12 3a6.5 6.5 0 0 0-3.8 11.8c.5.4.8 1 .8 1.6V17h6v-.6c0-.6.3-1.2.8-1.6A6.5 6.5 0 0 0 12 3z",
     "M9.5 19.5h5M10.5 21.8h3M10.5 11.5l1.5 2 1.5-2"},
    {"spark", 0xFFFFD12E, "M12 3l2.3 6.2L20.5 11l-6.2 2.3L12 19.5l-2.3-6.2L3.5 11l6.2-1.8z", ""},
    {"rocket", 0xFF7DB8FF,
     "M12 2.5c3.2 2.3 4.8 5.8 4.8 9.7 0 1.9-.4 3.6-1 5.3H8.2c-.6-1.7-1-3.4-1-5.3 0-3.9 1.6-7.4 4.8-9.7z",
     "M12 7.8a1.8 1.8 0 1 0 0 3.6 1.8 1.8 0 1 0 0-3.6zM10.3 20.5h3.4M7.4 13.5L4.5 16v3l3.4-1.5M16.6 13.5l2.9 "
     "2.5v3l-3.4-1.5"},
    {"shield", 0xFF8FD9A8, "M12 2.8l7.5 2.8v5.6c0 4.8-3.1 8.3-7.5 10-4.4-1.7-7.5-5.2-7.5-10V5.6z",
     "M8.5 12l2.5 2.5 4.5-5"},
    {"trophy", 0xFFFFD12E, "M7 3.5h10v5a5 5 0 0 1-10 0z",
     "M7 5.5H4.5V7a3 3 0 0 0 2.8 3M17 5.5h2.5V7a3 3 0 0 1-2.8 3M12 13.5V17M9.5 17h5M8.5 20.5h7"},
    {"fire", 0xFFFF9A6B,
     "M12 2.5c.8 3.1 3 4.6 4.6 6.6 1.3 1.6 2.1 3.4 2.1 5.4 0 3.9-3 7-6.7 7s-6.7-3.1-6.7-7c0-2.3 1-4.2 "
     "2.6-5.7.3 "
     "1.6 1.1 2.6 2.3 3.1C9.5 8.8 10.4 5.2 12 2.5z",
     "M12 21.5c-1.9 0-3.3-1.5-3.3-3.4 0-1.9 1.5-3.1 3.3-4.9 1.8 1.8 3.3 3 3.3 4.9 0 1.9-1.4 3.4-3.3 3.4z"},
    {"book", 0xFF7DB8FF,
     "M2.8 5.5C5.6 4.4 9 4.6 12 6.5c3-1.9 6.4-2.1 9.2-1v13.2c-2.8-1.1-6.2-.9-9.2 1-3-1.9-6.4-2.1-9.2-1z",
     "M12 6.5v13.2"},
    {"calendar", 0xFFFF9EC0,
     "M5 5h14a1.5 1.5 0 0 1 1.5 1.5V19a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 19V6.5A1.5 1.5 0 0 1 5 5z",
     "M3.5 9.5h17M8 3v4M16 3v4"},
    {"code", 0xFF7DB8FF,
     "M4.5 4h15A1.5 1.5 0 0 1 21 5.5v13a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5v-13A1.5 1.5 0 0 1 4.5 "
     "4z",
     "M9.5 9.5L7 12l2.5 2.5M14.5 9.5L17 12l-2.5 2.5"},
    {"globe", 0xFF5ED6B0, "M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18z",
     "M3 12h18M12 3c-2.5 2.5-3.5 5.5-3.5 9s1 6.5 3.5 9M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 9"},
    {"search", 0xFF7DB8FF, "M10.5 3.5a7 7 0 1 0 0 14 7 7 0 1 0 0-14z",
     "M15.8 15.8l4.7 4.7M7.5 10.5a3 3 0 0 1 3-3"},
    {"folder", 0xFFFFD12E,
     "M3 6.5A1.5 1.5 0 0 1 4.5 5h5l2 2.5h8A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 "
     "18.5z",
     "M7 12h3v3H7zM12.5 12h3v3h-3z"},
    {"star", 0xFFFFD12E, "M12 2.8l2.8 5.8 6.3.9-4.6 4.4 1.1 6.3L12 17.2l-5.6 3 1.1-6.3L2.9 9.5l6.3-.9z", ""},
    {"eye", 0xFF7DB8FF,
     "M2.5 12C4.8 7.8 8.2 5.5 12 5.5s7.2 2.3 9.5 6.5c-2.3 4.2-5.7 6.5-9.5 6.5S4.8 16.2 2.5 12z",
     "M12 9a3 3 0 1 0 0 6 3 3 0 1 0 0-6z"},
    {"tag", 0xFFFFB27A,
     "M3.5 4.8v6c0 .5.2 1 .6 1.4l8.2 8.2c.8.8 2 .8 2.8 0l5.6-5.6c.8-.8.8-2 "
     "0-2.8l-8.2-8.2c-.4-.4-.9-.6-1.4-.6h-6c-.9 "
     "0-1.6.7-1.6 1.6z",
     "M8 7.2a.8.8 0 1 0 0 1.6.8.8 0 1 0 0-1.6z"},
    {"link", 0xFF5ED6B0, "M9 9.5h6v5H9z", "M10 7.5H7.5a4.5 4.5 0 0 0 0 9H10M14 7.5h2.5a4.5 4.5 0 0 1 0 9H14"},
    {"cloud", 0xFF7DB8FF, "M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.4 1.5 3.8 3.8 0 0 1-.3 7.5z",
     "M12 10.5v6M9.5 14l2.5 2.5 2.5-2.5"},
    {"smile", 0xFFFFD45C, "M12 3a9 9 0 1 0 0 18 9 9 0 1 0 0-18z",
     "M8.5 14c1.9 2.2 5.1 2.2 7 0M9 9.5v1M15 9.5v1"},
    {"moon", 0xFFA9C4FF, "M20 14.5A8.5 8.5 0 0 1 9.5 4a8.5 8.5 0 1 0 10.5 10.5z", ""},
    {"send", 0xFFFF9EC0, "M3 11.2L20.5 3.5l-5.2 17-3.8-6.8z", "M20.5 3.5l-9 10.2"},
};

// The mark in its own 16-unit box.
constexpr double kGithubBox = 16.0;
// One shape that is filled, not stroked. Its arc packs the flags: 0 0016 8 reads as rotation 0,
// flags 0 and 0, end point 16,8, so the path parser has to take flags without separators.
constexpr const char* kGithubMark =
    "M8 0C3.58 0 0 3.58 0 8c0 3.54 2.29 6.53 5.47 7.59.4.07.55-.17.55-.38 "
    "0-.19-.01-.82-.01-1.49-2.01.37-2.53-.49-2.69"
    "-.94-.09-.23-.48-.94-.82-1.13-.28-.15-.68-.52-.01-.53.63-.01 1.08.58 1.23.82.72 1.21 1.87.87 "
    "2.33.66.07-.52.28-"
    ".87.51-1.07-1.78-.2-3.64-.89-3.64-3.95 0-.87.31-1.59.82-2.15-.08-.2-.36-1.02.08-2.12 0 0 .67-.21 "
    "2.2.82.64-.18 "
    "1.32-.27 2-.27.68 0 1.36.09 2 .27 1.53-1.04 2.2-.82 2.2-.82.44 1.1.16 1.92.08 2.12.51.56.82 1.27.82 "
    "2.15 0 3.07-"
    "1.87 3.75-3.65 3.95.29.25.54.73.54 1.48 0 1.07-.01 1.93-.01 2.2 0 .21.15.46.55.38A8.013 8.013 0 0016 "
    "8c0-4.42-3.58"
    "-8-8-8z";

// Case-sensitive linear search; the first match wins if a name is repeated. The pointer leads into
// the constant table, so it stays valid; null means the name is not there.
const GlyphRow* findGlyph(const QString& name) {
    for (const GlyphRow& row : kGlyphs)
        if (name == QLatin1String(row.name)) return &row;
    return nullptr;
}

// Dereferences the result unchecked, so the table must keep a row named spark; without it the
// fallback itself would read through null.
const GlyphRow& sparkRow() {
    return *findGlyph(QStringLiteral("spark"));
}

// The width is in the painter's current units and scales with them. Round caps add half the width
// beyond each end, so the 1-unit eyes of smile come out 2.9 units long at width 1.9.
QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Maps the 24-unit box onto `box` and turns on smooth drawing.
void enterBox(QPainter& p, const QRectF& box) {
    p.setRenderHint(QPainter::Antialiasing);
    // Moving before scaling keeps the offset in the caller's units: for a 48-pixel box at x 10,
    // the reverse order would start it at 20. The transform stays changed, so callers save and
    // restore the painter.
    p.translate(box.topLeft());
    p.scale(box.width() / kBox, box.height() / kBox);
}

void setupIconWidget(QWidget* w, double size) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Rounding up leaves room for a fractional size: 18.5 gives a 19-pixel widget, while
    // paintEvent still draws into 18.5.
    const int side = int(std::ceil(size));
    w->setFixedSize(side, side);
}

}  // namespace

LineIcon::LineIcon(QStringList paths, QStringList filled, ColorRef color, double size, double stroke,
                   QWidget* parent)
    : QWidget(parent),
      _paths(std::move(paths)),
      _filled(std::move(filled)),
      _color(std::move(color)),
      _size(size),
      _stroke(stroke) {
    setupIconWidget(this, size);
}

void LineIcon::setColor(ColorRef color) {
    _color = std::move(color);
    update();
}

void LineIcon::setStroke(double stroke) {
    if (stroke == _stroke) return;
    _stroke = stroke;
    update();
}

// Both lists are replaced together, so leaving out `filled` clears the earlier filled shapes.
void LineIcon::setPaths(QStringList paths, QStringList filled) {
    if (paths == _paths && filled == _filled) return;
    _paths = std::move(paths);
    _filled = std::move(filled);
    update();
}

// Looked up on each call, not stored: paintEvent asks again each time, so a change in what the
// reference yields shows at the next paint.
QColor LineIcon::color() const {
    return _color.get(C::ink);
}

void LineIcon::paint(QPainter& p, const QRectF& box, const QStringList& paths, const QStringList& filled,
                     const QColor& color, double stroke) {
    p.save();
    enterBox(p, box);
    p.setPen(roundPen(color, stroke));
    p.setBrush(Qt::NoBrush);
    for (const QString& d : paths) p.drawPath(svgPath(d));
    // Without a pen the filled shapes keep their exact size; a stroke would widen them by half its
    // width.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QString& d : filled) p.drawPath(svgPath(d));
    p.restore();
}

void LineIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, _size, _size), _paths, _filled, color(), _stroke);
}

Gi::Gi(QString name, std::optional<QColor> accent, double size, ColorRef ink, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _accent(std::move(accent)), _size(size), _ink(std::move(ink)) {
    setupIconWidget(this, size);
}

void Gi::setName(QString name) {
    if (name == _name) return;
    _name = std::move(name);
    update();
}

void Gi::setAccent(std::optional<QColor> accent) {
    if (accent == _accent) return;
    _accent = std::move(accent);
    update();
}

void Gi::setInk(ColorRef ink) {
    _ink = std::move(ink);
    update();
}

QStringList Gi::names() {
    QStringList list;
    for (const GlyphRow& row : kGlyphs) list << QString::fromLatin1(row.name);
    return list;
}

bool Gi::has(const QString& name) {
    return findGlyph(name) != nullptr;
}

Gi::Glyph Gi::glyph(const QString& name) {
    const GlyphRow* row = findGlyph(name);
    // Substituted here, so paint has an outline for any name; `has` tells a known name from an
    // unknown one.
    if (!row) row = &sparkRow();
    return {QString::fromLatin1(row->outline), QString::fromLatin1(row->detail)};
}

QColor Gi::accentFor(const QString& name, std::optional<QColor> accent) {
    if (accent) return *accent;
    const GlyphRow* row = findGlyph(name);
    return QColor::fromRgba(row ? row->accent : kFallbackAccent);
}

void Gi::paint(QPainter& p, const QRectF& box, const QString& name, std::optional<QColor> accent,
               const QColor& ink) {
    const Glyph g = glyph(name);
    // Parsed once and drawn twice: translated returns a shifted copy, so the ink stroke below
    // still follows the unshifted outline.
    const QPainterPath outline = svgPath(g.outline);
    p.save();
    enterBox(p, box);
    p.setPen(Qt::NoPen);
    p.setBrush(accentFor(name, accent));
    // The accent goes down first; drawn after the ink, it would cover parts of the lines.
    p.drawPath(outline.translated(kGlyphShadow));
    p.setPen(roundPen(ink, kGlyphStroke));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    if (!g.detail.isEmpty()) p.drawPath(svgPath(g.detail));
    p.restore();
}

void Gi::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, _size, _size), _name, _accent, _ink.get(C::ink));
}

GithubLogo::GithubLogo(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setupIconWidget(this, size);
}

void GithubLogo::paint(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    enterBox(p, box);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // enterBox has mapped 24 units onto the box, so this factor of 24 / 16 = 1.5 makes the 16
    // units of the mark fill it: a 32-pixel box ends at 2 pixels per unit.
    p.scale(kBox / kGithubBox, kBox / kGithubBox);
    p.drawPath(svgPath(QString::fromLatin1(kGithubMark)));
    p.restore();
}

void GithubLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, _size, _size), C::ink);
}
