#pragma once

#include "ui/soft_shadow.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>

// A colour read at paint time: either a member of the palette `C` (so a theme change
// repaints it) or a fixed colour. An empty reference means "use the control's default".
class QPainter;

class ColorRef {
public:
    ColorRef() = default;
    ColorRef(const QColor* paletteMember) : _member(paletteMember) {}
    ColorRef(QColor fixed) : _fixed(fixed), _hasFixed(fixed.isValid()) {}
    static ColorRef rgba(QRgb argb) { return ColorRef(QColor::fromRgba(argb)); }
    // A colour derived from the palette, computed at each paint.
    static ColorRef computed(std::function<QColor()> fn) {
        ColorRef r;
        r._fn = std::move(fn);
        return r;
    }

    bool isSet() const { return _member || _hasFixed || _fn; }
    QColor get(const QColor& fallback = QColor()) const {
        if (_member) return *_member;
        if (_fn) return _fn();
        return _hasFixed ? _fixed : fallback;
    }
    QColor operator()() const { return get(); }

private:
    const QColor* _member = nullptr;
    std::function<QColor()> _fn;
    QColor _fixed;
    bool _hasFixed = false;
};

namespace ui {

// The application font at a size in logical pixels (fractions allowed) and a CSS-like
// weight (500, 700, 800, 900).
QFont font(double px, int weight = 400);

// CSS-like weight to Qt's weight enum.
QFont::Weight weight(int cssWeight);

// A rounded rectangle whose radius is clamped to half its shorter side (a pill).
QPainterPath roundedPath(const QRectF& rect, double radius);
// A rectangle with only its top corners rounded.
QPainterPath topRounded(const QRectF& rect, double radius);
// The keyboard focus ring of every control of the kit, drawn just inside `box`.
void paintFocusRing(QPainter& p, const QRectF& box, double radius);
// A rounded box filled with `fill` inside an outline `border` wide (drawn inside the box).
void paintFramed(QPainter& p, const QRectF& box, double radius, double border, const QColor& fill,
                 const QColor& line);

}  // namespace ui
