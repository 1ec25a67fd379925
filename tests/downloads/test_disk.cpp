/*
 * Checks the table of known disks and the glyph drawn for each of them. The pixel tests draw a
 * glyph into an image with render, read single points through at in the glyph's own 100-unit
 * coordinates, and compare them with fixed colours or with greyOf. The last two tests put real
 * glyph widgets in a shown window to see when they repaint and when they catch the pointer. No
 * state passes from one test to another.
 */
#include "downloads/disk.h"
#include "downloads/disk_glyph.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// Colour expected for a key outside the known list, both from diskOf and on the drawn tile.
constexpr QRgb kGrey = 0xFF8A8F98;

QImage render(const QString& id, double size, bool active) {
    const int side = static_cast<int>(size);
    QImage img(side, side, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this fill the corners outside the
    // rounded tile would have random alpha.
    img.fill(Qt::transparent);
    QPainter p(&img);
    DiskGlyph::paint(p, diskOf(id), size, active);
    p.end();
    return img;
}

// Pixel at a position given in the glyph's 100-unit box.
QRgb at(const QImage& img, double x, double y) {
    // Truncates to whole pixels: in a 200-pixel image k is 2, so (50, 1.5) reads pixel (100, 3).
    // Coordinates must stay below 100, which would already index one past the edge.
    const double k = img.width() / 100.0;
    return img.pixel(int(x * k), int(y * k));
}

// Weighted brightness lifted by 30 and clamped. White gives 255 + 30 and is cut to 255; kGrey
// (138, 143, 152) gives 142.6 + 30, rounded to 173; black gives 30. Alpha is ignored.
int greyOf(QRgb c) {
    return qBound(0, int(std::lround(0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c) + 30)), 255);
}

// Counts paint events of one widget.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // False lets the event go on to the widget; true would swallow the paint that is being
        // counted.
        return false;
    }
};

}  // namespace

// A slot ending in _data fills a table for the slot it is named after, which then runs once per
// row.
class TestDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void knownProvidersInOrder();
    void diskOfKeys_data();
    void diskOfKeys();
    void activeGlyphPixels_data();
    void activeGlyphPixels();
    void inactiveGlyphIsLightenedGrey_data();
    void inactiveGlyphIsLightenedGrey();
    void fallbackGlyphShowsFirstLetter();
    void sameDrawingAtEverySize();
    void repaintsOnlyOnChange();
    void glyphWithANameTakesTheHover();
};

void TestDisk::knownProvidersInOrder() {
    QStringList ids;
    for (const Disk& d : knownDisks()) ids << d.id;
    QCOMPARE(ids, QStringList({"quark", "baidu", "aliyun", "123", "lanzou", "tianyi", "xunlei", "uc",
                               "ctfile", "115"}));
    const Disk& first = knownDisks().first();
    QCOMPARE(first.name, QStringLiteral("夸克网盘"));
    QCOMPARE(first.tagline, QStringLiteral("不限速，推荐"));
    QCOMPARE(first.color, QRgb(0xFF1E5BFF));
    // Positions 3 and 7 rely on the order compared above.
    QCOMPARE(knownDisks().at(3).name, QStringLiteral("123 云盘"));
    QCOMPARE(knownDisks().at(7).color, QRgb(0xFFFF7A12));
}

void TestDisk::diskOfKeys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tagline");
    // QRgb is an unsigned int, so the colour cells are cast to uint to match this column.
    QTest::addColumn<uint>("color");
    QTest::newRow("quark") << "quark"
                           << "夸克网盘"
                           << "不限速，推荐" << uint(0xFF1E5BFF);
    QTest::newRow("115") << "115"
                         << "115 网盘"
                         << "" << uint(0xFF1F4A8C);
    // Keys match by exact case. A key that is not found becomes its own name, with no tagline and
    // the grey colour.
    QTest::newRow("other case") << "Quark"
                                << "Quark"
                                << "" << uint(kGrey);
    QTest::newRow("unknown") << "mega"
                             << "mega"
                             << "" << uint(kGrey);
    QTest::newRow("empty") << ""
                           << ""
                           << "" << uint(kGrey);
}

