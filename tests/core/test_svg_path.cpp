/*
 * Checks the parser that turns SVG path data into a QPainterPath, and the cache in front of it.
 * Straight and curved commands are compared element by element through a text form, while arcs are
 * checked by end point, a point on the way and number of curves. Faulty data must clear the ok
 * flag and still return the part before the fault.
 */
#include "core/svg_path.h"

#include <QtTest>

#include <cmath>

namespace {

// The path's elements as "M x y", "L x y", "C x y x y x y" with coordinates rounded to 2 places.
QString describe(const QPainterPath& path) {
    QStringList out;
    // Adding 0.0 turns a negative zero into a plain one. A value such as -0.001 rounds to -0 and
    // could otherwise print as "-0".
    const auto num = [](double v) { return QString::number(std::round(v * 100) / 100 + 0.0); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QString xy = num(e.x) + u' ' + num(e.y);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                out << QStringLiteral("M ") + xy;
                break;
            case QPainterPath::LineToElement:
                out << QStringLiteral("L ") + xy;
                break;
            case QPainterPath::CurveToElement:
                out << QStringLiteral("C ") + xy;
                break;
            case QPainterPath::CurveToDataElement:
                // Qt stores a cubic as one CurveTo element followed by two data elements, so there
                // is already an entry to extend.
                out.last() += u' ' + xy;
                break;
        }
    }
    return out.join(u", ");
}

}  // namespace

class TestSvgPath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parses_data();
    void parses();
    void arcs_data();
    void arcs();
    void malformed_data();
    void malformed();
    void cacheParsesOnce();
};

void TestSvgPath::parses_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute lines") << "M1 2 L3 4"
                                    << "M 1 2, L 3 4";
    // A minus sign starts the next number without a separator. The line is relative: 1 + 2 and -1
    // - 2 give 3 -3.
    QTest::newRow("compact negative") << "M1-1l2-2"
                                      << "M 1 -1, L 3 -3";
    // A second dot ends the number before it, so ".5.5" is two numbers.
    QTest::newRow("compact decimals") << "M.5.5l.5.5"
                                      << "M 0.5 0.5, L 1 1";
    QTest::newRow("exponent") << "M1e1 2E-1"
                              << "M 10 0.2";
    // Further pairs after a move are lines, relative ones if the move was a small m.
    QTest::newRow("implicit lineto after move") << "M0 0 10 0 10 10"
                                                << "M 0 0, L 10 0, L 10 10";
    QTest::newRow("implicit relative lineto") << "m1 1 2 0 0 2"
                                              << "M 1 1, L 3 1, L 3 3";
    QTest::newRow("h and v") << "M1 1H5v3h-2V0"
                             << "M 1 1, L 5 1, L 5 4, L 3 4, L 3 0";
    // The second group is relative to the end of the first: 3 is added to 1 1 2 2 3 3, which gives
    // 4 4 5 5 6 6.
    QTest::newRow("repeated cubic") << "M0 0c1 1 2 2 3 3 1 1 2 2 3 3"
                                    << "M 0 0, C 1 1 2 2 3 3, C 4 4 5 5 6 6";
    // The first control point is the previous one mirrored at the current point: (2,1) about (2,0)
    // gives (2,-1).
    QTest::newRow("smooth cubic reflects") << "M0 0C0 1 2 1 2 0S4-1 4 0"
                                           << "M 0 0, C 0 1 2 1 2 0, C 2 -1 4 -1 4 0";
    // With no cubic before it there is nothing to mirror, and the current point serves as first
    // control.
    QTest::newRow("smooth cubic without previous") << "M0 0S2 2 4 0"
                                                   << "M 0 0, C 0 0 2 2 4 0";
    // Quadratics become cubics: control points at 2/3 towards the quadratic control.
    QTest::newRow("quadratic") << "M0 0Q3 3 6 0"
                               << "M 0 0, C 2 2 4 2 6 0";
    // The control (3,3) mirrored at (6,0) is (9,-3). Two thirds of the way towards it lie (8,-2)
    // from the start and (10,-2) from the end.
    QTest::newRow("smooth quadratic") << "M0 0Q3 3 6 0T12 0"
                                      << "M 0 0, C 2 2 4 2 6 0, C 8 -2 10 -2 12 0";
    // Z takes the current point back to the subpath's start, so the relative move counts from 10
    // 10 and not from 15 15.
    QTest::newRow("Z then relative move") << "M10 10l5 0 0 5zm2 2l1 0"
                                          << "M 10 10, L 15 10, L 15 15, L 10 10, M 12 12, L 13 12";
    // Drawing straight after Z opens a new subpath at the start of the closed one, hence the
    // second M.
    QTest::newRow("Z then draw") << "M1 1L4 1 4 4Zl0 2"
                                 << "M 1 1, L 4 1, L 4 4, L 1 1, M 1 1, L 1 3";
    QTest::newRow("separators") << "  M 1,2 , L3 ,4 "
                                << "M 1 2, L 3 4";
}

