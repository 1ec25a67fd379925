#include "mascot/mascot.h"

#include "ui/icons.h"

#include <QtTest>

#include <QPainter>

namespace {

constexpr QRgb kBody = 0xFF064FD8;
constexpr QRgb kShadow = 0xFF8DB0F5;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The cat at one unit per pixel on a plain background.
QImage draw(const CatPainter& cat, QColor background = Qt::transparent) {
    QImage img(200, 212, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter p(&img);
    cat.paint(p, QSizeF(200, 212));
    return img;
}

QRgb at(const QImage& img, int x, int y) {
    return img.pixel(x, y);
}

}  // namespace

class TestMascot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shouldRepaint();
    void blinkOnlyOnNormalFace();
    void sparkEnds();
    void bobLiftsAndNarrowsShadow();
    void shadowOff();
    void moodsDiffer();
    void catStill();
    void gallery();
};

void TestMascot::shouldRepaint() {
    const CatPainter base(CatMood::normal, 0, 0.5, 0.1);
    QVERIFY(!base.shouldRepaint(base));
    CatPainter other = base;
    other.shadow = false;  // not among the compared fields
    QVERIFY(!other.shouldRepaint(base));
    const QList<std::function<void(CatPainter&)>> changes{[](CatPainter& c) { c.mood = CatMood::happy; },
                                                          [](CatPainter& c) { c.blink = 1; },
                                                          [](CatPainter& c) { c.tail = 0.2; },
                                                          [](CatPainter& c) { c.legs = 1; },
                                                          [](CatPainter& c) { c.bob = 1; },
                                                          [](CatPainter& c) { c.flip = true; },
                                                          [](CatPainter& c) { c.spark = 0.3; },
                                                          [](CatPainter& c) { c.t = 0.6; }};
    for (const auto& change : changes) {
        CatPainter changed = base;
        change(changed);
        QVERIFY(changed.shouldRepaint(base));
    }
}

void TestMascot::blinkOnlyOnNormalFace() {
    // Near the top of the left eye: white when open, head blue when shut to 6 %.
    const QImage open = draw(CatPainter(CatMood::normal, 0, 0, 0));
    const QImage shut = draw(CatPainter(CatMood::normal, 1, 0, 0));
    QCOMPARE(at(open, 60, 74), kWhite);
    QCOMPARE(at(shut, 60, 74), kBody);
    QVERIFY(at(shut, 56, 94) != kBody);  // the flattened eye still shows on its middle line
    for (CatMood mood : {CatMood::happy, CatMood::sleep, CatMood::dizzy})
        QCOMPARE(draw(CatPainter(mood, 1, 0.3, 0)), draw(CatPainter(mood, 0, 0.3, 0)));
}

void TestMascot::sparkEnds() {
    const QImage none = draw(CatPainter(CatMood::happy, 0, 0, 0), Qt::white);
    const QImage mid = draw(CatPainter(CatMood::happy, 0, 0, 0, {.spark = 0.5}), Qt::white);
    const QImage end = draw(CatPainter(CatMood::happy, 0, 0, 0, {.spark = 1}), Qt::white);
    // Mid-way the first zigzag starts at (123, 6.8) and runs by (7, -4).
    QVERIFY(at(mid, 126, 5) != 0xFFFFFFFF);
    QCOMPARE(at(none, 126, 5), 0xFFFFFFFFu);
    // At the end the zigzags are fully faded and the dot has left the canvas.
    QCOMPARE(end, none);
}

void TestMascot::bobLiftsAndNarrowsShadow() {
    const QImage rest = draw(CatPainter(CatMood::normal, 0, 0, 0));
    const QImage lifted = draw(CatPainter(CatMood::normal, 0, 0, 0, {.bob = 4}));
    // The shadow spans 120 units at rest, 108 with bob 4.
    QCOMPARE(at(rest, 45, 193), kShadow);
    QVERIFY(at(lifted, 45, 193) != kShadow);
    QCOMPARE(at(lifted, 50, 193), kShadow);
    // The body's lower edge (y 191) moves up by 4.
    QCOMPARE(at(rest, 100, 189), kBody);
    QVERIFY(at(lifted, 100, 189) != kBody);
    QCOMPARE(at(lifted, 100, 185), kBody);
}

