#pragma once

#include <QList>
#include <QPair>

#include <optional>

// Where the resting cat may stand on its floor without covering the page's controls.
namespace CatRest {

// A stretch of the floor, left and right edge, that something beneath wants uncovered.
using Span = QPair<double, double>;

// Room kept between the cat's footprint and a control beside it.
inline constexpr double kGap = 6;

// The cat's left edge nearest `wanted` within [lo, hi] whose footprint, from x + footLeft to
// x + footRight, meets none of `blocked` (with kGap to spare); `wanted` itself when it is
// clear, none when no place is.
std::optional<double> clearX(double wanted, double lo, double hi, double footLeft, double footRight,
                             const QList<Span>& blocked);

}  // namespace CatRest