void TestSvgPath::parses() {
    QFETCH(QString, data);
    QFETCH(QString, expected);
    // Starting from false shows that the parser sets the flag on success.
    bool ok = false;
    QCOMPARE(describe(parseSvgPath(data, &ok)), expected);
    QVERIFY(ok);
}

void TestSvgPath::arcs_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QPointF>("end");
    QTest::addColumn<QPointF>("through");
    QTest::addColumn<int>("curves");
    // A half circle of radius 5 from (0,0) to (10,0): sweep 1 bulges to negative y.
    QTest::newRow("half circle") << "M0 0A5 5 0 0 1 10 0" << QPointF(10, 0) << QPointF(5, -5) << 2;
    QTest::newRow("other sweep") << "M0 0A5 5 0 0 0 10 0" << QPointF(10, 0) << QPointF(5, 5) << 2;
    // Arc flags are single characters, so "0010" is flag 0, flag 0 and then the number 10.
    QTest::newRow("relative, flags run together")
        << "M2 2a5 5 0 0010 0" << QPointF(12, 2) << QPointF(7, 7) << 2;
    // Radius too small: scaled up to reach the end point.
    QTest::newRow("radius scaled") << "M0 0A1 1 0 0 1 10 0" << QPointF(10, 0) << QPointF(5, -5) << 2;
    QTest::newRow("quarter") << "M10 0A10 10 0 0 1 0 10" << QPointF(0, 10) << QPointF(7.071, 7.071) << 1;
    // The long way round covers 270 degrees. A curve spans at most a quarter turn here, which
    // makes three.
    QTest::newRow("large arc") << "M10 0A10 10 0 1 0 0 10" << QPointF(0, 10) << QPointF(-10, 0) << 3;
}

void TestSvgPath::arcs() {
    QFETCH(QString, data);
    QFETCH(QPointF, end);
    QFETCH(QPointF, through);
    QFETCH(int, curves);
    bool ok = false;
    const QPainterPath path = parseSvgPath(data, &ok);
    QVERIFY(ok);
    // One move element, then three elements for each cubic.
    QCOMPARE(path.elementCount(), 1 + 3 * curves);
    const QPointF last = path.currentPosition();
    QVERIFY(QLineF(last, end).length() < 1e-6);
    // Some point of the flattened outline passes where the arc must go.
    double best = 1e9;
    // Distances are taken to the corners of the flattened outline and not to the segments between
    // them, so the limit below has to be loose. An outline without points leaves best at 1e9 and
    // fails.
    for (const QPolygonF& poly : path.toSubpathPolygons())
        for (const QPointF& p : poly) best = std::min(best, QLineF(p, through).length());
    QVERIFY2(best < 0.2, qPrintable(QString::number(best)));
}

// The count covers the elements completed before the fault; a command that lacks a number adds
// none.
void TestSvgPath::malformed_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("elements");
    QTest::newRow("no move first") << "L1 1" << 0;
    QTest::newRow("number first") << "1 2" << 0;
    QTest::newRow("unknown command") << "M1 1L2 2X3 3" << 2;
    QTest::newRow("missing coordinate") << "M1 1L2" << 1;
    QTest::newRow("bad arc flag") << "M0 0A5 5 0 2 1 10 0" << 1;
    // Z draws the closing line, the third element, and takes no numbers itself.
    QTest::newRow("numbers after Z") << "M0 0L1 0Z 5 5" << 3;
    QTest::newRow("lone dot") << "M0 0L. 1" << 1;
    QTest::newRow("lone sign") << "M-" << 0;
}

void TestSvgPath::malformed() {
    QFETCH(QString, data);
    QFETCH(int, elements);
    // Starting from true shows that the parser clears the flag on a fault.
    bool ok = true;
    const QPainterPath path = parseSvgPath(data, &ok);
    QVERIFY(!ok);
    // What came before the fault is kept, as SVG renderers do.
    QCOMPARE(path.elementCount(), elements);
    // Empty data is no fault: it gives an empty path and sets the flag back to true.
    QVERIFY(parseSvgPath(QString(), &ok).isEmpty());
    QVERIFY(ok);
}

void TestSvgPath::cacheParsesOnce() {
    // The cache may already hold entries, so only the growth is checked: two lookups of one text
    // may add a single entry.
    const int before = svgPathCacheSize();
    const QString text = QStringLiteral("M3 3h18v18H3z");
    const QPainterPath a = svgPath(text);
    const QPainterPath b = svgPath(QString(text));  // another string object, same text
    QCOMPARE(svgPathCacheSize(), before + 1);
    QCOMPARE(a, b);
    QCOMPARE(a.boundingRect(), QRectF(3, 3, 18, 18));
}

QTEST_GUILESS_MAIN(TestSvgPath)
#include "test_svg_path.moc"
