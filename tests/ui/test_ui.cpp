/*
 * Tests the building blocks of the interface, from buttons, fields and icons to entrance
 * animations, shadows, labels and page scrolling. Calculations such as metricsFor, timing, shapeOf
 * and choose are checked against tables of expected numbers. Real widgets are then given input, or
 * rendered to an image and probed at chosen pixels. Several tests look after pictures, corners or
 * fonts that are kept for reuse: they must be the same as freshly drawn ones and be renewed when
 * the look, the palette or the application font changes. The palette, the theme mode and that font
 * are shared by the process, so they are put back by cleanup or by the test that changed them.
 */
#include "ui/ui.h"

#include "catalog/app_icon.h"
#include "core/api.h"
#include "core/fmt.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "platform/host_context.h"
#include "shell/theme_sheet.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/net_image.h"
#include "ui/page_scroll.h"
#include "ui/refine_later.h"
#include "ui/small_controls.h"
#include "ui/soft_shadow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>

#include <qcoro/qcorotask.h>

namespace {

// An absolute bound, and a strict one. The default absorbs the rounding of a product such as 43 ×
// 0.42 and nothing that could be seen.
bool near(double a, double b, double eps = 1e-9) {
    return std::abs(a - b) < eps;
}

// The widget alone on a transparent image (no window background).
QImage renderClear(QWidget* w) {
    // A widget that was never shown has no final style and its layout has not run. Both are done
    // by hand, so that the picture shows the real geometry.
    w->ensurePolished();
    if (w->layout()) w->layout()->activate();
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawWindowBackground is left out of the flags. Pixels that the widget does not paint keep
    // alpha 0, which lets callers compare the alpha of what it does paint.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Alpha is not compared. Two steps per channel allow for the rounding when a translucent colour is
// premultiplied and read back, or when a picture is resampled.
bool sameRgb(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Refuses to be popped until a test sets allow. Here the page itself is the guard, not a content
// inside it.
class RefusingPage : public QWidget, public PopGuard {
public:
    bool allow = false;
    QCoro::Task<bool> allowPop() override { co_return allow; }
};

}  // namespace

class TestUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageKeysScroll();
    void pressableBoxTakesTheKeyboard();
    // Qt Test calls initTestCase before the first test function wherever it is declared, so the
    // two tests listed above it also find the environment ready.
    void initTestCase() {
        bvtest::initTestEnvironment();
        timescale::set(0);
    }
    void cleanupTestCase() { Api::resetForTests(); }
    // Runs after each test function and data row, also when a check failed and the test returned
    // early in the dark palette.
    void cleanup() { C::assign(false); }

    void pillSizesFromHeight_data();
    void pillSizesFromHeight();
    void pillWithoutActionStillSinks();
    void brutalTapAndCancel();
    void brutalDepthAndBorder();
    void brutalBoxesShareTheirPictureByLook();
    void fadeSlideTiming_data();
    void fadeSlideTiming();
    void fadeSlideFrames();
    void fadeSlideTapsWhereDrawn();
    void fadeSlideDrawsItsItemOnce();
    void fadeSlideReachHoldsEveryFrame_data();
    void fadeSlideReachHoldsEveryFrame();
    void fieldShape_data();
    void fieldShape();
    void fieldWidgets();
    void appIconChoice_data();
    void appIconChoice();
    void appIconWidgetPicture();
    void appIconKeptPictureFollowsTheTheme();
    void softShadowKeptMatchesRings_data();
    void softShadowKeptMatchesRings();
    void softShadowSizesShareTheirCorners();
    void refineLaterKeepsToItsBudget();
    void keptFontsFollowTheApplicationFont();
    void demoServesTheRawIconsOfTheTable();
    void elidedLabelLines_data();
    void elidedLabelLines();
    void topBarAndBack();
    void secHeadMore();
    void chipLooks();
    void skelSameInBothThemes();
    void netImgEmptyAddress();
    void gallery();
};

void TestUi::pillSizesFromHeight_data() {
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("textPx");
    QTest::addColumn<double>("side");
    QTest::addColumn<int>("content");
    // The text is 0.42 of the height and the side padding 0.45 of it: 43 gives 18.06 and 19.35.
    // The content is 4 px lower than the pill, 2 for the outline above and 2 below.
    QTest::newRow("default 43") << 43.0 << 18.06 << 19.35 << 39;
    QTest::newRow("46") << 46.0 << 19.32 << 20.7 << 42;
    QTest::newRow("36") << 36.0 << 15.12 << 16.2 << 32;
}

void TestUi::pillSizesFromHeight() {
    QFETCH(double, height);
    QFETCH(double, textPx);
    QFETCH(double, side);
    QFETCH(int, content);
    const auto m = PillBtn::metricsFor(height);
    QVERIFY(near(m.textPx, textPx));
    QVERIFY(near(m.sidePadding, side));
    QVERIFY(near(m.contentHeight, content));
    PillBtnArgs args{.label = QStringLiteral("立即下载")};
    // A height of 43 is not passed on, so that this row tests the default and not just the
    // arithmetic.
    if (height != 43) args.height = height;
    PillBtn pill(args);
    pill.resize(pill.sizeHint());
    // Exactly h high with its outline; the shadow's space lies outside the box.
    QCOMPARE(pill.boxRect().height(), height);
    QCOMPARE(pill.contentRect().height(), content);
    QCOMPARE(pill.radius(), 99.0);
    QCOMPARE(pill.depth(), 2.5);
    QCOMPARE(pill.padding().left(), side);
    // QFontInfo reports whole pixels, 18 for 18.06, hence the tolerance of half a pixel.
    QVERIFY(std::abs(QFontInfo(pill.labelWidget()->font()).pixelSize() - textPx) <= 0.5);
}

// A pill can be pressed even without an action, unlike a Brutal without onTap, which lets the
// press through in brutalTapAndCancel.
void TestUi::pillWithoutActionStillSinks() {
    PillBtn pill({.label = QStringLiteral("看看")});
    pill.resize(pill.sizeHint());
    pill.show();
    QVERIFY(pill.pressable());
    QTest::mousePress(&pill, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(pill.isPressed());
    QTest::mouseRelease(&pill, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!pill.isPressed());
}

void TestUi::brutalTapAndCancel() {
    int taps = 0;
    auto* label = new QLabel(QStringLiteral("卡片"));
    Brutal box({.child = label, .padding = QMarginsF(10, 10, 10, 10), .onTap = [&taps] { ++taps; }});
    box.resize(200, 80);
    box.show();
    // The place of the child at rest. Sinking and rising are both measured against it, and both
    // are polled because they are not done within the mouse event.
    const QPoint childAt = label->pos();
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(label->pos(), childAt + QPoint(3, 3));  // sinks into its shadow
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(taps, 1);
    QTRY_COMPARE(label->pos(), childAt);
    // Dragged off before release: restored, nothing called.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&box, QPoint(400, 20));
    // Leaving the box ends the press before the button is released. The release that follows must
    // therefore not count as a tap.
    QVERIFY(!box.isPressed());
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(400, 20));
    QCOMPARE(taps, 1);
    // Without an action the box takes no taps: they reach what lies beneath.
    QWidget under;
    int underPresses = 0;
    // Counts the presses that arrive at the widget it watches. Returning false lets each event go
    // on as usual.
    struct Catcher : QObject {
        int* n;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++*n;
            return false;
        }
    } catcher;
    catcher.n = &underPresses;
    auto* still = new Brutal({.child = new QLabel(QStringLiteral("静止"))}, &under);
    under.installEventFilter(&catcher);
    under.resize(200, 100);
    still->resize(150, 60);
    under.show();
    // The press is sent to the box itself. It reaches the parent because the box does not accept
    // it, and Qt passes a mouse event that was not accepted on to the parent widget.
    QTest::mousePress(still, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(underPresses, 1);
    QVERIFY(!still->isPressed());
}

void TestUi::brutalDepthAndBorder() {
    // Renders a box of 60 by 40 that is never shown. With the default depth a strip on the right
    // belongs to the shadow, so x = 58 is shadow there, while a flat box has its fill out to x =
    // 59.
    auto probe = [](BrutalArgs args) {
        Brutal box(args);
        box.resize(60, 40);
        return bvtest::grab(&box);
    };
    const QColor fill = QColor::fromRgba(0xFFFFC93C);
    const QImage framed = probe({.color = fill});
    QCOMPARE(framed.pixelColor(1, 20), C::line);   // the outline
    QCOMPARE(framed.pixelColor(58, 20), C::line);  // the shadow right of the box
    QCOMPARE(framed.pixelColor(20, 20), fill);
    const QImage flat = probe({.color = fill, .depth = 0, .border = 0});
    QCOMPARE(flat.pixelColor(1, 20), fill);   // no outline
    QCOMPARE(flat.pixelColor(59, 20), fill);  // no shadow, no space kept for it
    // Depth 0 does not move when pressed.
    int taps = 0;
    auto* label = new QLabel(QStringLiteral("平"));
    Brutal still({.child = label, .depth = 0, .onTap = [&taps] { ++taps; }});
    still.resize(100, 40);
    still.show();
    const QPoint at = label->pos();
    QTest::mousePress(&still, Qt::LeftButton, {}, QPoint(10, 10));
    // Gives a movement that was started by mistake the chance to take effect before the position
    // is compared.
    QCoreApplication::processEvents();
    QCOMPARE(label->pos(), at);
    QTest::mouseRelease(&still, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(taps, 1);
}

// Sharing cannot be seen directly, so the test checks that it does not show: equal looks give
// equal pictures, and a box whose colour or palette changes must not be given a picture kept for
// another look.
void TestUi::brutalBoxesShareTheirPictureByLook() {
    const QColor yellow = QColor::fromRgba(0xFFFFC93C), blue = QColor::fromRgba(0xFF3D8BFF);
    const auto boxOf = [](QColor color) {
        auto* box = new Brutal({.color = color});
        box->resize(60, 40);
        return box;
    };
    std::unique_ptr<Brutal> first(boxOf(yellow)), second(boxOf(yellow)), other(boxOf(blue));
    QCOMPARE(bvtest::grab(first.get()).pixelColor(20, 20), yellow);
    QCOMPARE(bvtest::grab(second.get()), bvtest::grab(first.get()));
    QCOMPARE(bvtest::grab(other.get()).pixelColor(20, 20), blue);
    // A new look, and a new palette, are drawn afresh.
    second->setColor(blue);
    // The second box shared its picture with the first while both were yellow. Now it has to match
    // the blue one, and the first must not have changed with it.
    QCOMPARE(bvtest::grab(second.get()), bvtest::grab(other.get()));
    const QImage light = bvtest::grab(first.get());
    C::assign(true);
    const QImage dark = bvtest::grab(first.get());
    QVERIFY(dark != light);
    QCOMPARE(dark.pixelColor(1, 20), C::line);
    C::assign(false);
    // Back in the light palette the first picture is expected again, not the dark one drawn in
    // between.
    QCOMPARE(bvtest::grab(first.get()), light);
}

void TestUi::fadeSlideTiming_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("total");
    // Each step of the index adds 55 ms of delay, up to index 8, and 420 ms of movement follow. So
    // 3 gives 165 and 585, while 8 and 20 both give 440 and 860; a negative index counts as 0.
    QTest::newRow("first") << 0 << 0 << 420;
    QTest::newRow("negative is first") << -3 << 0 << 420;
    QTest::newRow("third") << 3 << 165 << 585;
    QTest::newRow("eighth") << 8 << 440 << 860;
    QTest::newRow("beyond eight is eight") << 20 << 440 << 860;
}

void TestUi::fadeSlideTiming() {
    QFETCH(int, index);
    QFETCH(int, delay);
    QFETCH(int, total);
    const auto t = FadeSlide::timing(index);
    QCOMPARE(t.delayMs, delay);
    QCOMPARE(t.totalMs, total);
    // Nothing moves during the delay, then 420 ms of progress.
    QCOMPARE(FadeSlide::progress(index, double(delay) / total), 0.0);
    // Half of the movement is 210 ms after the delay. For index 3 that is 375 of 585 ms, and
    // progress has to return 0.5 there, not 375 / 585.
    QVERIFY(near(FadeSlide::progress(index, (delay + 210.0) / total), 0.5));
    QCOMPARE(FadeSlide::progress(index, 1.0), 1.0);
}

void TestUi::fadeSlideFrames() {
    // At progress 0 the item is fully transparent, 26 px too low, at 0.92 of its size and slightly
    // tilted. From here each value has to reach its resting state at 1.
    const auto start3 = FadeSlide::frame(3, 0);
    const auto start4 = FadeSlide::frame(4, 0);
    QVERIFY(near(start3.dy, 26));
    QVERIFY(near(start3.scale, 0.92));
    QVERIFY(near(start3.opacity, 0));
    QVERIFY(near(start3.angle, 0.035));
    QVERIFY(near(start4.angle, -0.035));  // neighbours tilt the opposite way
    QVERIFY(near(FadeSlide::frame(20, 0).angle, FadeSlide::frame(8, 0).angle));
    QVERIFY(near(FadeSlide::frame(1, 0.5).opacity, 1));  // opaque half way through
    const auto end = FadeSlide::frame(5, 1);
    QVERIFY(near(end.dy, 0) && near(end.angle, 0) && near(end.scale, 1) && near(end.opacity, 1));
    // easeOutBack overshoots: the item rises slightly above its place before settling.
    QVERIFY(FadeSlide::frame(0, 0.7).dy < 0);

    // Played once when first shown; the wrapper then draws the item untransformed.
    QWidget host;
    auto* item = new FadeSlide(2, new QLabel(QStringLiteral("行")), &host);
    QVERIFY(!item->hasPlayed());
    host.show();
    // Showing the host starts the entrance at once, before any event loop has run.
    QVERIFY(item->hasPlayed());
    QVERIFY(item->isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnimating(), 3000);
    // A graphics effect left behind would go on sending the item through an extra picture each
    // time it is painted, long after the entrance.
    QVERIFY(!item->graphicsEffect());
    item->hide();
    item->show();
    // The entrance belongs to the first showing. An item that is hidden and shown again must not
    // play it once more.
    QVERIFY(!item->isAnimating());
}

namespace {
// Records where it was pressed and released.
class PressLog : public QWidget {
public:
    QList<QPoint> presses;
    QList<QPoint> releases;

protected:
    // Neither handler calls the base class, so the events stay accepted and end here. The default
    // handlers would ignore them and pass them on to the parent.
    void mousePressEvent(QMouseEvent* e) override { presses << e->position().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* e) override { releases << e->position().toPoint(); }
};

// A click where the window's own hit test sends it (QTest delivers to the widget given).
void clickAt(QWidget* window, QPoint at) {
    QWidget* w = window->childAt(at);
    // childAt returns null where no child lies, and the window itself gets the click. In that case
    // mapFrom leaves the point as it is.
    if (!w) w = window;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(window, at));
}

// An item of 200 by 100 entering a window of 300 by 200, its entrance held where the test
// puts it.
struct HeldEntrance {
    // Owns the item, and through it the inner widget. Both go with the host, so pointers taken
    // from this struct must not outlive it.
    QWidget host;
    FadeSlide* item;
    // Stays null when the window was not exposed or no animation was found. The tests check it
    // before they use it.
    QVariantAnimation* anim = nullptr;
    explicit HeldEntrance(QWidget* inner) {
        host.resize(300, 200);
        inner->setFixedSize(200, 100);
        item = new FadeSlide(1, inner, &host);
        item->setGeometry(50, 40, 200, 100);
        host.show();
        // The entrance begins when the host is shown, so the animation is looked up after that. It
        // is paused at once; from then on its time moves when a test sets it.
        if (QTest::qWaitForWindowExposed(&host)) anim = item->findChild<QVariantAnimation*>();
        if (anim) anim->pause();
    }
};
}  // namespace

