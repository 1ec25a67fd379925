/*
 * Holds one process-wide factor and multiplies durations by it: 300 ms at 0.5 gives 150.
 */
#include "core/time_scale.h"

#include <algorithm>
#include <cmath>

namespace {

double gScale = 1.0;

}  // namespace

namespace timescale {

void set(double scale) {
    gScale = std::max(0.0, scale);
}

double get() {
    return gScale;
}

int ms(int ms) {
    return std::max(0, int(std::lround(ms * gScale)));
}

}  // namespace timescale
