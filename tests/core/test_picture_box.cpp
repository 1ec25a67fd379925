/*
 * Checks how pictureBox turns width and height attributes and a picture's natural size into the
 * box to lay out. Each row gives the three inputs and the expected box, and an empty QSize stands
 * for a picture that has not arrived. An empty optional means that no box can be told yet. The
 * column width is fixed at 600 in the test body, so the expected sizes depend on it.
 */
#include "core/picture_box.h"

#include <QTest>

#include <cmath>
#include <limits>

// The table's columns and QFETCH carry values as metatypes, so the optional box has to be known as
// one.
Q_DECLARE_METATYPE(std::optional<QSizeF>)

class TestPictureBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A column 600 wide; the box takes the picture's own shape and stays inside the column
    // and under the height bound, whatever the attributes say.
    void boxFromAttributes_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<std::optional<QSizeF>>("box");
        const QSize wide(1200, 800);
        const QSize small(300, 200);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("missing: own size, fitted") << 0.0 << 0.0 << wide << std::optional(QSizeF(600, 400));
        QTest::newRow("missing: small stays small") << 0.0 << 0.0 << small << std::optional(QSizeF(300, 200));
        QTest::newRow("missing, not arrived: nothing yet")
            << 0.0 << 0.0 << QSize() << std::optional<QSizeF>();
        // NaN and negative attributes count as missing, so the natural size decides.
        QTest::newRow("not a number") << nan << nan << small << std::optional(QSizeF(300, 200));
        QTest::newRow("negative") << -5.0 << -40.0 << small << std::optional(QSizeF(300, 200));
        QTest::newRow("matching attributes") << 450.0 << 300.0 << wide << std::optional(QSizeF(450, 300));
        // The width of 400 is kept and the height follows the real 3:2 shape: 400 * 800 / 1200 =
        // 266.67, not the claimed 400.
        QTest::newRow("attributes off the real shape")
            << 400.0 << 400.0 << wide << std::optional(QSizeF(400, 800.0 / 3));
        QTest::newRow("width only") << 300.0 << 0.0 << wide << std::optional(QSizeF(300, 200));
        QTest::newRow("height only") << 0.0 << 200.0 << wide << std::optional(QSizeF(300, 200));
        QTest::newRow("99999 square, real shape wins")
            << 99999.0 << 99999.0 << QSize(800, 600) << std::optional(QSizeF(600, 450));
        QTest::newRow("99999 square, not arrived")
            << 99999.0 << 99999.0 << QSize() << std::optional(QSizeF(600, 600));
        QTest::newRow("attributes, not arrived")
            << 400.0 << 300.0 << QSize() << std::optional(QSizeF(400, 300));
        // One attribute without a natural size leaves the shape unknown, so there is no height to
        // derive from the width of 400.
        QTest::newRow("width only, not arrived") << 400.0 << 0.0 << QSize() << std::optional<QSizeF>();
        QTest::newRow("claimed very tall")
            << 10.0 << 99999.0 << QSize()
            << std::optional(QSizeF(10 * kMaxPictureHeight / 99999, kMaxPictureHeight));
        QTest::newRow("really very tall")
            << 0.0 << 0.0 << QSize(600, 100000)
            << std::optional(QSizeF(600 * kMaxPictureHeight / 100000, kMaxPictureHeight));
        // Fitting 750 to 600 scales by 0.8, and 15000 * 0.8 = 12000. The row also requires
        // kMaxPictureHeight to be at least 12000, or the box would shrink further.
        QTest::newRow("long picture at column width")
            << 0.0 << 0.0 << QSize(750, 15000) << std::optional(QSizeF(600, 12000));
    }
    void boxFromAttributes() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QSize, natural);
        QFETCH(std::optional<QSizeF>, box);
        const std::optional<QSizeF> got = pictureBox(width, height, natural, 600);
        QCOMPARE(got.has_value(), box.has_value());
        // An empty expected box ends the row here, because the checks below dereference both
        // optionals.
        if (!box) return;
        // Sizes such as 800 / 3 come out of divisions, so they are compared with a tolerance; the
        // message prints the box that was computed.
        QVERIFY2(
            std::abs(got->width() - box->width()) < 1e-6 && std::abs(got->height() - box->height()) < 1e-6,
            qPrintable(QStringLiteral("%1 x %2").arg(got->width()).arg(got->height())));
        QVERIFY(got->width() <= 600 && got->height() <= kMaxPictureHeight);
    }
};

QTEST_GUILESS_MAIN(TestPictureBox)
#include "test_picture_box.moc"
