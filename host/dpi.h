#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Logical (96 DPI) origin and size to physical pixels: factor = dpi / 96, every
// coordinate truncated toward zero, as the native window is created.
QRect scaledWindowRect(QPoint origin, QSize size, int dpi);
