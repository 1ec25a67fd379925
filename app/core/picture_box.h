#pragma once

#include <QSize>
#include <QSizeF>

#include <optional>

// Pictures of backend HTML are drawn in a box made from their real aspect ratio, never
// wider than the text column and never taller than kMaxPictureHeight, whatever their width
// and height attributes claim. The height bound leaves a real long picture (a 750 × 15,000
// px infographic) at the column's width.
inline constexpr double kMaxPictureHeight = 16384;

// widthAttr, heightAttr: the attributes as written (0, negative or not a number: none);
// natural: the picture's own size, empty until it has arrived. None: nothing to reserve yet.
std::optional<QSizeF> pictureBox(double widthAttr, double heightAttr, QSize natural, double column);
