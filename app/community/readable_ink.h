#pragma once

#include <QColor>

// An accent used as text: the accent itself when it reads at 4.5:1 on `background`, else
// the nearest shade of it (darker on light grounds, lighter on dark ones) that does.
QColor readableInk(const QColor& accent, const QColor& background);
double contrastRatio(const QColor& a, const QColor& b);
