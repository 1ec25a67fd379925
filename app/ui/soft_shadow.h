#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace ui {

// An approximation of a blurred shadow: concentric rounded rectangles fading outwards.
void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset,
                     double blur);
// The same drawing, painted ring by ring with no kept picture.
void paintSoftShadowRings(QPainter& p, const QRectF& rect, double radius, const QColor& color, QPointF offset,
                          double blur);
// How many shadow pictures are kept, and how many were drawn since the start.
int keptShadows();
int drawnShadows();

}  // namespace ui
