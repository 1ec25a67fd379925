/*
 * Scales a logical rectangle to physical pixels; at 120 DPI, 30 becomes 37, not 38.
 */
#include "dpi.h"

QRect scaledWindowRect(QPoint origin, QSize size, int dpi) {
    const double factor = dpi / 96.0;
    const auto scale = [factor](int v) { return int(v * factor); };
    return {scale(origin.x()), scale(origin.y()), scale(size.width()), scale(size.height())};
}
