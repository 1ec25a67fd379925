/*
 * Checks the easing curves against values computed independently here. Cubic curves are compared
 * at steps of 0.05 with cubicRef(), which solves the Bézier equation by bisection, while curves
 * with a closed formula are compared at single points worked out by hand. The cubic checks allow
 * an error of 2e-3, the formula checks 1e-9 or less.
 */
#include "core/curves.h"

#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// Reference cubic evaluated by solving x(t) = x exactly (bisection to 1e-9).
double bezier(double a, double b, double m) {
    // One coordinate of a cubic whose end points are fixed at 0 and 1, so the term of the first
    // point vanishes and that of the last is m cubed.
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}

// Needs ax and bx within 0 to 1: x then never falls as the parameter grows, and bisection finds
// the right place. The y values may lie outside that range.
double cubicRef(double ax, double ay, double bx, double by, double x) {
    double lo = 0, hi = 1;
    // Sixty halvings narrow the interval to about 2^-60, so the error of the reference is far
    // below the tolerance of the tests.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(ax, bx, mid) < x ? lo : hi) = mid;
    }
    return bezier(ay, by, (lo + hi) / 2);
}

}  // namespace

class TestCurves : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cubicsMatchControlPoints_data();
    void cubicsMatchControlPoints();
    void threePointCubic();
    void customCurves_data();
    void customCurves();
    void helpers();
};

void TestCurves::cubicsMatchControlPoints_data() {
    QTest::addColumn<QEasingCurve>("curve");
    // The order is x1, y1, x2, y2, as cubicRef() takes them. The "back" curves have a y beyond the
    // range, 1.275 and -0.28, and so overshoot.
    QTest::addColumn<QList<double>>("points");
    QTest::newRow("ease") << Curves::ease() << QList<double>{0.25, 0.1, 0.25, 1.0};
    QTest::newRow("easeIn") << Curves::easeIn() << QList<double>{0.42, 0.0, 1.0, 1.0};
    QTest::newRow("easeOut") << Curves::easeOut() << QList<double>{0.0, 0.0, 0.58, 1.0};
    QTest::newRow("easeInOut") << Curves::easeInOut() << QList<double>{0.42, 0.0, 0.58, 1.0};
    QTest::newRow("fastOutSlowIn") << Curves::fastOutSlowIn() << QList<double>{0.4, 0.0, 0.2, 1.0};
    QTest::newRow("easeOutCubic") << Curves::easeOutCubic() << QList<double>{0.215, 0.61, 0.355, 1.0};
    QTest::newRow("easeInOutCubic") << Curves::easeInOutCubic() << QList<double>{0.645, 0.045, 0.355, 1.0};
    QTest::newRow("easeOutBack") << Curves::easeOutBack() << QList<double>{0.175, 0.885, 0.32, 1.275};
    QTest::newRow("easeOutQuart") << Curves::easeOutQuart() << QList<double>{0.165, 0.84, 0.44, 1.0};
    QTest::newRow("easeInBack") << Curves::easeInBack() << QList<double>{0.6, -0.28, 0.735, 0.045};
}

void TestCurves::cubicsMatchControlPoints() {
    QFETCH(QEasingCurve, curve);
    QFETCH(QList<double>, points);
    QCOMPARE(curve.valueForProgress(0.0), 0.0);
    QCOMPARE(curve.valueForProgress(1.0), 1.0);
    for (double x = 0.05; x < 1.0; x += 0.05) {
        const double want = cubicRef(points[0], points[1], points[2], points[3], x);
        QVERIFY2(std::abs(curve.valueForProgress(x) - want) < 2e-3,
                 qPrintable(
                     QStringLiteral("x=%1 got %2 want %3").arg(x).arg(curve.valueForProgress(x)).arg(want)));
    }
}

void TestCurves::threePointCubic() {
    const QEasingCurve curve = Curves::fastEaseInToSlowEaseOut();
    // The junction lies on the mid point; each half is a cubic of its own points.
    QVERIFY(std::abs(curve.valueForProgress(0.198) - 0.541) < 2e-3);
    const double x = 0.1;
    const double sx = 0.198, sy = 0.541;
    // The first half is scaled to a unit square by dividing its points by the junction (0.198,
    // 0.541). Here x becomes 0.1 / 0.198, about 0.505, and the result is scaled back by 0.541.
    const double want = cubicRef(0.056 / sx, 0.024 / sy, 0.108 / sx, 0.3085 / sy, x / sx) * sy;
    QVERIFY(std::abs(curve.valueForProgress(x) - want) < 2e-3);
    QCOMPARE(curve.valueForProgress(1.0), 1.0);
}

void TestCurves::customCurves_data() {
    QTest::addColumn<QEasingCurve>("curve");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("want");
    // 1 - (1 - 0.5)^2 = 0.75.
    QTest::newRow("decelerate") << Curves::decelerate() << 0.5 << 0.75;
    // 2^-4 * sin((0.4 - 0.1) * 2pi / 0.4) + 1
    QTest::newRow("elasticOut") << Curves::elasticOut() << 0.4 << 1.0 - 0.0625;
    QTest::newRow("elasticOut end") << Curves::elasticOut() << 1.0 << 1.0;
    QTest::newRow("elasticIn start") << Curves::elasticIn() << 0.0 << 0.0;
    // Below 1 / 2.75, about 0.364, the curve is 7.5625 * x^2, which gives 0.3025 at 0.2.
    QTest::newRow("bounceOut first arc") << Curves::bounceOut() << 0.2 << 7.5625 * 0.04;
    QTest::newRow("bounceOut end") << Curves::bounceOut() << 1.0 << 1.0;
    // The mirror of bounceOut: 1 - bounceOut(1 - 0.8) = 1 - 0.3025 = 0.6975.
    QTest::newRow("bounceIn") << Curves::bounceIn() << 0.8 << 1.0 - 7.5625 * 0.04;
}

void TestCurves::customCurves() {
    QFETCH(QEasingCurve, curve);
    QFETCH(double, x);
    QFETCH(double, want);
    QVERIFY2(std::abs(curve.valueForProgress(x) - want) < 1e-9,
             qPrintable(QString::number(curve.valueForProgress(x))));
}

void TestCurves::helpers() {
    const QEasingCurve c = Curves::easeOutCubic();
    // Flipping mirrors both axes, so the value at 0.3 comes from the original curve at 0.7.
    QVERIFY(std::abs(Curves::flipped(c, 0.3) - (1.0 - c.valueForProgress(0.7))) < 1e-12);
    // The position within the interval is clamped: (0.5 - 0) / 0.4 = 1.25 becomes 1, and (0.1 -
    // 0.2) / 0.4 = -0.25 becomes 0 on the next line.
    QCOMPARE(Curves::interval(0.0, 0.4, 0.5), 1.0);
    QCOMPARE(Curves::interval(0.2, 0.6, 0.1), 0.0);
    QVERIFY(std::abs(Curves::interval(0.0, 0.4, 0.2) - 0.5) < 1e-12);
}

QTEST_GUILESS_MAIN(TestCurves)
#include "test_curves.moc"
