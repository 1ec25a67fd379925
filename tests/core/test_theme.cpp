#include "core/theme.h"
#include "ui/theme_apply.h"

#include "support/fake_system_theme.h"
#include "support/support.h"

#include <QtTest>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

namespace {

// Paints from the palette at paint time, as every screen does.
class Swatch : public QWidget {
public:
    // Holds the colour as it was during the last paint, so a test can tell a real repaint from a
    // palette that merely changed.
    QColor painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        painted = C::bg;
        ++paints;
        QPainter(this).fillRect(rect(), C::bg);
    }
};

// What the look's sheet styles: a scrolling panel (its bar shown) and a menu of its owner.
struct Probe {
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    Probe() {
        window.resize(200, 160);
        area->setGeometry(window.rect());
        auto* tall = new QWidget;
        tall->setMinimumSize(150, 900);
        area->setWidget(tall);
        window.show();
    }
    QImage look() {
        QImage menu = menuOf(&window);
        QImage panel = bvtest::grab(&window);
        QImage both(panel.width() + menu.width(), std::max(panel.height(), menu.height()),
                    QImage::Format_ARGB32);
        both.fill(Qt::transparent);
        QPainter p(&both);
        p.drawImage(0, 0, panel);
        p.drawImage(panel.width(), 0, menu);
        return both;
    }
    static QImage menuOf(QWidget* owner) {
        QMenu menu(owner);
        menu.addAction(QStringLiteral("复制"));
        menu.adjustSize();
        return menu.grab().toImage();
    }
    // Inside the menu's border, in its padding.
    static QRgb menuFill(QWidget* owner) {
        const QImage menu = menuOf(owner);
        return menu.pixel(menu.width() / 2, 4);
    }
};

// The page under a sheet's barrier (black at 40 %), for the palette resolved last.
QColor gDimmed;

}  // namespace

class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void palette_data();
    void palette();
    void resolve_data();
    void resolve();
    void contrast_data();
    void contrast();
    void fgOn_data();
    void fgOn();
    void themeChangeRepaints();
    void switchReachesEveryWindow();
    void fonts();
};

void TestTheme::palette_data() {
    QTest::addColumn<bool>("dark");
    // bg, paper, ink, ink2, ink3, line, blueSoft, blueText, yellowText, edge
    QTest::addColumn<QList<QRgb>>("colors");
    QTest::newRow("light") << false
                           << QList<QRgb>{0xFFF4F1E8, 0xFFFFFDF7, 0xFF15171C, 0xFF4A4F5A, 0xFF63666D,
                                          0xFF15171C, 0xFFD6E8FF, 0xFF0B6BD8, 0xFF8A6100, 0xFF15171C};
    QTest::newRow("dark") << true << QList<QRgb>{0xFF111318, 0xFF1C1F27, 0xFFF2EFE6, 0xFFB9BCC4, 0xFF8E939E,
                                                 0xFF000000, 0xFF1B2B47, 0xFF5AA2FF, 0xFFFFC93C, 0xFF8E939E};
}

void TestTheme::palette() {
    QFETCH(bool, dark);
    QFETCH(QList<QRgb>, colors);
    FakeSystemTheme platform(false);
    ThemeCtl::mode().set(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QCOMPARE(ThemeCtl::resolve(), dark);
    const QList<QRgb> got{C::bg.rgba(),         C::paper.rgba(), C::ink.rgba(),      C::ink2.rgba(),
                          C::ink3.rgba(),       C::line.rgba(),  C::blueSoft.rgba(), C::blueText.rgba(),
                          C::yellowText.rgba(), C::edge.rgba()};
    QCOMPARE(got, colors);
    // The accents do not switch.
    QCOMPARE(C::blue().rgba(), 0xFF0B6BD8u);
    QCOMPARE(C::coral().rgba(), 0xFFFF6B5Bu);
    QCOMPARE(C::teal().rgba(), 0xFF00BFA6u);
    QCOMPARE(C::yellow().rgba(), 0xFFFFC93Cu);
}

// With "system" the platform decides; "light" and "dark" overrule it. Names are matched exactly,
// so "Dark" with a capital is unknown and gives light, even on a dark platform.
void TestTheme::resolve_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("platformDark");
    QTest::addColumn<bool>("dark");
    QTest::newRow("system light") << "system" << false << false;
    QTest::newRow("system dark") << "system" << true << true;
    QTest::newRow("light ignores platform") << "light" << true << false;
    QTest::newRow("dark ignores platform") << "dark" << false << true;
    QTest::newRow("unknown text is light") << "Dark" << true << false;
    QTest::newRow("empty is light") << "" << true << false;
}

