#pragma once

// One speed for the animations and timers that tests must not wait for: 1 is normal,
// 0 makes them instant (a page transition is skipped, a timer fires on the next turn).
namespace timescale {

// A negative scale counts as 0.
void set(double scale);
double get();
// `ms` at the current scale, rounded, never negative.
int ms(int ms);

}  // namespace timescale