void TestUi::fadeSlideTapsWhereDrawn() {
    auto* inner = new PressLog;
    HeldEntrance entrance(inner);
    QWidget& host = entrance.host;
    FadeSlide* item = entrance.item;
    QVariantAnimation* anim = entrance.anim;
    QVERIFY(anim);
    // Hold the entrance early on: lowered, shrunk and tilted.
    anim->setCurrentTime(55 + 60);
    const FadeSlide::Frame f = FadeSlide::frame(1, FadeSlide::progress(1, (55.0 + 60) / 475));
    QVERIFY(f.dy > 5 && f.scale < 0.99 && f.angle > 0);
    // The transform for this frame, taken from the public function. It tells the test where each
    // point of the item appears on the screen.
    const QTransform drawn = FadeSlide::itemTransform(QRectF(0, 0, 200, 100), f);

    // A tap on the drawn item reaches it at the point of the item under the finger.
    const QPoint inside(30, 40);
    // Maps a point of the item forward to where it is drawn. The click there has to be mapped back
    // to about (30, 40); rounding to whole pixels on the way accounts for the 2 px allowed below.
    const QPoint where = drawn.map(QPointF(inside)).toPoint();
    clickAt(&host, item->mapTo(&host, where));
    QCOMPARE(inner->presses.size(), 1);
    QVERIFY2(
        (inner->presses.first() - inside).manhattanLength() <= 2,
        qPrintable(QStringLiteral("%1,%2").arg(inner->presses.first().x()).arg(inner->presses.first().y())));
    QCOMPARE(inner->releases.size(), 1);

    // Where the item was before it moved, but is no longer drawn, nothing of it is hit.
    const QPoint vacated(4, 2);
    // Checks the premise first: mapped back through the transform, the vacated point falls outside
    // the item. Without this a missing press would prove nothing.
    QVERIFY(!QRectF(0, 0, 200, 100).contains(drawn.inverted().map(QPointF(vacated))));
    clickAt(&host, item->mapTo(&host, vacated));
    QCOMPARE(inner->presses.size(), 1);

    // At rest, taps go straight through again.
    anim->resume();
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnimating(), 3000);
    // The same point as before, which now belongs to the item again. It arrives unchanged, since
    // no transform is left.
    clickAt(&host, item->mapTo(&host, vacated));
    QCOMPARE(inner->presses.size(), 2);
    QCOMPARE(inner->presses.last(), vacated);
}

