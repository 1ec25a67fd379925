#include "mascot/cat_rest.h"

#include <algorithm>
#include <cmath>

namespace CatRest {

namespace {

bool clearAt(double x, double footLeft, double footRight, const QList<Span>& blocked) {
    return std::none_of(blocked.cbegin(), blocked.cend(), [&](const Span& s) {
        // A place right at a stretch's edge counts as clear despite rounding.
        return x + footLeft < s.second + kGap - 1e-6 && x + footRight > s.first - kGap + 1e-6;
    });
}

}  // namespace

std::optional<double> clearX(double wanted, double lo, double hi, double footLeft, double footRight,
                             const QList<Span>& blocked) {
    hi = std::max(lo, hi);
    wanted = std::clamp(wanted, lo, hi);
    if (clearAt(wanted, footLeft, footRight, blocked)) return wanted;
    // The nearest clear place touches a blocked stretch's edge, or one end of the floor.
    QList<double> candidates = {lo, hi};
    for (const Span& s : blocked) {
        candidates << s.first - kGap - footRight << s.second + kGap - footLeft;
    }
    std::optional<double> best;
    for (double c : candidates) {
        if (c < lo || c > hi || !clearAt(c, footLeft, footRight, blocked)) continue;
        if (!best || std::abs(c - wanted) < std::abs(*best - wanted)) best = c;
    }
    return best;
}

}  // namespace CatRest