void TestDisk::diskOfKeys() {
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, tagline);
    QFETCH(uint, color);
    const Disk d = diskOf(key);
    QCOMPARE(d.id, key);
    QCOMPARE(d.name, name);
    QCOMPARE(d.tagline, tagline);
    QCOMPARE(d.color, QRgb(color));
}

void TestDisk::activeGlyphPixels_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<uint>("expected");
    QTest::newRow("rounded corner is empty") << "quark" << QPointF(1, 1) << uint(0);
    QTest::newRow("white tile") << "quark" << QPointF(12, 88) << uint(0xFFFFFFFF);
    QTest::newRow("tile border") << "baidu" << QPointF(50, 1.5) << uint(0xFFE4E1DA);
    QTest::newRow("solid tile") << "115" << QPointF(12, 50) << uint(0xFF1F4A8C);
    QTest::newRow("white five") << "115" << QPointF(53, 24) << uint(0xFFFFFFFF);
    QTest::newRow("uc dot") << "uc" << QPointF(76, 48) << uint(0xFFFF7A12);
    QTest::newRow("baidu arc cover") << "baidu" << QPointF(50, 49) << uint(0xFF2EA6F6);
    QTest::newRow("aliyun bar") << "aliyun" << QPointF(67, 68) << uint(0xFFFFFFFF);
    QTest::newRow("123 digit one") << "123" << QPointF(26, 50) << uint(0xFFE9ECF6);
    QTest::newRow("unknown grey tile") << "mega" << QPointF(10, 50) << uint(kGrey);
}

void TestDisk::activeGlyphPixels() {
    QFETCH(QString, id);
    QFETCH(QPointF, point);
    QFETCH(uint, expected);
    const QImage img = render(id, 200, true);
    const QRgb c = at(img, point.x(), point.y());
    // Zero stands for an empty point, where just the alpha counts. Other points compare as hex
    // names with alpha, so a failure prints readable colours.
    if (expected == 0)
        QCOMPARE(qAlpha(c), 0);
    else
        QCOMPARE(QColor::fromRgba(c).name(QColor::HexArgb), QColor::fromRgba(expected).name(QColor::HexArgb));
}

void TestDisk::inactiveGlyphIsLightenedGrey_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("white tile") << "quark" << QPointF(12, 88);
    QTest::newRow("quark cloud") << "quark" << QPointF(52, 24);
    QTest::newRow("solid tile") << "115" << QPointF(12, 50);
    QTest::newRow("uc dot") << "uc" << QPointF(76, 48);
    QTest::newRow("unknown tile") << "mega" << QPointF(10, 50);
}

void TestDisk::inactiveGlyphIsLightenedGrey() {
    QFETCH(QString, id);
    QFETCH(QPointF, point);
    const QRgb active = at(render(id, 200, true), point.x(), point.y());
    const QRgb grey = at(render(id, 200, false), point.x(), point.y());
    // greyOf knows nothing of alpha, so the comparison holds only for points that are opaque when
    // active.
    QCOMPARE(qAlpha(active), 255);
    QCOMPARE(qRed(grey), qGreen(grey));
    QCOMPARE(qGreen(grey), qBlue(grey));
    // One step of tolerance here and for the alpha allows for rounding while blending.
    QVERIFY2(qAbs(qRed(grey) - greyOf(active)) <= 1, qPrintable(QString::number(qRed(grey))));
    QVERIFY(qAbs(qAlpha(grey) - 140) <= 1);
    QVERIFY(qRed(grey) >= 30);
}

void TestDisk::fallbackGlyphShowsFirstLetter() {
    auto whiteIn = [](const QImage& img) {
        int n = 0;
        // At size 100 this is the middle 50 by 50 pixels, 2500 in all. Only pure white counts, so
        // the soft edges of the letter are left out.
        for (int y = 25; y < 75; ++y)
            for (int x = 25; x < 75; ++x) n += img.pixel(x, y) == 0xFFFFFFFF;
        return n;
    };
    const QImage letter = render("mega", 100, true);
    QVERIFY(whiteIn(letter) > 150);
    // Outside the letter's box the tile stays plain.
    QCOMPARE(letter.pixel(10, 10), QRgb(kGrey));
    // An empty name draws the tile only.
    QCOMPARE(whiteIn(render("", 100, true)), 0);
    // The first user-perceived character keeps its combining accent.
    const QImage accented = render(QStringLiteral("e\u0301x"), 100, true);
    QCOMPARE(accented, render(QStringLiteral("e\u0301"), 100, true));
    // Equal to the accented letter alone and different from the bare one: the x is dropped, the
    // accent is not.
    QVERIFY(accented != render(QStringLiteral("e"), 100, true));
}

