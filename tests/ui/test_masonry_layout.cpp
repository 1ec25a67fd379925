#include "ui/masonry_layout.h"

#include "support/support.h"

#include <QWidget>
#include <QtTest>

namespace {

// A box whose height is fixed, or, with `area` set, keeps width × height constant.
class Box : public QWidget {
public:
    Box(int height, int area = 0) : _h(height), _area(area) {
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
        p.setHeightForWidth(_area > 0);
        setSizePolicy(p);
    }
    QSize sizeHint() const override { return {100, _h}; }
    bool hasHeightForWidth() const override { return _area > 0; }
    int heightForWidth(int w) const override { return _area > 0 ? _area / std::max(1, w) : _h; }

private:
    int _h;
    int _area;
};

}  // namespace

class TestMasonryLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // Heights 100, 40, 30, 50 in two columns: 0 → left, 1 → right, 2 → right (40 < 100),
    // 3 → right again (82 < 100), and the left column stays the tallest.
    void shortestColumnTakesTheNext() {
        QWidget host;
        auto* lay = new MasonryLayout(2, 12, 10, &host);
        for (int h : {100, 40, 30, 50}) lay->addWidget(new Box(h));
        const auto placed = lay->place(212);
        QCOMPARE(placed.size(), 4);
        QList<int> columns;
        for (const auto& p : placed) columns << p.column;
        QCOMPARE(columns, QList<int>({0, 1, 1, 1}));
        QCOMPARE(placed[0].rect, QRect(0, 0, 100, 100));
        QCOMPARE(placed[1].rect, QRect(112, 0, 100, 40));
        QCOMPARE(placed[2].rect, QRect(112, 50, 100, 30));
        QCOMPARE(placed[3].rect, QRect(112, 90, 100, 50));
        QCOMPARE(lay->heightForWidth(212), 140);
    }

    // Equal columns go to the first one; hidden items take no place.
    void tiesAndHiddenItems() {
        QWidget host;
        auto* lay = new MasonryLayout(3, 0, 0, &host);
        auto* hidden = new Box(500);
        lay->addWidget(new Box(10));
        lay->addWidget(hidden);
        lay->addWidget(new Box(10));
        lay->addWidget(new Box(10));
        lay->addWidget(new Box(10));
        hidden->hide();
        const auto placed = lay->place(300);
        QList<int> columns;
        for (const auto& p : placed) columns << p.column;
        QCOMPARE(columns, QList<int>({0, 1, 2, 0}));
        QCOMPARE(lay->heightForWidth(300), 20);
    }

    // Items follow their height for the column width; the rule picks the columns by width.
    void heightForWidthAndColumnRule() {
        QWidget host;
        auto* lay = new MasonryLayout(1, 12, 12, &host);
        lay->setColumnRule([](int w) { return w >= 900 ? 2 : 1; });
        lay->addWidget(new Box(0, 40000));
        lay->addWidget(new Box(0, 40000));
        QCOMPARE(lay->columnsFor(899), 1);
        QCOMPARE(lay->columnsFor(900), 2);
        QCOMPARE(lay->heightForWidth(400), 100 + 12 + 100);
        // Two columns of 444: 40000 / 444 = 90 each, side by side.
        QCOMPARE(lay->heightForWidth(900), 90);
        lay->setColumnRule({});
        QCOMPARE(lay->columnsFor(900), 1);

        host.resize(400, lay->heightForWidth(400));
        lay->activate();
        QCOMPARE(lay->itemAt(1)->widget()->geometry(), QRect(0, 112, 400, 100));
    }
};

QTEST_MAIN(TestMasonryLayout)
#include "test_masonry_layout.moc"
