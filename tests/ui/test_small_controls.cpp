/*
 * Exercises small UI controls by building them directly and reading back their geometry, child
 * widgets and callbacks: a count badge, a divided menu box, a settings row with a switch, and the
 * animated switch itself. The table tests come in pairs, where the _data method fills rows and Qt
 * Test runs the method of the same base name once per row. The tests share no widgets, so beyond
 * initTestCase() they need no particular order.
 */
#include "ui/small_controls.h"

#include "core/theme.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/ui.h"

#include <QLabel>
#include <QLayout>
#include <QtTest>

class TestSmallControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    void badgeTexts_data();
    void badgeTexts();
    void badgePlacementAndGrowth();
    void menuBoxDividers_data();
    void menuBoxDividers();
    void switchRowAsksForOpposite();
    void switchRowWithoutSubtitle();
    void toonSwitchAnimates();
};

void TestSmallControls::badgeTexts_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "";
    QTest::newRow("-1") << -1 << "";
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("1000") << 1000 << "99+";
}

void TestSmallControls::badgeTexts() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(NBadge::text(count), text);
    NBadge badge(count, new QLabel(QStringLiteral("铃")));
    // isVisible() is true only when the ancestors are shown too, so without this call the check
    // below would fail for counts that have a text.
    badge.show();
    QCOMPARE(badge.badge()->isVisible(), !text.isEmpty());
}

void TestSmallControls::badgePlacementAndGrowth() {
    auto* bell = new QWidget;
    bell->setFixedSize(42, 42);
    NBadge badge(0, bell);
    badge.show();
    QCOMPARE(badge.size(), QSize(46, 46));  // room for the overhang above and right
    QVERIFY(!badge.badge()->isVisible());
    badge.setCount(5);
    QWidget* pill = badge.badge();
    QVERIFY(pill->isVisible());
    QCOMPARE(pill->height(), 18);
    QCOMPARE(pill->width(), 18);
    // Top-right corner of the child, 4 up and 4 right.
    QCOMPARE(pill->geometry().right(), bell->geometry().right() + 4);
    QCOMPARE(pill->y(), bell->y() - 4);
    badge.setCount(100);
    // "99+" needs more room than one digit. The right edge is checked again next, so the growth
    // has to go to the left.
    QVERIFY(pill->width() > 18);
    QCOMPARE(pill->geometry().right(), bell->geometry().right() + 4);
    badge.setCount(0);
    QVERIFY(!pill->isVisible());
}

void TestSmallControls::menuBoxDividers_data() {
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("dividers");
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("three") << 3 << 2;
}

void TestSmallControls::menuBoxDividers() {
    QFETCH(int, children);
    QFETCH(int, dividers);
    QList<QWidget*> rows;
    for (int i = 0; i < children; ++i) rows << new SwitchRow(QStringLiteral("行"), QString(), false, {});
    MenuBox box(rows);
    QCOMPARE(box.dividerCount(), dividers);
    // Counting the named child widgets confirms that dividerCount() reports what was really built.
    QCOMPARE(box.findChildren<QWidget*>(QStringLiteral("menuDivider")).size(), dividers);
    QCOMPARE(box.card()->radius(), 18.0);
    QCOMPARE(box.card()->depth(), 3.0);
    QCOMPARE(box.layout()->contentsMargins().left(), 16);
    QCOMPARE(box.layout()->contentsMargins().right(), 16);
}

void TestSmallControls::switchRowAsksForOpposite() {
    QList<bool> asked;
    SwitchRow row(QStringLiteral("评论提醒"), QStringLiteral("有人回复时通知我"), true,
                  [&asked](bool v) { asked << v; });
    row.resize(360, row.sizeHint().height());
    row.show();
    // A tap on the switch itself counts once, for the row.
    QWidget* sw = row.toonSwitch();
    const QPoint onSwitch = sw->mapTo(&row, sw->rect().center());
    // childAt() skips widgets that are transparent to the mouse, so null means that a real tap
    // here lands on the row. The click below is handed to the row directly and would not show
    // that.
    QCOMPARE(row.childAt(onSwitch), static_cast<QWidget*>(nullptr));
    QTest::mouseClick(&row, Qt::LeftButton, {}, onSwitch);
    QCOMPARE(asked, QList<bool>({false}));
    // The row does not change its value by itself.
    QVERIFY(row.value());
    QVERIFY(row.toonSwitch()->value());
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 10));
    // The second tap asks for false again because the value is still true; a row that flipped
    // itself would have asked for true.
    QCOMPARE(asked, QList<bool>({false, false}));
}

void TestSmallControls::switchRowWithoutSubtitle() {
    SwitchRow plain(QStringLiteral("系统通知"), QString(), false, {});
    QVERIFY(!plain.subtitleLabel());
    SwitchRow full(QStringLiteral("系统通知"), QStringLiteral("说明"), false, {});
    QVERIFY(full.subtitleLabel());
    QVERIFY(full.sizeHint().height() > plain.sizeHint().height());
}

void TestSmallControls::toonSwitchAnimates() {
    ToonSwitch sw(false);
    QCOMPARE(sw.size(), QSize(50, 30));
    QCOMPARE(sw.position(), 0.0);
    sw.setValue(true);
    // No events have run since setValue(), so a switch that jumped to its end would already read
    // 1.0 here.
    QVERIFY(sw.position() < 1.0);
    QTRY_COMPARE(sw.position(), 1.0);
}

QTEST_MAIN(TestSmallControls)
#include "test_small_controls.moc"