void TestUi::fadeSlideDrawsItsItemOnce() {
    auto* swatch = new bvtest::Swatch;
    HeldEntrance entrance(swatch);
    QWidget& host = entrance.host;
    FadeSlide* item = entrance.item;
    QVariantAnimation* anim = entrance.anim;
    QVERIFY(anim);
    // Where the centre of the item lies in the host at a given time. The time becomes a share of
    // the 475 ms of index 1, then a frame, then a transform.
    const auto centreAt = [&](int ms) {
        const FadeSlide::Frame f = FadeSlide::frame(1, FadeSlide::progress(1, ms / 475.0));
        const QRectF box(item->rect());
        return item->mapTo(&host, FadeSlide::itemTransform(box, f).map(box.center()).toPoint());
    };

    // The item moves from frame to frame but is drawn only once.
    anim->setCurrentTime(250);
    const QImage first = bvtest::grab(&host);
    // The count after the first picture is the reference. The two later frames may move, scale and
    // fade the kept picture but must not paint the swatch again.
    const int paints = swatch->paints;
    QVERIFY(paints > 0);
    anim->setCurrentTime(300);
    const QImage second = bvtest::grab(&host);
    anim->setCurrentTime(350);
    const QImage third = bvtest::grab(&host);
    QCOMPARE(swatch->paints, paints);
    // The frames must really differ. An entrance that stood still would also paint its item just
    // once.
    QVERIFY(first != second && second != third);
    QVERIFY(sameRgb(third.pixelColor(centreAt(350)), Qt::blue));

    // What changes inside it shows in the next frame.
    swatch->setColor(Qt::red);
    anim->setCurrentTime(420);
    const QImage changed = bvtest::grab(&host);
    // Changing the colour asks for a repaint of the swatch, so the kept picture is out of date and
    // has to be drawn anew for the next frame.
    QVERIFY(swatch->paints > paints);
    QVERIFY(sameRgb(changed.pixelColor(centreAt(420)), Qt::red));
}

void TestUi::fadeSlideReachHoldsEveryFrame_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("index");
    // Long rows are the demanding case: the same tilt moves their ends much further than those of
    // a short item. Indexes 0 and 1 tilt opposite ways, so each corner is tried going up and going
    // down.
    QTest::newRow("a list row, first") << QSize(1150, 96) << 0;
    QTest::newRow("a list row, tilted the other way") << QSize(1150, 96) << 1;
    QTest::newRow("a card, last of the delays") << QSize(220, 300) << 8;
    QTest::newRow("a square") << QSize(100, 100) << 5;
}

void TestUi::fadeSlideReachHoldsEveryFrame() {
    QFETCH(QSize, size);
    QFETCH(int, index);
    // How far beyond its place the item may be drawn on each side during the whole entrance.
    // Whatever is drawn outside it would not be part of the area that gets repainted.
    const QMarginsF reach = FadeSlide::reach(size, index);
    const QRectF box(QPointF(0, 0), size);
    // Qt asks for the whole item and for parts of it; a part at the far end of a shrinking
    // row moves most.
    const QList<QRectF> parts = {box, QRectF(box.right() - 10, 0, 10, 10),
                                 QRectF(0, box.bottom() - 10, 10, 10), QRectF(box.center(), QSizeF(1, 1))};
    // 1001 steps, both ends included. The item overshoots its place on the way, so its furthest
    // position need not be at the start or the end.
    for (int i = 0; i <= 1000; ++i) {
        const QTransform t = FadeSlide::itemTransform(box, FadeSlide::frame(index, i / 1000.0));
        for (const QRectF& part : parts) {
            const QRectF drawn = t.mapRect(part);
            // Adding margins to a rectangle grows it on each side by its own margin. The reach
            // computed for the whole item has to be enough for each small part as well.
            QVERIFY2((part + reach).contains(drawn), qPrintable(QStringLiteral("step %1").arg(i)));
            // Translated as Qt may pass it, in the parent's coordinates.
            QVERIFY((part.translated(40, 70) + reach).contains(drawn.translated(40, 70)));
        }
    }
}

