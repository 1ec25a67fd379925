/*
 * Builds QEasingCurve objects for a set of named animation curves. Most are Bezier splines made by
 * cubic() from two control points, two join a pair of segments, and the decelerating, elastic and
 * bouncing ones wrap a plain function through custom(). flipped() and interval() then evaluate a
 * finished curve in reverse or over part of the progress.
 */
#include "core/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Curves {

namespace {

// Length of one sine wave as a share of the progress. The elastic functions shift it by a quarter,
// 0.1, so that the wave meets the end points.
constexpr double kElasticPeriod = 0.4;

// A parabola that starts fast and flattens out: t = 0.5 gives 1 - 0.25 = 0.75.
qreal decelerateFn(qreal t) {
    const qreal u = 1.0 - t;
    return 1.0 - u * u;
}

qreal elasticInFn(qreal t) {
    // The ends are returned exactly, since the formula itself gives about -0.001 at t = 0.
    if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;
    const double s = kElasticPeriod / 4.0;
    const double u = t - 1.0;
    return -std::pow(2.0, 10.0 * u) * std::sin((u - s) * (2.0 * std::numbers::pi) / kElasticPeriod);
}

// Swings around 1 while the power of two fades the swing. At t = 0.2 the sine is 1 and the factor
// 2^-2, so the result is 1.25, beyond the target.
qreal elasticOutFn(qreal t) {
    if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;
    const double s = kElasticPeriod / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (2.0 * std::numbers::pi) / kElasticPeriod) + 1.0;
}

qreal elasticInOutFn(qreal t) {
    if (t <= 0.0 || t >= 1.0) return t <= 0.0 ? 0.0 : 1.0;
    const double period = kElasticPeriod;
    const double s = period / 4.0;
    // Stretches t to -1..1, with the growing swing below 0 and the fading one above. Both halves
    // give 0.5 at u = 0, so they join without a jump.
    const double u = 2.0 * t - 1.0;
    const double w = std::sin((u - s) * (2.0 * std::numbers::pi) / period);
    if (u < 0.0) return -0.5 * std::pow(2.0, 10.0 * u) * w;
    return std::pow(2.0, -10.0 * u) * w * 0.5 + 1.0;
}

// Four parabolas, each touching 1 where it meets the next, with low points at 0, 0.75, 0.9375 and
// 0.984375. As 7.5625 is 2.75 squared, the first reaches exactly 1 at t = 1/2.75.
double bounce(double t) {
    if (t < 1.0 / 2.75) return 7.5625 * t * t;
    if (t < 2.0 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

qreal bounceOutFn(qreal t) {
    return bounce(t);
}

// The same bounces mirrored in time and value, so they come first and grow.
qreal bounceInFn(qreal t) {
    return 1.0 - bounce(1.0 - t);
}

// Each half runs at double speed and half height: t = 0.25 gives (1 - bounce(0.5)) / 2 = (1 -
// 0.765625) / 2, about 0.117.
qreal bounceInOutFn(qreal t) {
    if (t < 0.5) return (1.0 - bounce(1.0 - t * 2.0)) * 0.5;
    return bounce(t * 2.0 - 1.0) * 0.5 + 0.5;
}

// Qt takes a plain function pointer here, so a function cannot carry parameters of its own;
// constants such as the period have to be fixed in the code.
QEasingCurve custom(QEasingCurve::EasingFunction fn) {
    QEasingCurve curve;
    curve.setCustomType(fn);
    return curve;
}

}  // namespace

// The start (0,0) is implied by Qt, and a spline must end at (1,1) to be a valid easing curve.
QEasingCurve cubic(QPointF a, QPointF b) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(a, b, QPointF(1.0, 1.0));
    return curve;
}

// The first segment's end point is the second one's start, so the order of the two calls matters.
QEasingCurve threePointCubic(QPointF a1, QPointF b1, QPointF mid, QPointF a2, QPointF b2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(a1, b1, mid);
    curve.addCubicBezierSegment(a2, b2, QPointF(1.0, 1.0));
    return curve;
}