void TestMascot::shadowOff() {
    const QImage with = draw(CatPainter(CatMood::normal, 0, 0, 0));
    const QImage without = draw(CatPainter(CatMood::normal, 0, 0, 0, {.shadow = false}));
    QCOMPARE(at(with, 50, 193), kShadow);
    QCOMPARE(qAlpha(at(without, 50, 193)), 0);
    QCOMPARE(qAlpha(at(without, 102, 198)), 0);
    QCOMPARE(at(without, 100, 120), at(with, 100, 120));
}

void TestMascot::moodsDiffer() {
    const QImage normal = draw(CatPainter(CatMood::normal, 0, 0, 0));
    const QImage happy = draw(CatPainter(CatMood::happy, 0, 0, 0));
    const QImage sleep = draw(CatPainter(CatMood::sleep, 0, 0, 0));
    const QImage dizzy = draw(CatPainter(CatMood::dizzy, 0, 0, 0));
    // Happy: the lid covers the top of the eye; sleep: no eye whites; dizzy: a tongue.
    QCOMPARE(at(normal, 60, 74), kWhite);
    QCOMPARE(at(happy, 60, 74), kBody);
    QCOMPARE(at(sleep, 66, 85), kBody);
    QCOMPARE(at(dizzy, 101, 139), 0xFFFF6B8Au);
    QCOMPARE(at(dizzy, 56, 94), kWhite);
}

void TestMascot::catStill() {
    CatStill still(64, CatMood::sleep);
    QCOMPARE(still.size(), QSize(64, 68));
    QCOMPARE(still.painter().mood, CatMood::sleep);
    const CatPainter blink = CatStill::painterAt(CatMood::normal, 0.95);
    QCOMPARE(blink.blink, 1.0);
    QCOMPARE(CatStill::painterAt(CatMood::normal, 0.93).blink, 0.0);
    const CatPainter q = CatStill::painterAt(CatMood::normal, 0.125);
    QVERIFY(std::abs(q.tail - 0.12 * std::sin(M_PI / 4)) < 1e-12);
    QVERIFY(std::abs(q.bob - 1.5) < 1e-12);
    QCOMPARE(q.t, 0.125);
    QVERIFY(q.shadow);
    QCOMPARE(q.legs, 0.0);
    QCOMPARE(q.spark, 0.0);
    // At scale 0.32 the head's centre (100, 99) lands near (32, 31.7).
    still.show();
    QImage img(still.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    still.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(img.pixel(32, 38), kBody);
    QCOMPARE(qAlpha(img.pixel(2, 66)), 0);
    // The loop advances the painter by itself.
    const double t0 = still.painter().t;
    QTRY_VERIFY(still.painter().t != t0);
}

void TestMascot::gallery() {
    // Every cat mood (at rest, then blinking, walking and sparking) above every glyph, in one sheet.
    const QStringList glyphs = Gi::names();
    const int cell = 64;
    QImage sheet(4 * 210, 2 * 222 + 3 * cell + 10, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor::fromRgba(0xFFF4F1E8));
    QPainter p(&sheet);
    const CatMood moods[] = {CatMood::normal, CatMood::happy, CatMood::sleep, CatMood::dizzy};
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(i * 210 + 5, 5);
        CatPainter(moods[i], 0, 0.3, 0.1).paint(p, QSizeF(200, 212));
        p.restore();
        p.save();
        p.translate(i * 210 + 5, 227);
        CatPainter(moods[i], i == 0 ? 1 : 0, 0.86, -0.2, {.legs = 1.2, .bob = 3, .spark = 0.35})
            .paint(p, QSizeF(200, 212));
        p.restore();
    }
    for (int i = 0; i < glyphs.size(); ++i)
        Gi::paint(p, QRectF((i % 13) * cell + 8, 454 + (i / 13) * cell, 48, 48), glyphs[i], std::nullopt,
                  QColor::fromRgba(0xFF15171C));
    GithubLogo::paint(p, QRectF(8, 454 + 2 * cell, 48, 48), QColor::fromRgba(0xFF15171C));
    p.end();
    QVERIFY(sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/gallery.png")));
}

QTEST_MAIN(TestMascot)
#include "test_mascot.moc"