void TestUi::fieldShape_data() {
    QTest::addColumn<bool>("obscure");
    QTest::addColumn<int>("minLines");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("kind");  // -1: not given
    QTest::addColumn<int>("expMin");
    QTest::addColumn<int>("expMax");
    QTest::addColumn<int>("expKind");
    const int single = int(InputKind::SingleLine);
    const int multi = int(InputKind::MultiLine);
    QTest::newRow("plain") << false << 1 << 1 << -1 << 1 << 1 << single;
    QTest::newRow("obscure forces one line") << true << 1 << 5 << -1 << 1 << 1 << single;
    QTest::newRow("obscure with three to six") << true << 3 << 6 << -1 << 1 << 1 << single;
    QTest::newRow("three to six lines") << false << 3 << 6 << -1 << 3 << 6 << multi;
    QTest::newRow("kind given wins") << false << 1 << 4 << single << 1 << 4 << single;
    // The maximum wins over a larger minimum: 5 and 2 become 2 and 2.
    QTest::newRow("minimum above maximum") << false << 5 << 2 << -1 << 2 << 2 << multi;
}

void TestUi::fieldShape() {
    QFETCH(bool, obscure);
    QFETCH(int, minLines);
    QFETCH(int, maxLines);
    QFETCH(int, kind);
    QFETCH(int, expMin);
    QFETCH(int, expMax);
    QFETCH(int, expKind);
    FieldArgs args{.obscure = obscure, .minLines = minLines, .maxLines = maxLines};
    // With -1 the kind stays unset and shapeOf has to derive it: one line gives the single-line
    // kind, more lines the multi-line one.
    if (kind >= 0) args.keyboardType = InputKind(kind);
    const auto s = Field::shapeOf(args);
    QCOMPARE(s.minLines, expMin);
    QCOMPARE(s.maxLines, expMax);
    QCOMPARE(int(s.kind), expKind);
    Field field(args);
    // A line edit is used when the field has one line and the single-line kind. The row with a
    // given kind and four lines gets a text edit instead, although its kind is single-line.
    QCOMPARE(field.lineEdit() != nullptr, expMax == 1 && expKind == int(InputKind::SingleLine));
    // In the table each obscured row comes out as one line, so the line edit exists here.
    if (obscure) QCOMPARE(field.lineEdit()->echoMode(), QLineEdit::Password);
}

void TestUi::fieldWidgets() {
    // Label "" shows no label row even when required.
    Field bare({.label = QString(), .required = true});
    QVERIFY(!bare.labelWidget());
    QVERIFY(!bare.findChild<QWidget*>(QStringLiteral("fieldRequired")));
    Field named(
        {.label = QStringLiteral("用户名"), .helper = QStringLiteral("3 到 20 个字"), .required = true});
    QVERIFY(named.labelWidget());
    QVERIFY(named.findChild<QWidget*>(QStringLiteral("fieldRequired")));
    QVERIFY(named.helperWidget());

    // A multi-line field takes line breaks, grows with its lines and keeps the length limit.
    QStringList changes;
    Field body({.minLines = 3, .maxLines = 6, .maxLength = 8, .onChanged = [&](QString t) { changes << t; }});
    // Takes the height the field asks for at three lines. This is the starting point for the
    // growth measured below.
    body.resize(300, body.sizeHint().height());
    body.show();
    QVERIFY(body.textEdit());
    QCOMPARE(body.visibleLines(), 3);
    const int h3 = body.textEdit()->height();
    body.textEdit()->setFocus();
    QTest::keyClicks(body.textEdit(), QStringLiteral("ab"));
    QTest::keyClick(body.textEdit(), Qt::Key_Return);
    for (const QString& line : {QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}) {
        QTest::keyClicks(body.textEdit(), line);
        QTest::keyClick(body.textEdit(), Qt::Key_Return);
    }
    // The limit of 8 counts line breaks: "ab", "c", "d" and "e" with three breaks between them are
    // exactly 8 characters. The last Return and these letters are therefore refused.
    QTest::keyClicks(body.textEdit(), QStringLiteral("fgh"));
    QCOMPARE(body.text(), QStringLiteral("ab\nc\nd\ne"));
    // Four lines lie between the minimum of 3 and the maximum of 6, so the box shows them all and
    // is higher than at the start.
    QCOMPARE(body.visibleLines(), 4);
    QVERIFY(body.textEdit()->height() > h3);
    QVERIFY(!changes.isEmpty());
    const int edits = changes.size();
    body.setText(QStringLiteral("代码设置的不算编辑"));
    // onChanged reports what the user types. Text set by code must not trigger it, or a caller
    // that sets the text in reply to a change could go round in circles.
    QCOMPARE(changes.size(), edits);

    // A one-line input kind in a taller box refuses Enter.
    Field oneKind({.maxLines = 3, .keyboardType = InputKind::SingleLine});
    oneKind.show();
    QTest::keyClicks(oneKind.textEdit(), QStringLiteral("x"));
    QTest::keyClick(oneKind.textEdit(), Qt::Key_Return);
    QCOMPARE(oneKind.text(), QStringLiteral("x"));
}

