#include "mascot/mascot.h"

#include "ui/icons.h"
#include "ui/navigator.h"

#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A page that counts its paints.
class CountingPage : public QWidget {
public:
    int paints = 0;
    QColor colour = QColor(Qt::darkRed);

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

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
    void catStillStepsFollowTheMotion_data();
    void catStillStepsFollowTheMotion();
    void catStillKeptPictureLooksLikeTheDrawing();
    void catStillShowsOnlyItsDrawnSteps();
    void catStillHoldsWhileNotWatched_data();
    void catStillHoldsWhileNotWatched();
    void catStillStepsLeaveThePageBeneathAlone();
    void gallery();
};

// Steps are painted over a copy of the page beneath: the page is not repainted for them, and
// a change of the page shows through the box around the cat at the next steps.
void TestMascot::catStillStepsLeaveThePageBeneathAlone() {
    CountingPage page;
    page.resize(240, 240);
    auto* still = new CatStill(80, CatMood::happy, &page);
    still->move(60, 60);
    page.show();
    QApplication::setActiveWindow(&page);
    QTRY_VERIFY(page.isActiveWindow());
    QTRY_VERIFY(still->steps() >= 2);
    const int paints = page.paints;
    const int steps = still->steps();
    QTRY_VERIFY(still->steps() >= steps + 6);
    QCOMPARE(page.paints, paints);

    // The box's top left corner is clear of the drawing.
    const auto corner = [&] {
        return page.screen()->grabWindow(page.winId()).toImage().pixelColor(61, 61).rgb();
    };
    QCOMPARE(corner(), page.colour.rgb());
    page.colour = QColor(Qt::darkGreen);
    page.update();
    QTRY_VERIFY(page.paints > paints);
    const int later = still->steps();
    QTRY_VERIFY(still->steps() >= later + 3);
    QCOMPARE(page.paints, paints + 1);
    QCOMPARE(corner(), QColor(Qt::darkGreen).rgb());
}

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
    QApplication::setActiveWindow(&still);
    const double t0 = still.painter().t;
    QTRY_VERIFY(still.painter().t != t0);
}

// The still cat is drawn only once some part has moved about a pixel and a half (the ear
// flicks are the exception, at the fastest rate, 25 a second), the blink is caught on its first
// step and its last, and every loop ends on its last step.
void TestMascot::catStillStepsFollowTheMotion_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("mood");
    QTest::addColumn<int>("mostSteps");
    QTest::newRow("34 happy") << 34.0 << int(CatMood::happy) << 36;
    QTest::newRow("80 happy") << 80.0 << int(CatMood::happy) << 50;
    QTest::newRow("110 asleep") << 110.0 << int(CatMood::sleep) << 60;
    QTest::newRow("100 dizzy") << 100.0 << int(CatMood::dizzy) << 82;
}

void TestMascot::catStillStepsFollowTheMotion() {
    QFETCH(double, size);
    QFETCH(int, mood);
    QFETCH(int, mostSteps);
    const CatMotion motion = CatStill::motion(size);
    const auto m = CatMood(mood);
    QList<int> steps{0};
    while (steps.last() < CatMotion::kSteps) steps << motion.nextStep(steps.last(), m);
    QCOMPARE(steps.last(), CatMotion::kSteps);
    // Shut on the first step past 0.93, open again on the first one from 0.97.
    for (int blink : {224, 233}) {
        QVERIFY(steps.contains(blink));
        QCOMPARE(CatStill::painterAt(CatMood::normal, double(blink) / CatMotion::kSteps).blink,
                 blink == 224 ? 1.0 : 0.0);
    }
    QCOMPARE(CatStill::painterAt(CatMood::normal, 223.0 / CatMotion::kSteps).blink, 0.0);
    QCOMPARE(CatStill::painterAt(CatMood::normal, 232.0 / CatMotion::kSteps).blink, 1.0);
    QVERIFY2(steps.size() <= mostSteps, qPrintable(QString::number(steps.size())));
    const double secondsPerStep = CatStill::kCycleMs / 1000.0 / CatMotion::kSteps;
    for (int i = 1; i < steps.size(); ++i) {
        const int gap = steps[i] - steps[i - 1];
        QVERIFY(gap >= 1 && gap <= 12);
        double fastest = 0;
        for (int s = steps[i - 1]; s <= steps[i]; ++s) fastest = std::max(fastest, motion.speed(s, m));
        QVERIFY2(gap <= 3 || fastest * gap * secondsPerStep <= 1.5,
                 qPrintable(QString::number(steps[i - 1])));
    }
}

