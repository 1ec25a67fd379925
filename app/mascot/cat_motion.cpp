#include "mascot/cat_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMaxMovePx = 1.5;
constexpr int kLongestStride = 12;
constexpr int kShortestStride = 3;

}  // namespace

// The drawing's own numbers (see CatPainter): each moving part's tip speed is its lever ×
// its swing × the swing's rate.
double CatMotion::speed(int step, CatMood mood) const {
    const double px = widthPx / 200.0;  // pixels a drawing unit
    const double loopsPerSecond = 1000.0 / loopMs;
    const double t = double(step) / kSteps;
    const auto rate = [&](double cycles, double phase) {
        return cycles * 2 * kPi * loopsPerSecond * std::abs(std::cos(cycles * 2 * kPi * phase));
    };
    const double crest = 64 * px * 0.16 * rate(2, t);
    const double tailTip = 60 * px * 1.6 * (mood == CatMood::sleep ? sleepTail : tail) * rate(1, t);
    const double lift = bob * px * rate(bobCycles, t);
    const auto ear = [&](double m) {
        m -= std::floor(m);
        double swing = 0.05 * rate(1, m);
        if (m > 0.82 && m < 0.9)
            swing +=
                0.12 * (3 * kPi / 0.08) * loopsPerSecond * std::abs(std::cos(3 * kPi * (m - 0.82) / 0.08));
        return 56 * px * swing;
    };
    double fastest = std::max({crest, tailTip, lift, ear(t), ear(t + 0.4)});
    if (mood == CatMood::sleep) fastest = std::max(fastest, 3 * px * rate(2, t));  // the breathing bubble
    if (mood == CatMood::dizzy)
        fastest = std::max(fastest, 22 * px * 6 * kPi * loopsPerSecond);  // the spirals
    return fastest;
}

// The next step after which some part would have moved more than kMaxMovePx, taking the
// fastest speed on the way.
int CatMotion::nextStep(int step, CatMood mood) const {
    double fastest = speed(step, mood);
    for (int stride = 1; stride <= kLongestStride; ++stride) {
        const int next = step + stride;
        fastest = std::max(fastest, speed(next % kSteps, mood));
        const double moved = fastest * stride * loopMs / 1000.0 / kSteps;
        if (moved > kMaxMovePx && stride > kShortestStride) return next - 1;
        // The loop's end is always drawn, but no sooner reached than the motion allows.
        if (next >= kSteps) return kSteps;
        if (next == blinkShut || next == blinkOpen) return next;
    }
    return step + kLongestStride;
}