void TestUi::appIconChoice_data() {
    QTest::addColumn<QByteArray>("json");
    // Tells whether the set of shipped ids holds 12 or is empty. The same JSON is tried with both,
    // since the id alone does not decide whether a picture is shipped.
    QTest::addColumn<bool>("shippedListed");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("shipped");
    QTest::addColumn<QString>("address");
    QTest::newRow("text id, blanks around the title, shipped")
        << QByteArray(R"({"id":"12","title":"  abc  "})") << true << "A" << qint64(12) << true << "";
    QTest::newRow("same, not shipped")
        << QByteArray(R"({"id":"12","title":"  abc  "})") << false << "A" << qint64(12) << false << "";
    QTest::newRow("no title, no name")
        << QByteArray(R"({"id":12})") << true << "?" << qint64(12) << true << "";
    QTest::newRow("name when no title")
        << QByteArray(R"({"id":3,"name":"zed"})") << false << "Z" << qint64(3) << false << "";
    QTest::newRow("name when the title is null")
        << QByteArray(R"({"id":3,"title":null,"name":"zed"})") << false << "Z" << qint64(3) << false << "";
    // An empty title is a title: "name" does not stand in for it.
    QTest::newRow("empty title") << QByteArray(R"({"id":3,"title":"","name":"zed"})") << false << "?"
                                 << qint64(3) << false << "";
    // An id that is not a whole number, or text that does not spell one, becomes 0. As 0 is not in
    // the set, such an app has no shipped picture, though the letter is still taken from its
    // title.
    QTest::newRow("id neither number nor text of one")
        << QByteArray(R"({"id":"x12","title":"abc"})") << true << "A" << qint64(0) << false << "";
    QTest::newRow("fractional id") << QByteArray(R"({"id":12.5,"title":"abc"})") << true << "A" << qint64(0)
                                   << false << "";
    QTest::newRow("network icon trimmed")
        << QByteArray(R"({"id":12,"title":"abc","icon":" https://x.cn/a.png "})") << true << "A" << qint64(12)
        << true << "https://x.cn/a.png";
    // The repository is written with capitals here and in lower case in the expected address, so
    // the lookup must not depend on case.
    QTest::newRow("repository table")
        << QByteArray(R"({"id":5,"title":"Code","repo":"Microsoft/VSCode"})") << false << "C" << qint64(5)
        << false << AppIcon::repoIcon("microsoft/vscode");
    QTest::newRow("first grapheme of Chinese")
        << QByteArray(R"({"id":1,"title":"微信"})") << false << "微" << qint64(1) << false << "";
    // Two code points of four UTF-8 bytes each, which are four UTF-16 units in a QString. Taking
    // the first unit, or the first code point, would cut the character apart.
    QTest::newRow("emoji with modifier is one character")
        << QByteArray("{\"id\":1,\"title\":\"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok\"}") << false
        << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD") << qint64(1) << false << "";
}

void TestUi::appIconChoice() {
    QFETCH(QByteArray, json);
    QFETCH(bool, shippedListed);
    QFETCH(QString, letter);
    QFETCH(qint64, id);
    QFETCH(bool, shipped);
    QFETCH(QString, address);
    const QSet<qint64> ids = shippedListed ? QSet<qint64>{12} : QSet<qint64>{};
    const auto c = AppIcon::choose(QJsonDocument::fromJson(json).object(), ids);
    QCOMPARE(c.letter, letter);
    QCOMPARE(c.id, id);
    QCOMPARE(c.shipped, shipped);
    QCOMPARE(c.address, address);
    // The pastel is derived from the name that choose settled on, so an app has the same colour
    // wherever it is shown.
    QCOMPARE(c.pastel, fmt::hashColor(c.name));
    // Read from GitHub's raw files, which the test environment keeps on loopback.
    QCOMPARE(AppIcon::repoIcon("microsoft/vscode"),
             QString("http://127.0.0.1:9/raw/microsoft/vscode/main/resources/linux/code.png"));
}

void TestUi::appIconWidgetPicture() {
    QCoro::waitFor(Api::I().init());
    QVERIFY(!Api::I().iconIds().isEmpty());
    // Any shipped id will do. A QSet has no fixed order, so the test must not rely on which one
    // this is.
    const qint64 shippedId = *Api::I().iconIds().begin();
    QVERIFY2(QFile::exists(HostContext::assetPath(QStringLiteral("icons/%1.png").arg(shippedId))),
             "the assets are copied beside the module by the build");
    AppIcon shipped(QJsonObject{{"id", QString::number(shippedId)}, {"title", "abc"}}, 48);
    QCOMPARE(shipped.picture(), AppIcon::Picture::Shipped);
    // An id without a shipped picture and no icon address leaves the letter avatar.
    AppIcon letter(QJsonObject{{"id", 999999}, {"title", "abc"}}, 48);
    QCOMPARE(letter.picture(), AppIcon::Picture::Letter);
    // The letter avatar: its pastel in the middle region away from the glyph.
    const QImage img = bvtest::grab(&letter);
    // Half way down and 6 px from the left edge: inside the box but beside the letter, so the
    // plain pastel is found there.
    QCOMPARE(img.pixelColor(6, 24), QColor::fromRgba(AppIcon::kPastels[fmt::hashColor("abc")]));
    QCOMPARE(letter.boxRect(), QRectF(0, 0, 48, 48));
    // The widget is wider than its 48 px box by the space that reserveFor keeps for this size.
    QCOMPARE(letter.width(), 48 + AppIcon::reserveFor(48));
}

void TestUi::appIconKeptPictureFollowsTheTheme() {
    const auto paintedIn = [](const char* mode, AppIcon& icon) {
        ThemeCtl::mode().set(QString::fromLatin1(mode));
        ThemeCtl::resolve();
        return bvtest::grab(&icon);
    };
    AppIcon icon(QJsonObject{{"id", 999999}, {"title", "abc"}}, 48);
    const QImage light = paintedIn("light", icon);
    const QImage dark = paintedIn("dark", icon);
    QVERIFY(light != dark);
    // Made while the theme is dark, so it has nothing left over from the light one. If the older
    // icon looks the same, its kept picture was renewed completely.
    AppIcon fresh(QJsonObject{{"id", 999999}, {"title", "abc"}}, 48);
    QCOMPARE(bvtest::grab(&fresh), dark);
    QCOMPARE(paintedIn("light", icon), light);
    // cleanup puts back the palette but not the theme mode, so the mode is set to light again
    // here.
    ThemeCtl::mode().set(QStringLiteral("light"));
    ThemeCtl::resolve();
}

namespace {

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // Loops over the size of a and reads b at the same points, so b must not be smaller. Alpha
    // counts like a colour; 0 means that the pixels are the same.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

}  // namespace

void TestUi::softShadowKeptMatchesRings_data() {
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("blur");
    QTest::addColumn<int>("tolerance");
    // Whether the shadow is expected to be kept for the next time. The tolerance column before it
    // is the largest difference allowed in one channel.
    QTest::addColumn<bool>("kept");
    QTest::newRow("whole pixels") << QRectF(20, 20, 48, 48) << 1.0 << 0.0 << 6.0 << 2 << true;
    // Both edges land on an eighth of a pixel.
    QTest::newRow("a fraction of a pixel")
        << QRectF(20.3, 19.65, 47.4, 48) << 1.0 << 0.0 << 5.76 << 3 << true;
    QTest::newRow("a card") << QRectF(12.5, 8, 360.25, 92) << 1.0 << 0.0 << 8.0 << 3 << true;
    QTest::newRow("twice the pixels") << QRectF(10.5, 12.25, 40, 30) << 2.0 << 0.0 << 8.0 << 2 << true;
    // Turned, the picture is resampled: the same shadow, not the same pixels.
    QTest::newRow("turned") << QRectF(30, 30, 40, 40) << 1.0 << 12.0 << 3.0 << 8 << true;
    // Too large to be kept. Both ways then draw the rings, so the pictures must be equal to the
    // last step, and painting it again draws it again.
    QTest::newRow("a sheet's") << QRectF(20, 20, 1400, 900) << 1.0 << 0.0 << 24.0 << 0 << false;
}

void TestUi::softShadowKeptMatchesRings() {
    QFETCH(QRectF, rect);
    QFETCH(double, scale);
    QFETCH(double, angle);
    QFETCH(double, blur);
    QFETCH(int, tolerance);
    QFETCH(bool, kept);
    // Leaves 40 units to the right of the rectangle and below it for the blur and the offset,
    // enlarged with the scale.
    const QSize size(int((rect.right() + 40) * scale), int((rect.bottom() + 40) * scale));
    const QColor color(0, 0, 0, 90);
    // Paints the same shadow in one of two ways: ring by ring as the reference, or through the
    // function that keeps pictures. All else about the painter is the same, so a difference comes
    // from the keeping.
    const auto painted = [&](bool rings) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        // Moving to the centre, turning and moving back rotates the rectangle about its own
        // middle, so it stays inside the image.
        p.translate(rect.center());
        p.rotate(angle);
        p.translate(-rect.center());
        if (rings)
            ui::paintSoftShadowRings(p, rect, 12, color, QPointF(0, 3), blur);
        else
            ui::paintSoftShadow(p, rect, 12, color, QPointF(0, 3), blur);
        return image;
    };
    const QImage rings = painted(true);
    // The first call with this size and blur, which has to make the picture that the repeated call
    // below can reuse.
    const QImage first = painted(false);
    QVERIFY2(largestDifference(rings, first) <= tolerance,
             qPrintable(QString::number(largestDifference(rings, first))));
    // Painted again, the kept picture is copied and no ring drawn.
    const int drawn = ui::drawnShadows();
    // Compared exactly and without tolerance: a copy of the kept picture must equal the painting
    // that made it.
    QCOMPARE(painted(false), first);
    QCOMPARE(ui::drawnShadows() - drawn, kept ? 0 : 1);
}