// The shown cat comes from kept pictures: they look like the drawing itself.
void TestMascot::catStillKeptPictureLooksLikeTheDrawing() {
    QWidget window;
    auto* still = new CatStill(80, CatMood::happy, &window);
    window.resize(120, 120);
    window.show();
    QTRY_VERIFY(still->steps() > 0);
    // Held by a hidden window, so the picture and the drawing are of one step.
    window.hide();
    QTRY_VERIFY(!still->ticking());
    QImage drawn(still->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    still->painter().paint(p, QSizeF(80, 84.8));
    p.end();
    QImage kept(still->size(), QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::transparent);
    still->render(&kept, QPoint(), QRegion(), QWidget::DrawChildren);
    int worst = 0;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
            const QRgb a = kept.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
}

// However late its timer comes (a busy UI thread), the still cat shows only the steps of its
// one set, so the pictures kept for them serve every round instead of new ones being drawn.
void TestMascot::catStillShowsOnlyItsDrawnSteps() {
    QWidget window;
    auto* still = new CatStill(80, CatMood::happy, &window);
    window.resize(120, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    const QList<int> drawn = CatStill::drawnSteps(80, CatMood::happy);
    QCOMPARE(drawn.first(), 0);
    QVERIFY(std::is_sorted(drawn.cbegin(), drawn.cend()));
    QSet<int> shown;
    int late = 40;
    while (shown.size() < 12) {
        const int steps = still->steps();
        QTRY_VERIFY(still->steps() > steps);
        shown << still->shownStep();
        // A long turn of the thread, past the next step's time by some part of a step.
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < late) {
        }
        late = 40 + (late + 17) % 70;
    }
    for (int step : std::as_const(shown)) QVERIFY2(drawn.contains(step), qPrintable(QString::number(step)));
}

// Minimised, hidden, behind another window or scrolled out of view, the still cat leaves no
// timer running, and it goes on once it can be seen again.
void TestMascot::catStillHoldsWhileNotWatched_data() {
    QTest::addColumn<QString>("away");
    for (const char* away : {"minimised", "hidden", "inactive", "scrolled away", "under a sheet"})
        QTest::newRow(away) << away;
}

void TestMascot::catStillHoldsWhileNotWatched() {
    QFETCH(QString, away);
    Navigator window;
    auto* scroll = new QScrollArea;
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    auto* still = new CatStill(40, CatMood::happy);
    col->addWidget(still);
    col->addSpacing(2000);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    window.push(scroll, noTransition());
    window.resize(200, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QTRY_VERIFY(still->steps() >= 2);
    QVERIFY(still->ticking());

    QWidget other;
    if (away == "minimised") {
        window.showMinimized();
    } else if (away == "hidden") {
        window.hide();
    } else if (away == "inactive") {
        other.show();
        QApplication::setActiveWindow(&other);
    } else if (away == "scrolled away") {
        scroll->verticalScrollBar()->setValue(1500);
    } else {
        Transition sheet = noTransition();
        sheet.opaque = false;
        window.push(new QWidget, sheet);
    }
    QTRY_VERIFY(!still->ticking());
    const int held = still->steps();
    QCoreApplication::processEvents();
    QCOMPARE(still->steps(), held);
    QVERIFY(!still->ticking());

    if (away == "minimised") {
        window.showNormal();
    } else if (away == "hidden") {
        window.show();
    } else if (away == "inactive") {
        other.hide();
    } else if (away == "scrolled away") {
        scroll->verticalScrollBar()->setValue(0);
    } else {
        window.pop();
    }
    // The offscreen platform does not activate a window shown again by itself.
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(still->ticking());
    QTRY_VERIFY(still->steps() > held);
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
