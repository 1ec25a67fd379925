#pragma once

#include "ui/tap_area.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

// Small parts shared by the assistant's screens and the corner cat.

namespace aiparts {

// A rounded, outlined box with a hard shadow of the line colour `shadow` down and right;
// `box` is the box without its shadow.
void paintShadowed(QPainter& p, const QRectF& box, double radius, double border, double shadow,
                   const QColor& fill);

}  // namespace aiparts
