/*
 * Turns a left press and a release over the same widget into one callback, and paints an outlined
 * box on top of its own hard shadow.
 */
#include "detail/ai_parts.h"

#include "core/theme.h"
#include "ui/style.h"

#include <QMouseEvent>
#include <QPainter>

TapArea::TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapArea::mousePressEvent(QMouseEvent* e) {
    e->accept();
    _armed = e->button() == Qt::LeftButton;
}

void TapArea::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // The release counts only after a left press and inside the widget, so dragging off cancels
    // the tap.
    const bool tap = _armed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    _armed = false;
    // A copy: the tap may replace the callback or delete this widget's owner.
    if (std::function<void()> run = tap ? _onTap : nullptr) run();
}

namespace aiparts {

void paintShadowed(QPainter& p, const QRectF& box, double radius, double border, double shadow,
                   const QColor& fill) {
    // The shadow goes first, so that the box covers all but its right and bottom edge.
    p.setPen(Qt::NoPen);
    p.setBrush(C::line);
    p.drawPath(ui::roundedPath(box.translated(shadow, shadow), radius));
    ui::paintFramed(p, box, radius, border, fill, C::line);
}

}  // namespace aiparts
