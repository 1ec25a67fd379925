#pragma once

#include <QEasingCurve>
#include <QPointF>

// The toolkit-style named animation curves, defined once. Cubic curves are bezier splines
// through the same control points, so valueForProgress(x) solves the curve for x.
namespace Curves {

QEasingCurve linear();
QEasingCurve ease();
QEasingCurve easeIn();
QEasingCurve easeInToLinear();
QEasingCurve easeInSine();
QEasingCurve easeInQuad();
QEasingCurve easeInCubic();
QEasingCurve easeInQuart();
QEasingCurve easeInQuint();
QEasingCurve easeInExpo();
QEasingCurve easeInCirc();
QEasingCurve easeInBack();
QEasingCurve easeOut();
QEasingCurve linearToEaseOut();
QEasingCurve easeOutSine();
QEasingCurve easeOutQuad();
QEasingCurve easeOutCubic();
QEasingCurve easeOutQuart();
QEasingCurve easeOutQuint();
QEasingCurve easeOutExpo();
QEasingCurve easeOutCirc();
QEasingCurve easeOutBack();
QEasingCurve easeInOut();
QEasingCurve easeInOutSine();
QEasingCurve easeInOutQuad();
QEasingCurve easeInOutCubic();
QEasingCurve easeInOutQuart();
QEasingCurve easeInOutQuint();
QEasingCurve easeInOutExpo();
QEasingCurve easeInOutCirc();
QEasingCurve easeInOutBack();
QEasingCurve fastOutSlowIn();
QEasingCurve slowMiddle();
QEasingCurve fastLinearToSlowEaseIn();
QEasingCurve fastEaseInToSlowEaseOut();
QEasingCurve easeInOutCubicEmphasized();
QEasingCurve decelerate();
QEasingCurve elasticIn();
QEasingCurve elasticOut();
QEasingCurve elasticInOut();
QEasingCurve bounceIn();
QEasingCurve bounceOut();
QEasingCurve bounceInOut();

// A cubic curve from (0,0) to (1,1) with the control points (a, b).
QEasingCurve cubic(QPointF a, QPointF b);
// Two cubic segments meeting at `mid`.
QEasingCurve threePointCubic(QPointF a1, QPointF b1, QPointF mid, QPointF a2, QPointF b2);

// The curve run backwards: 1 - curve(1 - t), used for reverse directions.
double flipped(const QEasingCurve& curve, double t);
// `curve` applied over [begin, end] of t: 0 before, 1 after.
double interval(double begin, double end, double t, const QEasingCurve& curve = linear());

}  // namespace Curves
