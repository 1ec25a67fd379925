#pragma once

#include <QPainterPath>
#include <QString>

// SVG path data (M L H V C S Q T A Z, absolute and relative) to a QPainterPath. Arcs
// become cubic Béziers. On malformed data the path holds what was drawn before the fault,
// as SVG renderers do, and `ok` is set to false.
QPainterPath parseSvgPath(QStringView data, bool* ok = nullptr);

// The parsed path of `data`, parsed once per distinct text for the life of the process.
// Copies share the cached path's data.
QPainterPath svgPath(const QString& data);
// Number of distinct texts parsed so far.
int svgPathCacheSize();