void TestUi::softShadowSizesShareTheirCorners() {
    const QColor color(10, 20, 30, 70);
    const auto painted = [&](QSizeF box, bool rings) {
        QImage image(QSize(int(box.width()) + 80, int(box.height()) + 80),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The position is at a quarter and a half of a pixel, so the fractions at the right and
        // lower edges depend on the size of the box.
        const QRectF rect(QPointF(30.25, 30.5), box);
        if (rings)
            ui::paintSoftShadowRings(p, rect, 14, color, QPointF(0, 2), 9);
        else
            ui::paintSoftShadow(p, rect, 14, color, QPointF(0, 2), 9);
        return image;
    };
    // Draws the corners for the first pair of fractions: the right edge lies at 30.25 + 91 =
    // 121.25 and the lower one at 30.5 + 53 = 83.5.
    painted({91, 53}, false);
    // Other sizes whose edges land at the same fractions of a pixel take the corners already
    // drawn; other fractions draw them once more.
    const std::pair<QSizeF, int> sizes[] = {
        {{240, 53}, 0}, {{91, 300}, 0}, {{517.5, 211.25}, 1}, {{301.5, 97.25}, 0}};
    // 240 and 300 are whole numbers and keep the fractions .25 and .5, so nothing new is drawn.
    // 517.5 by 211.25 ends at 547.75 and 241.75, a new pair that costs one drawing. 301.5 by 97.25
    // ends at 331.75 and 127.75, the same new pair, and costs none.
    for (const auto& [box, drawnAnew] : sizes) {
        const int drawn = ui::drawnShadows();
        const QImage kept = painted(box, false);
        // Read before the reference is painted, since painting the rings counts as a drawing too.
        QCOMPARE(ui::drawnShadows() - drawn, drawnAnew);
        const QImage rings = painted(box, true);
        QVERIFY2(largestDifference(kept, rings) <= 3,
                 qPrintable(QString::number(largestDifference(kept, rings))));
    }
    // A box too small for its corners is drawn ring by ring.
    const int before = ui::drawnShadows();
    QVERIFY(largestDifference(painted({30, 30}, false), painted({30, 30}, true)) <= 3);
    // One for the small box, which cannot use kept corners, and one for the reference.
    QCOMPARE(ui::drawnShadows() - before, 2);
}

void TestUi::refineLaterKeepsToItsBudget() {
    std::vector<std::unique_ptr<QWidget>> owners;
    QList<int> ran;
    for (int i = 0; i < 10; ++i) {
        owners.push_back(std::make_unique<QWidget>());
        // The work is tied to its owner, a widget. Nothing runs during these calls; the event loop
        // does it later, in the order asked.
        RefineLater::I().ask(owners.back().get(), [&ran, i] {
            QElapsedTimer busy;
            busy.start();
            // Keeps busy for about 2 ms, so that a few pieces of work are enough to use up one
            // turn.
            while (busy.elapsed() < 2) {
            }
            ran << i;
        });
    }
    // Asked again, an owner's work runs once, as last asked; a gone owner's not at all.
    RefineLater::I().ask(owners[3].get(), [&ran] { ran << 33; });
    // Destroyed while its work is still waiting. That work may refer to the widget, so it has to
    // be dropped.
    owners[5].reset();
    QTRY_VERIFY(!ran.isEmpty());
    // At 2 ms a piece, more than three done by the time the first result is seen would mean that
    // one turn held up the event loop for too long.
    QVERIFY2(ran.size() <= 3, qPrintable(QString::number(ran.size())));
    // Ten owners asked and one of them is gone, so nine pieces remain; the repeated request adds
    // none.
    QTRY_COMPARE(ran.size(), 9);
    QCOMPARE(ran, QList<int>({0, 1, 2, 33, 4, 6, 7, 8, 9}));
}

void TestUi::keptFontsFollowTheApplicationFont() {
    const QFont before = QGuiApplication::font();
    const QFont regular = ui::font(14.5, 400);
    // Asked twice for the same size and weight, the answer has to be equal, whether it was kept or
    // made anew.
    QCOMPARE(ui::font(14.5, 400), regular);
    QCOMPARE(ui::font(14.5, 900).weight(), QFont::Black);
    QVERIFY(std::abs(QFontInfo(ui::font(20, 400)).pixelSize() - 20) <= 1);
    QFont other = before;
    // Picks a family that differs from the current one whichever that is. QFont::family() returns
    // the name asked for, so the check holds even where that font is not installed.
    other.setFamily(before.family() == QStringLiteral("DejaVu Serif") ? QStringLiteral("DejaVu Sans")
                                                                      : QStringLiteral("DejaVu Serif"));
    QGuiApplication::setFont(other);
    QCOMPARE(ui::font(14.5, 400).family(), other.family());
    // The font belongs to the whole application and cleanup does not restore it. Setting it back
    // also checks that kept fonts are renewed a second time.
    QGuiApplication::setFont(before);
    QCOMPARE(ui::font(14.5, 400), regular);
}

// A development run sends GitHub's raw host to the demo backend, which must answer the
// table's addresses with the app's own picture.
void TestUi::demoServesTheRawIconsOfTheTable() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    // Takes what follows the first "/raw", which drops the host and leaves the path from the
    // repository on. The same path can then be asked of the demo backend.
    const QString path = AppIcon::repoIcon("microsoft/vscode").section("/raw", 1);
    QVERIFY(path.startsWith("/microsoft/vscode/"));
    const QImage served = QCoro::waitFor(NetImageLoader::I().load(backend.server().url("/raw" + path)));
    QVERIFY(!served.isNull());
    // QImage compares formats as well as pixels, so the file's picture is converted to the format
    // in which the served one was decoded.
    QCOMPARE(
        served,
        QImage(HostContext::assetPath(QStringLiteral("icons/1113.png"))).convertToFormat(served.format()));
    // A path outside the table gives a null image and does not fail the load in any other way.
    QVERIFY(QCoro::waitFor(NetImageLoader::I().load(backend.server().url("/raw/nobody/nothing/main/x.png")))
                .isNull());
}

void TestUi::elidedLabelLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");
    // Twelve repeats make 108 characters. At 14 px they need many lines of 160 px, so a limit of
    // two has to cut them.
    const QString longText = QString(QStringLiteral("开源软件人人可用，")).repeated(12);
    QTest::newRow("short") << QStringLiteral("短") << 2 << 1 << false;
    QTest::newRow("long cut at two") << longText << 2 << 2 << true;
    // A limit of 0 means no limit. The -1 tells the test to expect more than two lines, as the
    // exact number depends on the font.
    QTest::newRow("long unlimited") << longText << 0 << -1 << false;
    QTest::newRow("line breaks cut") << QStringLiteral("一\n二\n三") << 2 << 2 << true;
    QTest::newRow("line breaks fit") << QStringLiteral("一\n二") << 2 << 2 << false;
}

void TestUi::elidedLabelLines() {
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(int, lines);
    QFETCH(bool, elided);
    ElidedLabel label(text);
    label.setFontPx(14, 400);
    label.setMaxLines(maxLines);
    label.resize(160, label.heightForWidth(160));
    if (lines > 0)
        QCOMPARE(label.lineCount(), lines);
    else
        QVERIFY(label.lineCount() > 2);
    QCOMPARE(label.isElided(), elided);
    const QStringList shown = label.shownLines();
    // The ellipsis has to be there exactly when the label says that it was cut, including the case
    // of breaks where the lines themselves are short.
    QCOMPARE(shown.last().endsWith(QChar(0x2026)), elided);
    const QFontMetricsF fm(label.font());
    // The half pixel allows for rounding in the font metrics.
    for (const QString& line : shown) QVERIFY(fm.horizontalAdvance(line) <= 160.5);
    // The height is that of the lines shown, not of the full text, rounded up so that the last
    // line is not clipped.
    QCOMPARE(label.heightForWidth(160), int(std::ceil(shown.size() * fm.height())));
}

