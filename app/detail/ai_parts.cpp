/*
 * Draws a rounded, framed box over its own hard shadow: the shadow shape goes down first, and the
 * box then covers all but its offset edge.
 */
#include "detail/ai_parts.h"

#include "core/theme.h"
#include "ui/style.h"

#include <QMouseEvent>
#include <QPainter>

namespace aiparts {

void paintShadowed(QPainter& p, const QRectF& box, double radius, double border, double shadow,
                   const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(C::line);
    p.drawPath(ui::roundedPath(box.translated(shadow, shadow), radius));
    ui::paintFramed(p, box, radius, border, fill, C::line);
}

}  // namespace aiparts
