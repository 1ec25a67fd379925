/*
 * Moves an accent's brightness by a factor of 1.08 per step until it contrasts enough with the
 * background, for 40 steps at most.
 */
#include "community/readable_ink.h"

#include "core/theme.h"

#include <algorithm>

namespace {

constexpr double kMinimum = 4.5;

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = C::luminance(a), lb = C::luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableInk(const QColor& accent, const QColor& background) {
    if (contrastRatio(accent, background) >= kMinimum) return accent;
    const bool darken = C::luminance(background) > 0.4;
    QColor c = accent;
    for (int step = 0; step < 40 && contrastRatio(c, background) < kMinimum; ++step)
        c = darken ? c.darker(108) : c.lighter(108);
    // Lightening multiplies the brightness, so pure black stays black through the whole loop and
    // becomes white here.
    if (contrastRatio(c, background) < kMinimum) c = darken ? QColor(0x15, 0x17, 0x1C) : QColor(Qt::white);
    return c;
}
