/*
 * Sizes a picture's box by choosing a ratio, then a width, then applying the two bounds.
 */
#include "core/picture_box.h"

#include <algorithm>
#include <cmath>

namespace {

bool given(double v) {
    return std::isfinite(v) && v > 0;
}

}  // namespace

std::optional<QSizeF> pictureBox(double widthAttr, double heightAttr, QSize natural, double column) {
    const bool loaded = natural.width() > 0 && natural.height() > 0;
    // Height over width: the picture's own once it is there, the attributes' until then.
    std::optional<double> ratio;
    if (loaded)
        ratio = double(natural.height()) / natural.width();
    else if (given(widthAttr) && given(heightAttr))
        ratio = heightAttr / widthAttr;
    // One attribute alone gives no ratio before the picture arrives.
    if (!ratio) return std::nullopt;

    double width = 0;
    if (given(widthAttr))
        width = widthAttr;
    else if (given(heightAttr))
        width = heightAttr / *ratio;
    else
        width = natural.width();
    // The floor of 1 keeps the width positive for a zero or negative column.
    width = std::min(width, std::max(1.0, column));
    double height = width * *ratio;
    if (height > kMaxPictureHeight) {
        height = kMaxPictureHeight;
        // Narrowing keeps the ratio: at ratio 100, a 400 wide box becomes 163.84 by 16384.
        width = height / *ratio;
    }
    return QSizeF(width, height);
}