void TestTheme::resolve() {
    QFETCH(QString, mode);
    QFETCH(bool, platformDark);
    QFETCH(bool, dark);
    FakeSystemTheme platform(platformDark);
    ThemeCtl::mode().set(mode);
    QCOMPARE(ThemeCtl::resolve(), dark);
    // dark() reports the outcome of the last resolve().
    QCOMPARE(ThemeCtl::dark(), dark);
    QCOMPARE(C::bg.rgba(), dark ? 0xFF111318u : 0xFFF4F1E8u);
}

// Every text colour of the palette on every fill it is drawn on, in both sets: 4.5:1 for
// text, 3:1 for outlines that must stand out. A new colour pair joins this table.
void TestTheme::contrast_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor*>("fg");
    QTest::addColumn<QColor*>("bg");
    QTest::addColumn<double>("least");
    struct Pair {
        const char* name;
        QColor* fg;
        QColor* bg;
        double least;
    };
    const Pair pairs[] = {
        {"ink on bg", &C::ink, &C::bg, 4.5},
        {"ink on paper", &C::ink, &C::paper, 4.5},
        {"ink on blueSoft", &C::ink, &C::blueSoft, 4.5},
        {"ink2 on bg", &C::ink2, &C::bg, 4.5},
        {"ink2 on paper", &C::ink2, &C::paper, 4.5},
        {"ink2 on blueSoft", &C::ink2, &C::blueSoft, 4.5},
        {"ink3 on bg", &C::ink3, &C::bg, 4.5},
        {"ink3 on paper", &C::ink3, &C::paper, 4.5},
        {"ink3 on blueSoft", &C::ink3, &C::blueSoft, 4.5},
        {"blueText on bg", &C::blueText, &C::bg, 4.5},
        {"blueText on paper", &C::blueText, &C::paper, 4.5},
        {"yellowText on bg", &C::yellowText, &C::bg, 4.5},
        {"yellowText on paper", &C::yellowText, &C::paper, 4.5},
        {"edge on paper", &C::edge, &C::paper, 3},
        {"edge on the dimmed page", &C::edge, &gDimmed, 3},
    };
    for (bool dark : {false, true})
        for (const Pair& pair : pairs)
            QTest::addRow("%s, %s", dark ? "dark" : "light", pair.name)
                << dark << pair.fg << pair.bg << pair.least;
}

void TestTheme::contrast() {
    QFETCH(bool, dark);
    QFETCH(QColor*, fg);
    QFETCH(QColor*, bg);
    QFETCH(double, least);
    FakeSystemTheme platform(false);
    ThemeCtl::mode().set(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    ThemeCtl::resolve();
    QImage dim(1, 1, QImage::Format_ARGB32);
    dim.fill(C::bg);
    QPainter(&dim).fillRect(0, 0, 1, 1, QColor::fromRgba(0x66000000));
    gDimmed = dim.pixelColor(0, 0);
    const double ratio = C::contrast(*fg, *bg);
    QVERIFY2(ratio >= least,
             qPrintable(QStringLiteral("%1 on %2: %3").arg(fg->name(), bg->name()).arg(ratio, 0, 'f', 2)));
    // The toast's text on its ink bar, and the dark ink on the fixed yellow badge.
    QVERIFY(C::contrast(C::fgOn(C::ink), C::ink) >= 4.5);
    QVERIFY(C::contrast(QColor::fromRgba(0xFF15171C), C::yellow()) >= 4.5);
}

void TestTheme::fgOn_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("blue") << QColor::fromRgba(0xFF0B6BD8) << QRgb(0xFFFFFFFF);
    // The dark answer is the light palette's ink, written out because it holds in both modes; the
    // dark palette's own ink would be nearly white.
    QTest::newRow("yellow") << QColor::fromRgba(0xFFFFC93C) << QRgb(0xFF15171C);
    QTest::newRow("white") << QColor(Qt::white) << QRgb(0xFF15171C);
    QTest::newRow("black") << QColor(Qt::black) << QRgb(0xFFFFFFFF);
    QTest::newRow("dark bg") << QColor::fromRgba(0xFF111318) << QRgb(0xFFFFFFFF);
}