void TestDisk::sameDrawingAtEverySize() {
    for (const Disk& d : knownDisks()) {
        // Both drawings are brought to 25 by 25, one reduced by 2 and the other by 8, so they can
        // be compared pixel by pixel.
        const QImage small =
            render(d.id, 50, true).scaled(25, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage large =
            render(d.id, 200, true).scaled(25, 25, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int differing = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x) {
                const QColor s = QColor::fromRgba(small.pixel(x, y));
                const QColor l = QColor::fromRgba(large.pixel(x, y));
                // Sums the differences of four channels, at most 1020. Smoothing makes small ones
                // normal, so a pixel counts above 120, and fewer than 25 of the 625 may do so.
                if (qAbs(s.red() - l.red()) + qAbs(s.green() - l.green()) + qAbs(s.blue() - l.blue()) +
                        qAbs(s.alpha() - l.alpha()) >
                    120)
                    ++differing;
            }
        QVERIFY2(differing < 25, qPrintable(d.id));
    }
    for (int size : {18, 27, 34, 44}) {
        DiskGlyph glyph(QStringLiteral("quark"), size);
        QCOMPARE(glyph.size(), QSize(size, size));
    }
}

void TestDisk::repaintsOnlyOnChange() {
    QWidget window;
    auto* glyph = new DiskGlyph(QStringLiteral("quark"), 44, true, &window);
    auto* sibling = new DiskGlyph(QStringLiteral("baidu"), 44, true, &window);
    // The glyph ends at x 44, so a repaint of the sibling does not touch it.
    sibling->move(50, 0);
    window.resize(100, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Installed after the window is exposed, which keeps the first paints out of the counts.
    PaintCounter glyphPaints, siblingPaints;
    glyph->installEventFilter(&glyphPaints);
    sibling->installEventFilter(&siblingPaints);

    // Unchanged values: the sibling's repaint comes and goes, the glyph is left alone.
    glyph->setActive(true);
    glyph->setId(QStringLiteral("quark"));
    sibling->update();
    // The sibling's paint shows that a paint pass has run; a zero for the glyph checked earlier
    // could just mean that its paint was still pending.
    QTRY_VERIFY(siblingPaints.count > 0);
    QCOMPARE(glyphPaints.count, 0);

    glyph->setActive(false);
    QTRY_COMPARE(glyphPaints.count, 1);
    QVERIFY(!glyph->isActive());

    glyph->setId(QStringLiteral("115"));
    QTRY_COMPARE(glyphPaints.count, 2);
    QCOMPARE(glyph->id(), QStringLiteral("115"));
}

// A glyph with a tooltip is found under the pointer, so its name can show; one without
// lets the pointer through to what holds it.
void TestDisk::glyphWithANameTakesTheHover() {
    QWidget window;
    auto* glyph = new DiskGlyph(QStringLiteral("quark"), 27, false, &window);
    window.resize(60, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint inside = glyph->geometry().center();
    // childAt passes over children that are transparent for mouse events, so it tells who would
    // get the hover without moving a pointer.
    QCOMPARE(window.childAt(inside), nullptr);
    glyph->setToolTip(QStringLiteral("夸克网盘"));
    QCOMPARE(window.childAt(inside), glyph);
    // Clearing the tooltip must undo the change, not just setting it make one.
    glyph->setToolTip(QString());
    QCOMPARE(window.childAt(inside), nullptr);
}

// Creates the QApplication that the widgets need. The moc output is included below because the
// Q_OBJECT class lives in this source file.
QTEST_MAIN(TestDisk)
#include "test_disk.moc"