void TestUi::topBarAndBack() {
    QWidget window;
    auto* nav = new Navigator(&window);
    window.resize(600, 400);
    nav->resize(600, 400);
    nav->push(new QWidget, noTransition());
    auto* page = new RefusingPage;
    auto task = nav->push(page, noTransition());
    // The bar is a child of the page, and its back button has to find the navigator from there.
    // flat below belongs to no page, which is fine because it has no back button.
    auto* bar = new TopBar({.title = QStringLiteral("详情")}, page);
    TopBar flat({.title = QStringLiteral("发现"), .back = false});
    QVERIFY(!flat.backButton());
    // Without a back button the title is larger: 24 px against 21 px beside one.
    QCOMPARE(QFontInfo(flat.titleLabel()->font()).pixelSize(), 24);
    QCOMPARE(QFontInfo(bar->titleLabel()->font()).pixelSize(), 21);
    window.show();
    BackBtn* back = bar->backButton();
    QVERIFY(back);
    QCOMPARE(back->boxRect().size(), QSizeF(42, 42));
    // A page that refuses to close stays.
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(20, 20));
    // The guard answers through a task, so a page that was closed by mistake might go a moment
    // later. Running the events gives it the chance to show.
    QCoreApplication::processEvents();
    QCOMPARE(nav->top(), page);
    page->allow = true;
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY(task.isReady());
    QCOMPARE(nav->depth(), 1);
}

void TestUi::secHeadMore() {
    SecHead plain({.title = QStringLiteral("热门"), .color = ColorRef::rgba(0xFFFFC93C)});
    // Without onMore the button is not made at all, rather than made and hidden.
    QVERIFY(!plain.moreButton());
    int more = 0;
    SecHead withMore({.title = QStringLiteral("热门"), .color = &C::blueSoft, .onMore = [&more] { ++more; }});
    QVERIFY(withMore.moreButton());
    withMore.resize(400, withMore.sizeHint().height());
    withMore.show();
    // Flat, so it neither sinks when pressed nor keeps space for a shadow.
    QCOMPARE(withMore.moreButton()->depth(), 0.0);
    QTest::mouseClick(withMore.moreButton(), Qt::LeftButton, {}, QPoint(10, 8));
    QCOMPARE(more, 1);
}

void TestUi::chipLooks() {
    const QColor blue = QColor::fromRgba(0xFF0B6BD8);
    PickChip on({.label = QStringLiteral("Windows"), .selected = true, .color = blue});
    on.resize(on.sizeHint());
    QCOMPARE(on.depth(), 2.5);
    const QImage img = bvtest::grab(&on);
    // 4 px from the top lies below the outline but above the label, so the plain fill is read
    // there.
    QCOMPARE(img.pixelColor(int(on.boxRect().width() / 2), 4), blue);
    // 8 of empty space right and below.
    QCOMPARE(on.width() - on.boxRect().width(), PickChip::kGap);
    PickChip off({.label = QStringLiteral("Mac"), .selected = false, .color = blue});
    off.resize(off.sizeHint());
    QCOMPARE(off.depth(), 0.0);
    QCOMPARE(bvtest::grab(&off).pixelColor(int(off.boxRect().width() / 2), 4), C::paper);
    // A chip must not change its height when it is selected, or the row would jump.
    QCOMPARE(on.height(), off.height());
}

void TestUi::skelSameInBothThemes() {
    Skel bar({.height = 14, .radius = 7});
    bar.resize(120, 14);
    // Rendered without a window background, so the colour is the bar's own and its alpha can be
    // compared at the end.
    const QColor light = renderClear(&bar).pixelColor(60, 7);
    C::assign(true);
    const QColor dark = renderClear(&bar).pixelColor(60, 7);
    QCOMPARE(dark, light);
    QVERIFY(sameRgb(light, QColor::fromRgba(Skel::kColor)));
    // The alpha in the picture is the opacity of the pulse at that moment. It is read slightly
    // later and the picture holds 8 bits per channel, hence the small tolerance.
    QVERIFY(std::abs(light.alphaF() - bar.opacityNow()) < 0.02);
}

void TestUi::netImgEmptyAddress() {
    auto* placeholder = new QLabel(QStringLiteral("无图"));
    NetImg with({.url = QString(), .width = 80, .height = 60, .placeholder = placeholder});
    // Without an address there is nothing to wait for: the fallback is in place as soon as the
    // widget has been made.
    QCOMPARE(with.state(), NetImg::State::Fallback);
    with.show();
    QVERIFY(placeholder->isVisible());
    NetImg without({.url = QString(), .width = 80, .height = 60});
    // Width and height hold without a picture too, so a layout does not shift when there is none.
    QCOMPARE(without.size(), QSize(80, 60));
    const QColor c = renderClear(&without).pixelColor(40, 30);
    // With no placeholder the fallback is a translucent fill. Its alpha can be read because
    // renderClear leaves the background out.
    QCOMPARE(c.alpha(), qAlpha(NetImg::kFallbackFill));
}

namespace {

// A page background in the current palette.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), C::bg); }
};

