/*
 * Checks the icon painters by drawing them into off-screen images and counting or sampling pixels.
 * The light theme is set once before the tests, because the pixels are compared with theme
 * colours. Other checks cover the glyph data, the fallback for unknown names and the shared cache
 * of parsed paths. The last test writes a sheet with the glyphs, the logo and a line icon next to
 * the test program, to be looked at by eye.
 */
#include "ui/icons.h"

#include "core/svg_path.h"
#include "core/theme.h"

#include <QtTest>

#include <QPainter>

namespace {

QImage render(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's background out, so unpainted
    // pixels stay transparent. The alpha checks below depend on that.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Pixels within a small distance of `color` (opaque pixels only).
int countColor(const QImage& img, QColor color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Adds up the three channel differences: 4 + 4 + 3 = 11 counts as a match, 4 + 4 + 4 =
            // 12 does not. Half-transparent edge pixels are left out by the alpha test.
            if (c.alpha() == 255 && std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                                            std::abs(c.blue() - color.blue()) <
                                        12)
                ++n;
        }
    return n;
}

}  // namespace

class TestIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ThemeCtl::mode().set(QStringLiteral("light")), ThemeCtl::resolve(); }
    void everyGlyphPaints();
    void glyphTable();
    void unknownNameDrawsSpark();
    void lineIconFilledOnly();
    void strokeScalesWithBox();
    void sharedPathCache();
    void githubLogo();
    void gallery();
};

void TestIcons::everyGlyphPaints() {
    // Adding or removing a glyph means changing this number, and the gallery's cell positions rely
    // on it too.
    QCOMPARE(Gi::names().size(), 26);
    for (const QString& name : Gi::names()) {
        Gi gi(name, std::nullopt, 48);
        const QImage img = render(gi);
        QVERIFY2(countColor(img, Gi::accentFor(name)) > 20, qPrintable(name));
        QVERIFY2(countColor(img, C::ink) > 20, qPrintable(name));
        bool ok = false;
        parseSvgPath(Gi::glyph(name).outline, &ok);
        QVERIFY2(ok, qPrintable(name));
        // An empty detail must also parse as valid, since the three bare glyphs pass through here.
        parseSvgPath(Gi::glyph(name).detail, &ok);
        QVERIFY2(ok, qPrintable(name));
    }
}

void TestIcons::glyphTable() {
    for (const QString& name : Gi::names()) {
        const bool bare = name == u"star" || name == u"spark" || name == u"moon";
        QCOMPARE(Gi::glyph(name).detail.isEmpty(), bare);
    }
    QCOMPARE(Gi::accentFor(QStringLiteral("heart")), QColor::fromRgba(0xFFFF8A8A));
    QCOMPARE(Gi::accentFor(QStringLiteral("send")), QColor::fromRgba(0xFFFF9EC0));
    QCOMPARE(Gi::glyph(QStringLiteral("spark")).outline,
             QStringLiteral("M12 3l2.3 6.2L20.5 11l-6.2 2.3L12 19.5l-2.3-6.2L3.5 11l6.2-1.8z"));
}

void TestIcons::unknownNameDrawsSpark() {
    Gi unknown(QStringLiteral("no-such-glyph"), std::nullopt, 48);
    Gi spark(QStringLiteral("spark"), std::nullopt, 48);
    // The images must be equal pixel for pixel, so both the shape and the accent fall back to
    // spark.
    QCOMPARE(render(unknown), render(spark));
    QCOMPARE(Gi::accentFor(QStringLiteral("no-such-glyph")), QColor::fromRgba(0xFFFFD12E));
    const QColor teal = QColor::fromRgba(C::kTeal);
    Gi tinted(QStringLiteral("no-such-glyph"), teal, 48);
    QVERIFY(countColor(render(tinted), teal) > 50);
    // A colour passed in replaces the fallback accent completely, even for an unknown name.
    QCOMPARE(countColor(render(tinted), QColor::fromRgba(0xFFFFD12E)), 0);
}

void TestIcons::lineIconFilledOnly() {
    const QColor red(220, 30, 30);
    // The first list is stroked and the second filled. At size 24 one path unit is one pixel, so
    // the square covers 4 to 20.
    LineIcon icon({}, {QStringLiteral("M4 4h16v16H4z")}, red, 24, 2);
    const QImage img = render(icon);
    QCOMPARE(img.pixelColor(12, 12), red);
    // No stroke around the shape: the edge pixel just outside stays empty.
    QCOMPARE(img.pixelColor(2, 12).alpha(), 0);
}

void TestIcons::strokeScalesWithBox() {
    LineIcon icon({QStringLiteral("M2 12h20")}, {}, ColorRef(), 48, 2);
    QCOMPARE(icon.size(), QSize(48, 48));
    QCOMPARE(icon.color(), C::ink);
    const QImage img = render(icon);
    int rows = 0;
    for (int y = 0; y < 48; ++y) rows += img.pixelColor(24, y).alpha() > 128 ? 1 : 0;
    // The 24-unit drawing is doubled in a 48-pixel box, so a stroke of 2 becomes 4 pixels high,
    // centred on y = 24.
    QCOMPARE(rows, 4);
}

void TestIcons::sharedPathCache() {
    // No other test here uses this path; if one did, it could already be in the cache and the
    // count would not grow.
    const QString d = QStringLiteral("M5 5l14 14M19 5L5 19");
    const int before = svgPathCacheSize();
    LineIcon a({d}, {}, ColorRef(), 24, 2);
    LineIcon b({QString(d)}, {}, ColorRef(), 24, 2);
    render(a);
    render(b);
    QCOMPARE(svgPathCacheSize(), before + 1);
}

void TestIcons::githubLogo() {
    GithubLogo logo(48);
    const QImage img = render(logo);
    // The mark is a filled disc with the cat cut out: ink at the rim, clear at the face.
    QCOMPARE(img.pixelColor(24, 3), C::ink);
    QCOMPARE(img.pixelColor(24, 20).alpha(), 0);
    QVERIFY(countColor(img, C::ink) > 600);
}

void TestIcons::gallery() {
    const QStringList names = Gi::names();
    const int cell = 64;
    QImage sheet(cell * 9, cell * 4, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(C::bg);
    QPainter p(&sheet);
    // Nine cells a row: 26 names fill indexes 0 to 25 and end in row 2, column 7. The logo takes
    // column 8 of that row, so a 27th name would be drawn over it.
    for (int i = 0; i < names.size(); ++i)
        Gi::paint(p, QRectF((i % 9) * cell + 8, (i / 9) * cell + 8, 48, 48), names[i], std::nullopt, C::ink);
    GithubLogo::paint(p, QRectF(8 * cell + 8, 2 * cell + 8, 48, 48), C::ink);
    LineIcon::paint(p, QRectF(8, 3 * cell + 8, 48, 48), {QStringLiteral("M15 5l-7 7 7 7")}, {}, C::ink, 2.4);
    p.end();
    QVERIFY(sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/icons_gallery.png")));
}

QTEST_MAIN(TestIcons)
#include "test_icons.moc"