void TestTheme::fgOn() {
    QFETCH(QColor, background);
    QFETCH(QRgb, expected);
    ThemeCtl::mode().set(QStringLiteral("dark"));
    ThemeCtl::resolve();  // the answer does not depend on the mode
    QCOMPARE(C::fgOn(background).rgba(), expected);
    // Luminance is a floating-point sum, so white may miss 1.0 by a rounding error.
    QVERIFY(std::abs(C::luminance(Qt::white) - 1.0) < 1e-9);
    // Exactly 0.45 is not "greater than" the threshold.
    QCOMPARE(C::fgOnLuminance(0.45).rgba(), 0xFFFFFFFFu);
    QCOMPARE(C::fgOnLuminance(0.4501).rgba(), 0xFF15171Cu);
}

void TestTheme::themeChangeRepaints() {
    FakeSystemTheme platform(false);
    ThemeCtl::mode().set(QStringLiteral("system"));
    ThemeCtl::resolve();
    applyTheme();
    Swatch swatch;
    swatch.resize(40, 40);
    swatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&swatch));
    QTRY_COMPARE(swatch.painted.rgba(), 0xFFF4F1E8u);

    // The platform turns dark at night: resolving and applying repaints open widgets.
    platform.setDark(true);
    QVERIFY(ThemeCtl::resolve());
    const int before = swatch.paints;
    scheduleThemeApply();
    scheduleThemeApply();
    QTRY_VERIFY(swatch.paints > before);
    QCOMPARE(swatch.painted.rgba(), 0xFF111318u);
    QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), 0xFF111318u);
    QCOMPARE(Probe::menuFill(&swatch), C::paper.rgba());
    QCOMPARE(C::paper.rgba(), 0xFF1C1F27u);
    QCOMPARE(bvtest::grab(&swatch).pixelColor(20, 20).rgba(), 0xFF111318u);
}

// Windows open during a switch, made after it, and one that was a window then and is a
// child since: each shows the palette in force, as the application's first sheet drew it.
void TestTheme::switchReachesEveryWindow() {
    FakeSystemTheme platform(false);
    ThemeCtl::mode().set(QStringLiteral("light"));
    ThemeCtl::resolve();
    applyTheme();
    Probe open;
    auto* loose = new QWidget;  // a page made and not yet placed
    for (const bool dark : {true, false, true}) {
        ThemeCtl::mode().set(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        ThemeCtl::resolve();
        applyTheme();
        Probe made;
        if (!loose->parentWidget()) loose->setParent(&open.window);
        for (QWidget* owner : {&open.window, &made.window, loose})
            QCOMPARE(QColor::fromRgba(Probe::menuFill(owner)).name(), C::paper.name());
    }
    // The same pixels as the first look through the application's sheet.
    const QImage switched = open.look();
    open.window.setStyleSheet(QString());
    qApp->setStyleSheet(buildTheme().styleSheet);
    QCOMPARE(open.look(), switched);
}

void TestTheme::fonts() {
    const AppTheme theme = buildTheme();
    // Order matters, since Qt tries the families from first to last; the generic one therefore
    // stands at the end.
    QCOMPARE(theme.font.families(), themeFontFamilies());
    QCOMPARE(themeFontFamilies().first(), QStringLiteral("HarmonyOS Sans SC"));
    QCOMPARE(themeFontFamilies().last(), QStringLiteral("sans-serif"));
}

QTEST_MAIN(TestTheme)
#include "test_theme.moc"