QEasingCurve linear() {
    return QEasingCurve(QEasingCurve::Linear);
}
QEasingCurve ease() {
    return cubic({0.25, 0.1}, {0.25, 1.0});
}
QEasingCurve easeIn() {
    return cubic({0.42, 0.0}, {1.0, 1.0});
}
QEasingCurve easeInToLinear() {
    return cubic({0.67, 0.03}, {0.65, 0.09});
}
QEasingCurve easeInSine() {
    return cubic({0.47, 0.0}, {0.745, 0.715});
}
QEasingCurve easeInQuad() {
    return cubic({0.55, 0.085}, {0.68, 0.53});
}
QEasingCurve easeInCubic() {
    return cubic({0.55, 0.055}, {0.675, 0.19});
}
QEasingCurve easeInQuart() {
    return cubic({0.895, 0.03}, {0.685, 0.22});
}
QEasingCurve easeInQuint() {
    return cubic({0.755, 0.05}, {0.855, 0.06});
}
QEasingCurve easeInExpo() {
    return cubic({0.95, 0.05}, {0.795, 0.035});
}
QEasingCurve easeInCirc() {
    return cubic({0.6, 0.04}, {0.98, 0.335});
}
// The negative y makes the curve dip below 0 first, so users must cope with values outside 0..1.
QEasingCurve easeInBack() {
    return cubic({0.6, -0.28}, {0.735, 0.045});
}
QEasingCurve easeOut() {
    return cubic({0.0, 0.0}, {0.58, 1.0});
}
QEasingCurve linearToEaseOut() {
    return cubic({0.35, 0.91}, {0.33, 0.97});
}
QEasingCurve easeOutSine() {
    return cubic({0.39, 0.575}, {0.565, 1.0});
}
QEasingCurve easeOutQuad() {
    return cubic({0.25, 0.46}, {0.45, 0.94});
}
QEasingCurve easeOutCubic() {
    return cubic({0.215, 0.61}, {0.355, 1.0});
}
QEasingCurve easeOutQuart() {
    return cubic({0.165, 0.84}, {0.44, 1.0});
}
QEasingCurve easeOutQuint() {
    return cubic({0.23, 1.0}, {0.32, 1.0});
}
QEasingCurve easeOutExpo() {
    return cubic({0.19, 1.0}, {0.22, 1.0});
}
QEasingCurve easeOutCirc() {
    return cubic({0.075, 0.82}, {0.165, 1.0});
}
// A control point above 1 makes the curve overshoot its target before settling.
QEasingCurve easeOutBack() {
    return cubic({0.175, 0.885}, {0.32, 1.275});
}
QEasingCurve easeInOut() {
    return cubic({0.42, 0.0}, {0.58, 1.0});
}
QEasingCurve easeInOutSine() {
    return cubic({0.445, 0.05}, {0.55, 0.95});
}
QEasingCurve easeInOutQuad() {
    return cubic({0.455, 0.03}, {0.515, 0.955});
}
QEasingCurve easeInOutCubic() {
    return cubic({0.645, 0.045}, {0.355, 1.0});
}
QEasingCurve easeInOutQuart() {
    return cubic({0.77, 0.0}, {0.175, 1.0});
}
QEasingCurve easeInOutQuint() {
    return cubic({0.86, 0.0}, {0.07, 1.0});
}
// The control points' x values sit at the limits of 0..1, which makes the curve vertical at its
// midpoint (0.5, 0.5).
QEasingCurve easeInOutExpo() {
    return cubic({1.0, 0.0}, {0.0, 1.0});
}
QEasingCurve easeInOutCirc() {
    return cubic({0.785, 0.135}, {0.15, 0.86});
}
QEasingCurve easeInOutBack() {
    return cubic({0.68, -0.55}, {0.265, 1.55});
}
QEasingCurve fastOutSlowIn() {
    return cubic({0.4, 0.0}, {0.2, 1.0});
}
// Steep at both ends and flat between: at the midpoint (0.5, 0.5) the slope is only about 0.18.
QEasingCurve slowMiddle() {
    return cubic({0.15, 0.85}, {0.85, 0.15});
}
QEasingCurve fastLinearToSlowEaseIn() {
    return cubic({0.18, 1.0}, {0.04, 1.0});
}

// Passes through (0.198, 0.541), so over half the way is done in the first fifth of the time.
QEasingCurve fastEaseInToSlowEaseOut() {
    return threePointCubic({0.056, 0.024}, {0.108, 0.3085}, {0.198, 0.541}, {0.3655, 1.0}, {0.5465, 0.989});
}

// The segments meet at (0.166666, 0.4) with nearly equal slopes of about 10, so the join is not
// visible as a kink.
QEasingCurve easeInOutCubicEmphasized() {
    return threePointCubic({0.05, 0.0}, {0.133333, 0.06}, {0.166666, 0.4}, {0.208333, 0.82}, {0.25, 1.0});
}

QEasingCurve decelerate() {
    return custom(&decelerateFn);
}
QEasingCurve elasticIn() {
    return custom(&elasticInFn);
}
QEasingCurve elasticOut() {
    return custom(&elasticOutFn);
}
QEasingCurve elasticInOut() {
    return custom(&elasticInOutFn);
}
QEasingCurve bounceIn() {
    return custom(&bounceInFn);
}
QEasingCurve bounceOut() {
    return custom(&bounceOutFn);
}
QEasingCurve bounceInOut() {
    return custom(&bounceInOutFn);
}

// With decelerate(), t = 0.25 gives 1 - curve(0.75) = 1 - 0.9375 = 0.0625, a slow start in place
// of the slow end.
double flipped(const QEasingCurve& curve, double t) {
    return 1.0 - curve.valueForProgress(1.0 - t);
}

// For begin 0.2 and end 0.6, t = 0.3 asks the curve for progress 0.25. The two checks come first,
// so begin equal to end gives a step from 0 to 1 and never a division by zero.
double interval(double begin, double end, double t, const QEasingCurve& curve) {
    if (t <= begin) return 0.0;
    if (t >= end) return 1.0;
    return curve.valueForProgress((t - begin) / (end - begin));
}

}  // namespace Curves