// Builds one page with samples of the controls in the current palette. It has no parent, so the
// caller has to delete it; everything inside goes with it.
QWidget* galleryPage() {
    auto* page = new Backdrop;
    page->setFixedWidth(560);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(6);
    col->addWidget(
        new TopBar({.title = QStringLiteral("控件一览"),
                    .actions = {new IconBtn(
                        {.icon = new Gi(QStringLiteral("search"), {}, 22), .onTap = [] {}, .size = 42})}}));
    col->addWidget(new SecHead(
        {.title = QStringLiteral("按钮与标签"), .color = ColorRef::rgba(0xFFFFC93C), .onMore = [] {}}));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(
        new PillBtn({.label = QStringLiteral("立即下载"),
                     .color = ColorRef::rgba(0xFF0B6BD8),
                     .textColor = ColorRef::rgba(0xFFFFFFFF),
                     .height = 46,
                     .icon = new LineIcon({QStringLiteral("M12 4v11m0 0-4.5-4.5M12 15l4.5-4.5M5 20h14")}, {},
                                          ColorRef::rgba(0xFFFFFFFF), 20, 2.4)}));
    row->addWidget(new PillBtn({.label = QStringLiteral("收藏")}));
    row->addWidget(
        new Tag({.text = QStringLiteral("开源"), .bg = &C::blueSoft, .fg = ColorRef::rgba(0xFF0B6BD8)}));
    row->addWidget(new Tag({.text = QStringLiteral("免费"),
                            .bg = ColorRef::rgba(0xFFFFE9A8),
                            .fg = ColorRef::rgba(0xFF15171C)}));
    row->addStretch(1);
    col->addLayout(row);
    auto* chips = new QHBoxLayout;
    chips->setContentsMargins(16, 4, 16, 0);
    // No spacing between chips, as each one brings its own gap on the right, the 8 px checked in
    // chipLooks.
    chips->setSpacing(0);
    chips->addWidget(new PickChip({.label = QStringLiteral("Windows"),
                                   .selected = true,
                                   .onTap = [] {},
                                   .color = ColorRef::rgba(0xFF0B6BD8)}));
    chips->addWidget(new PickChip({.label = QStringLiteral("macOS"),
                                   .selected = false,
                                   .onTap = [] {},
                                   .color = ColorRef::rgba(0xFF0B6BD8)}));
    chips->addWidget(new PickChip({.label = QStringLiteral("全部"),
                                   .selected = true,
                                   .onTap = [] {},
                                   .icon = new Gi(QStringLiteral("star"), {}, 16),
                                   .color = &C::ink}));
    chips->addStretch(1);
    col->addLayout(chips);
    auto* icons = new QHBoxLayout;
    icons->setContentsMargins(16, 4, 16, 0);
    icons->setSpacing(14);
    // With an empty list of icons the id is 0, which avoids reading the first element of an empty
    // set.
    const qint64 shipped = Api::I().iconIds().isEmpty() ? 0 : *Api::I().iconIds().begin();
    icons->addWidget(new AppIcon(QJsonObject{{"id", shipped}, {"title", "Shipped"}}, 56));
    icons->addWidget(new AppIcon(QJsonObject{{"id", 0}, {"title", "abc"}}, 56));
    icons->addWidget(new AppIcon(QJsonObject{{"id", 0}, {"title", "微信"}}, 44));
    icons->addWidget(new NetImg({.url = QString(), .width = 56, .height = 56}));
    auto* skels = new QVBoxLayout;
    skels->addWidget(new Skel({.height = 14, .radius = 7}));
    skels->addWidget(new Skel({.height = 10, .radius = 5}));
    icons->addLayout(skels, 1);
    col->addLayout(icons);
    auto* fields = new QVBoxLayout;
    fields->setContentsMargins(16, 8, 16, 0);
    auto* send =
        new Brutal({.child = new LineIcon({QStringLiteral("M5 12h14M13 6l6 6-6 6")}, {}, {}, 20, 2.4),
                    .color = ColorRef::rgba(0xFFFFC93C),
                    .radius = 14,
                    .padding = QMarginsF(12, 12, 12, 12),
                    .onTap = [] {}});
    fields->addWidget(new Field({.label = QStringLiteral("用户名"),
                                 .hint = QStringLiteral("3 到 20 个字符"),
                                 .helper = QStringLiteral("注册后不能修改"),
                                 .required = true,
                                 .trailing = send}));
    fields->addWidget(
        new Field({.label = QStringLiteral("密码"), .text = QStringLiteral("secret"), .obscure = true}));
    // Two lines of text in a field of at least three, so the picture shows the minimum height and
    // not that of the text.
    fields->addWidget(new Field({.label = QStringLiteral("说说体验"),
                                 .text = QStringLiteral("第一行\n第二行"),
                                 .minLines = 3,
                                 .maxLines = 5}));
    col->addLayout(fields);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    auto* bell = new IconBtn({.icon = new Gi(QStringLiteral("chat"), {}, 22), .onTap = [] {}, .size = 42});
    auto* badges = new QHBoxLayout;
    badges->setContentsMargins(16, 0, 16, 6);
    badges->addWidget(new NBadge(3, bell));
    badges->addWidget(
        new NBadge(120, new IconBtn({.icon = new Gi(QStringLiteral("heart"), {}, 22), .size = 42})));
    // All three swatches are drawn whichever palette is in use, since their colours depend on the
    // mode they stand for.
    for (const QString mode : {"system", "light", "dark"}) badges->addWidget(new ThemeSwatch(mode));
    badges->addStretch(1);
    rows->addLayout(badges);
    rows->addWidget(
        new MenuBox({new SwitchRow(QStringLiteral("评论回复"), QStringLiteral("有人回复我时提醒"), true, {}),
                     new SwitchRow(QStringLiteral("系统通知"), QString(), false, {})}));
    col->addLayout(rows);
    col->addWidget(new Empty({.text = QStringLiteral("这里还空空的\n去发现页逛逛吧"),
                              .button = new PillBtn({.label = QStringLiteral("去发现"), .height = 40})}));
    return page;
}

}  // namespace

void TestUi::gallery() {
    QCoro::waitFor(Api::I().init());
    QList<QImage> shots;
    for (const bool dark : {false, true}) {
        // Set before the page is built, so colours read at construction and colours read when
        // painting agree.
        C::assign(dark);
        QWidget* page = galleryPage();
        page->adjustSize();
        page->show();
        // Entrance animations (badges) run to their end; the skeleton's pulse never ends.
        // and multi-line fields have grown to their lines.
        QVERIFY(bvtest::waitFor([page] {
            const auto anims = page->findChildren<QAbstractAnimation*>();
            const auto fields = page->findChildren<Field*>();
            // The wait also does work: fields that grow with their lines change the height the
            // page needs, so the page is resized at each poll until nothing changes any more.
            page->resize(560, std::max(page->heightForWidth(560), page->sizeHint().height()));
            return std::none_of(anims.begin(), anims.end(),
                                [](QAbstractAnimation* a) {
                                    // A negative loop count means that the animation runs without
                                    // end. The wait would never finish if such an animation were
                                    // included.
                                    return a->loopCount() >= 0 && a->state() == QAbstractAnimation::Running;
                                }) &&
                   std::all_of(fields.begin(), fields.end(),
                               [](Field* f) { return f->height() == f->sizeHint().height(); });
        }));
        shots << bvtest::grab(page);
        delete page;
    }
    // Light on the left and dark on the right, as high as the taller of the two. Any space left
    // under the other one stays white.
    QImage out(shots[0].width() + shots[1].width(), std::max(shots[0].height(), shots[1].height()),
               QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, shots[0]);
    p.drawImage(shots[0].width(), 0, shots[1]);
    p.end();
    const QString dir =
        qEnvironmentVariableIsSet("BV_BIN_DIR") ? qEnvironmentVariable("BV_BIN_DIR") : QDir::tempPath();
    QVERIFY(out.save(dir + "/gallery_ui.png"));
}

void TestUi::pageKeysScroll() {
    QWidget page;
    page.resize(400, 300);
    auto* lay = new QVBoxLayout(&page);
    auto* field = new QLineEdit("text");
    lay->addWidget(field);
    auto* scroll = new PageScroll;
    lay->addWidget(scroll, 1);
    // Ten times the height of the window, so there is room for a whole page step from either end.
    scroll->column()->addSpacing(3000);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    page.activateWindow();
    scroll->setFocus();
    // The focus arrives only once the window is active, so it is polled. It matters here, because
    // the answer of scrollByKey depends on who has it.
    QTRY_COMPARE(QApplication::focusWidget(), scroll);

    QVERIFY(ui::scrollByKey(&page, Qt::Key_PageDown));
    QCOMPARE(bar->value(), bar->pageStep());
    QVERIFY(ui::scrollByKey(&page, Qt::Key_End));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(ui::scrollByKey(&page, Qt::Key_PageUp));
    // From the bottom, one step back up. The range is several steps long, so the value is not cut
    // off at 0.
    QCOMPARE(bar->value(), bar->maximum() - bar->pageStep());
    QVERIFY(ui::scrollByKey(&page, Qt::Key_Home));
    QCOMPARE(bar->value(), 0);
    // A key that does not scroll is reported as unused, which leaves it free for others.
    QVERIFY(!ui::scrollByKey(&page, Qt::Key_A));
    // A text input keeps Home and End for its cursor.
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    QVERIFY(!ui::scrollByKey(&page, Qt::Key_End));
    // Still at the top: the refused key must not have moved the page either.
    QCOMPARE(bar->value(), 0);
}

void TestUi::pressableBoxTakesTheKeyboard() {
    int taps = 0;
    Brutal box({.child = new QLabel("按钮"), .onTap = [&taps] { ++taps; }});
    Brutal still({.child = new QLabel("说明")});
    // Tab reaches a pressable box, a click does not take the focus from a field.
    QCOMPARE(box.focusPolicy(), Qt::TabFocus);
    QCOMPARE(still.focusPolicy(), Qt::NoFocus);
    // Each of the three keys counts as one tap, while the letter after them counts as none, so 3
    // are expected.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(&box, key);
    QTest::keyClick(&box, Qt::Key_A);
    QCOMPARE(taps, 3);
    // Taking the action away at run time also takes the box out of the tab order, and a key sent
    // to it afterwards does nothing.
    box.setOnTap({});
    QCOMPARE(box.focusPolicy(), Qt::NoFocus);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(taps, 3);
}

QTEST_MAIN(TestUi)
#include "test_ui.moc"
