/*
 * Checks MasonryView, which places items under the shortest column, shows those near the visible
 * part of a scroll area and can learn item heights ahead of time. Placement is compared with
 * MasonryLayout, and learned heights with those of a second view that learns nothing. Several
 * results arrive through the event loop, so those checks wait with QTRY macros instead of
 * comparing at once.
 */
#include "ui/masonry_view.h"

#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/masonry_layout.h"
#include "ui/page_scroll.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Has no parent yet; the layout or view it is added to takes it over.
QWidget* block(int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// Unlike a block, its height depends on the width, as the text wraps to at most three lines.
ElidedLabel* text(const QString& s) {
    auto* l = new ElidedLabel(s);
    l->setFontPx(13, 400);
    l->setMaxLines(3);
    return l;
}

const QList<int> kHeights = {120, 40, 75, 200, 33, 90, 90, 10, 160, 55, 70, 130};

QStringList texts() {
    QStringList out;
    // The phrase is repeated one to five times in a cycle: card 0 has it once, card 4 five times
    // and card 5 once again. This gives neighbouring cards different heights.
    for (int i = 0; i < 24; ++i)
        out << QStringLiteral("第 %1 张卡片：").arg(i) +
                   QString(QStringLiteral("一个开源应用的简介，")).repeated(i % 5 + 1);
    return out;
}

}  // namespace

class TestMasonryView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // The same rule as the layout: each item under the shortest column, the first of equal ones.
    void placesLikeTheLayout() {
        QWidget host;
        auto* layout = new MasonryLayout(3, 12, 14, &host);
        MasonryView view(12, 14);
        view.setColumnRule([](int) { return 3; });
        QList<QWidget*> items;
        for (int h : kHeights) {
            // A widget can have one parent, so the layout and the view each get their own block of
            // the same height.
            layout->addWidget(block(h));
            items << block(h);
        }
        view.append(items);
        // 300 divides evenly, (300 - 24) / 3 = 92, while 617 leaves 593 / 3, so the rounding of
        // column widths must agree as well.
        for (int width : {300, 617, 1000}) {
            const QList<MasonryLayout::Placed> expected = layout->place(width);
            // itemRect refers to the view's current width, so the view is resized before the
            // rectangles are read.
            view.resize(width, view.heightForWidth(width));
            for (int i = 0; i < kHeights.size(); ++i) QCOMPARE(view.itemRect(i), expected.at(i).rect);
            QCOMPARE(view.heightForWidth(width), layout->heightForWidth(width));
        }
    }

    void onlyItemsNearTheViewAreShown() {
        PageScroll scroll;
        auto* view = new MasonryView(10, 10);
        view->setColumnRule([](int) { return 2; });
        scroll.column()->addWidget(view);
        view->setScrollArea(&scroll);
        view->setMargin(100);
        QList<QWidget*> items;
        for (int i = 0; i < 200; ++i) items << block(100);
        view->append(items);
        scroll.resize(420, 400);
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        // 200 blocks in two columns make 100 rows, 100 × 110 - 10 = 10990 high. Less the 400 in
        // view, the range is about 10590 once the layout has run.
        QTRY_VERIFY(scroll.verticalScrollBar()->maximum() > 9000);
        const auto shown = [view] {
            QList<int> out;
            for (int i = 0; i < view->count(); ++i)
                if (!view->item(i)->isHidden()) out << i;
            return out;
        };
        // Rows of 110: the view's 400 and 100 below it reach into the fifth row.
        QCOMPARE(shown(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        for (int i : shown()) QCOMPARE(view->item(i)->geometry(), view->itemRect(i));
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        QTRY_VERIFY(!view->item(199)->isHidden());
        QVERIFY(view->item(0)->isHidden());
        // The 400 in view plus a margin of 100 can touch at most six rows, so 12 items.
        QVERIFY(shown().size() <= 12);
        QCOMPARE(view->item(199)->geometry(), view->itemRect(199));
    }

    // Learned heights are the measured ones at every width, the learned range and beyond.
    void learnedHeightsAreTheMeasuredOnes() {
        MasonryView learned(8, 8);
        MasonryView plain(8, 8);
        // The column count changes at 500, so the widths compared below fall on both sides of the
        // switch.
        for (MasonryView* v : {&learned, &plain}) v->setColumnRule([](int w) { return w >= 500 ? 3 : 2; });
        learned.learnColumnWidths(60, 300);
        QList<QWidget*> a, b;
        for (const QString& s : texts()) {
            a << text(s);
            b << text(s);
        }
        learned.append(a);
        plain.append(b);
        // Learning goes on after append, so wait until no item is left before comparing.
        QTRY_COMPARE(learned.unlearned(), 0);
        // Width 120 gives two columns of (120 - 8) / 2 = 56, below the learned range of 60 to 300;
        // later widths fall inside it.
        for (int width = 120; width <= 800; width += 23)
            QCOMPARE(learned.heightForWidth(width), plain.heightForWidth(width));
    }

    void anItemThatGrowsMovesTheOnesBelow() {
        MasonryView view(0, 0);
        view.setColumnRule([](int) { return 2; });
        view.learnColumnWidths(50, 400);
        // Equal heights alternate at first: 0 and 2 on the left, 1 and 3 on the right.
        QList<QWidget*> items{block(100), block(100), block(100), block(100)};
        view.append(items);
        view.resize(400, view.heightForWidth(400));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.itemRect(2), QRect(0, 100, 200, 100));
        items.at(0)->setFixedHeight(180);
        // The right column is the shorter one now.
        QTRY_COMPARE(view.itemRect(2), QRect(200, 100, 200, 100));
        // The left column ends at 180 and the right at 100, so item 2 goes right and brings it to
        // 200. Item 3 then goes left at 180, ending at 280.
        QCOMPARE(view.itemRect(3), QRect(0, 180, 200, 100));
        QCOMPARE(view.heightForWidth(400), 280);
        QTRY_COMPARE(items.at(2)->geometry(), QRect(200, 100, 200, 100));
    }

    void prependAndReplace() {
        MasonryView view(0, 0);
        view.setColumnRule([](int) { return 1; });
        QWidget* first = block(10);
        view.append({first, block(20)});
        QWidget* front = block(30);
        view.prepend({front});
        QCOMPARE(view.count(), 3);
        QCOMPARE(view.item(0), front);
        QCOMPARE(view.item(1), first);
        view.resize(100, view.heightForWidth(100));
        QCOMPARE(view.itemRect(1).top(), 30);
        // Turns null when the widget is destroyed, which is how the last check sees that replace
        // disposed of the old item.
        QPointer<QWidget> old = view.item(1);
        view.replace(1, block(50));
        // The front block's 30 plus the new 50; with the old block of 10 it was 40.
        QCOMPARE(view.itemRect(2).top(), 80);
        QTRY_VERIFY(!old);
    }
};

QTEST_MAIN(TestMasonryView)
#include "test_masonry_view.moc"
