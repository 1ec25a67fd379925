/*
 * Drives a Navigator through pushes, pops, replacements, overlays and a header, then reads back
 * its depth, geometry and page frames. Each test that needs a navigator builds its own Fixture, so
 * no stack carries over. The time scale is global: init() puts it to zero, which ends transitions
 * at once, and a test that wants to look mid-way raises it. Push results arrive as coroutine tasks
 * to wait on. The stack changes at once on a pop, whereas the page itself may leave later, so its
 * removal is polled.
 */
#include "ui/navigator.h"

#include "core/curves.h"
#include "core/memory_trim.h"
#include "core/time_scale.h"
#include "support/support.h"

#include <QtTest>

#include <QLineEdit>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

// A page that answers the close request with a preset choice.
class GuardedPage : public QWidget, public PopGuard {
public:
    bool allow = false;
    // Tells a refusal by the page apart from a close request that never reached it.
    int asked = 0;
    // There is nothing to await here, so the task is already finished when it is returned.
    QCoro::Task<bool> allowPop() override {
        ++asked;
        co_return allow;
    }
};

// A shown navigator of 400 × 300 with one page in it, so depths in the tests count from 1. The
// geometry checks build on this size.
struct Fixture {
    Navigator nav;
    QWidget* root = new QWidget;
    Fixture() {
        nav.resize(400, 300);
        nav.push(root, slide());
        nav.show();
    }
};

// The margin is absolute because several expected values are 0, where the relative comparison of
// qFuzzyCompare leaves no room.
bool closeTo(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

}  // namespace

class TestNavigator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Runs before each test and data row, so a scale of 20.0 or 0.1 set by one test cannot slow
    // down the next.
    void init() { timescale::set(0.0); }
    void pushPopResult();
    void maybePopGuard();
    void popToFirst();
    void pageDeletedCompletesPush();
    void ofFindsNearest();
    void slideValues_data();
    void slideValues();
    void onlyPageBelowReacts();
    void midTransitionAffectsOnlyPageBelow();
    void coveredPageIsDrawnOnceWhileItRecedes();
    void opaqueHidesAndBarrierDismisses();
    void pushReplacement();
    void overlaysStayOnTop();
    void headerStaysAboveEverything();
    void focusFollowsTop();
    void closedPagesGiveMemoryBackOnce();
};

// Pages closed one after another give their memory back once, when the program is quiet.
void TestNavigator::closedPagesGiveMemoryBackOnce() {
    memtrim::setQuietMs(50);
    Fixture f;
    // The counter runs on for the whole process, so the test compares against its value at the
    // start.
    const int before = memtrim::trims();
    for (int i = 0; i < 3; ++i) {
        f.nav.push(new QWidget, slide());
        QVERIFY(f.nav.pop());
    }
    // No event loop has run since the first push, so a trim made directly by pop() would show
    // here.
    QCOMPARE(memtrim::trims(), before);
    // Retrying runs the event loop until the delayed trim arrives: three pops, one trim.
    QTRY_COMPARE(memtrim::trims(), before + 1);
}

void TestNavigator::initTestCase() {
    bvtest::initTestEnvironment();
}

void TestNavigator::pushPopResult() {
    Fixture f;
    auto* page = new QWidget;
    auto task = f.nav.push(page, slide());
    QCOMPARE(f.nav.depth(), 2);
    QCOMPARE(f.nav.top(), page);
    QVERIFY(f.nav.canPop());
    QVERIFY(f.nav.pop(QStringLiteral("done")));
    // The value given to pop() is what the page's push() task finishes with.
    QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("done")));
    QCOMPARE(f.nav.depth(), 1);
    // The depth has already dropped, but the page is let go later, hence the retry.
    QTRY_VERIFY(!f.nav.contains(page));
    // Nothing closes the first page.
    QVERIFY(!f.nav.pop());
    QCOMPARE(f.nav.top(), f.root);
}

void TestNavigator::maybePopGuard() {
    Fixture f;
    // With only the first page there is nothing to close, and the answer is false.
    QVERIFY(!QCoro::waitFor(f.nav.maybePop()));

    auto* page = new GuardedPage;
    auto task = f.nav.push(page);
    // True means the request was dealt with, not that the page closed: here the page refuses,
    // stays on top and the result is still true.
    QVERIFY(QCoro::waitFor(f.nav.maybePop(7)));
    QCOMPARE(page->asked, 1);
    QCOMPARE(f.nav.top(), page);

    page->allow = true;
    QVERIFY(QCoro::waitFor(f.nav.maybePop(7)));
    // The 7 of the second request arrives; the one passed with the refused request was dropped.
    QCOMPARE(QCoro::waitFor(task), QVariant(7));
    QCOMPARE(f.nav.depth(), 1);
}

void TestNavigator::popToFirst() {
    Fixture f;
    auto a = f.nav.push(new QWidget);
    auto b = f.nav.push(new QWidget);
    auto c = f.nav.push(new QWidget);
    QCOMPARE(f.nav.depth(), 4);
    f.nav.popToFirst();
    QCOMPARE(f.nav.depth(), 1);
    QCOMPARE(f.nav.top(), f.root);
    // Pages closed in bulk still finish their tasks, or code awaiting them would hang. An invalid
    // QVariant stands for closed without a result.
    QVERIFY(!QCoro::waitFor(a).isValid());
    QVERIFY(!QCoro::waitFor(b).isValid());
    QVERIFY(!QCoro::waitFor(c).isValid());
}

void TestNavigator::pageDeletedCompletesPush() {
    Fixture f;
    auto* page = new QWidget;
    auto task = f.nav.push(page);
    // Deletion from outside must take the page off the stack right away: the depth is read before
    // any event loop runs.
    delete page;
    QCOMPARE(f.nav.depth(), 1);
    QVERIFY(!QCoro::waitFor(task).isValid());
}

void TestNavigator::ofFindsNearest() {
    Fixture f;
    auto* page = new QWidget;
    // Nests a second navigator inside a page of the first, so that leaf has two above it: of() has
    // to find the inner one and rootOf() the outer one.
    auto* inner = new Navigator(page);
    auto* deep = new QWidget;
    inner->push(deep, noTransition());
    auto* leaf = new QWidget(deep);
    f.nav.push(page, noTransition());
    QCOMPARE(Navigator::of(leaf), inner);
    QCOMPARE(Navigator::of(page), &f.nav);
    // The search starts at the widget itself, so a navigator is its own nearest one.
    QCOMPARE(Navigator::of(inner), inner);
    QCOMPARE(Navigator::rootOf(leaf), &f.nav);
    QWidget loose;
    QCOMPARE(Navigator::of(&loose), nullptr);
}

void TestNavigator::slideValues_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("t");
    QTest::newRow("start") << 0.0 << 0.0;
    QTest::newRow("half") << 0.5 << Curves::easeOutCubic().valueForProgress(0.5);
    QTest::newRow("end") << 1.0 << 1.0;
    // Progress past the end is held at 1: at 1.2 the scale stays 0.965 instead of shrinking
    // further.
    QTest::newRow("clamped") << 1.2 << 1.0;
}

void TestNavigator::slideValues() {
    QFETCH(double, progress);
    QFETCH(double, t);
    const Transition tr = slide();
    QCOMPARE(tr.forwardMs, 500);
    QCOMPARE(tr.reverseMs, 500);
    // The covered page follows ease-out-cubic of the progress in both directions.
    for (bool reverse : {false, true}) {
        // At t = 1 this gives scale 1 - 0.035 = 0.965, radius 18 and veil 0.14, the numbers that
        // the tests on a live navigator look for.
        const PageFrame f = tr.cover(progress, reverse);
        QVERIFY(closeTo(f.scale, 1.0 - 0.035 * t));
        QVERIFY(closeTo(f.radius, 18.0 * t));
        QVERIFY(closeTo(f.veil, 0.14 * t));
        QCOMPARE(f.opacity, 1.0);
    }
    QVERIFY(tr.cover(0.0, false).plain());
    // A barely started cover scales and veils but does not clip yet.
    QCOMPARE(tr.cover(0.0002, false).radius, 0.0);
    // Clipping sets in somewhere between the progress values 0.0002 and 0.001.
    QVERIFY(tr.cover(0.001, false).radius > 0.0);
    // The covered page also moves a third of the width to the left; the entering page
    // comes in from the right edge.
    QVERIFY(closeTo(tr.cover(1.0, false).offset.x(), -1.0 / 3.0));
    // Offsets are fractions of the width: -1/3 moves a page of 400 pixels about 133 to the left,
    // and 1.0 places it just outside the right edge.
    QVERIFY(closeTo(tr.cover(0.0, true).offset.x(), 0.0));
    QVERIFY(closeTo(tr.enter(0.0, false).offset.x(), 1.0));
    QVERIFY(closeTo(tr.enter(1.0, true).offset.x(), 0.0));
    // An entering page slides without being scaled, rounded or veiled, so its frame counts as
    // plain half-way too.
    QVERIFY(tr.enter(0.5, false).plain());
}

void TestNavigator::onlyPageBelowReacts() {
    Fixture f;
    auto* a = new QWidget;
    auto* b = new QWidget;
    f.nav.push(a);
    // With a time scale of zero the push has already run to its end, so the final frame can be
    // read without waiting.
    PageFrame root = f.nav.frameOf(f.root);
    QVERIFY(closeTo(root.scale, 0.965));
    QVERIFY(closeTo(root.radius, 18.0));
    QVERIFY(closeTo(root.veil, 0.14));
    QVERIFY(f.nav.frameOf(a).plain());
    QVERIFY(closeTo(f.nav.frameOf(a).offset.x(), 0.0));

    f.nav.push(b);
    // The lowest page keeps one cover effect however many pages lie above it; applied twice, the
    // scale would be about 0.931.
    QVERIFY(closeTo(f.nav.frameOf(f.root).scale, 0.965));
    QVERIFY(closeTo(f.nav.frameOf(a).scale, 0.965));
    QVERIFY(f.nav.frameOf(b).plain());

    f.nav.pop();
    QTRY_VERIFY(!f.nav.contains(b));
    QVERIFY(closeTo(f.nav.frameOf(f.root).scale, 0.965));
    QVERIFY(f.nav.frameOf(a).plain());
    f.nav.pop();
    QTRY_VERIFY(!f.nav.contains(a));
    // Popping restores the page exactly, and it draws itself again.
    const PageFrame back = f.nav.frameOf(f.root);
    // Compared exactly, without closeTo(), since a tiny remainder would keep the page on the
    // effect path.
    QCOMPARE(back.scale, 1.0);
    QCOMPARE(back.radius, 0.0);
    QCOMPARE(back.veil, 0.0);
    QCOMPARE(f.root->geometry(), f.nav.rect());
    QVERIFY(f.root->isVisible());
    QCOMPARE(f.root->graphicsEffect(), nullptr);
}

void TestNavigator::midTransitionAffectsOnlyPageBelow() {
    Fixture f;
    auto* a = new QWidget;
    f.nav.push(a);
    // Set after the first push, so that page has already settled and just the next transition is
    // slow: 500 ms × 20.
    timescale::set(20.0);  // ten seconds: the test looks mid-way and stops
    auto* b = new QWidget;
    f.nav.push(b);
    QTRY_VERIFY(f.nav.frameOf(a).scale < 0.999);
    // Takes one snapshot, so that scale and radius belong to the same moment.
    const PageFrame mid = f.nav.frameOf(a);
    QVERIFY(mid.scale > 0.965);
    QVERIFY(mid.radius > 0.0 && mid.radius < 18.0);
    QVERIFY(f.nav.isAnimating());
    QVERIFY(f.nav.frameOf(b).offset.x() > 0.0);
    // The lowest page keeps its full effect while the middle one runs its own.
    QVERIFY(closeTo(f.nav.frameOf(f.root).scale, 0.965));
    QVERIFY(a->isVisible());
    QVERIFY(a->graphicsEffect() != nullptr);
    // Rendering mid-way works on the effect path.
    QVERIFY(!bvtest::grab(&f.nav).isNull());
}

// The page below moves, shrinks and darkens from frame to frame, but is drawn once until
// something on it changes, which then shows in the next frame.
void TestNavigator::coveredPageIsDrawnOnceWhileItRecedes() {
    Fixture f;
    auto* swatch = new bvtest::Swatch;
    auto* fill = new QVBoxLayout(f.root);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(swatch);
    // The window must be exposed first, or nothing would be painted and the paint count would mean
    // little.
    QVERIFY(QTest::qWaitForWindowExposed(&f.nav));
    timescale::set(20.0);  // ten seconds: the test looks early on and stops
    auto* top = new QWidget;
    top->setAutoFillBackground(true);
    f.nav.push(top);
    QTRY_VERIFY(f.nav.frameOf(f.root).scale < 0.999);
    QTRY_VERIFY(swatch->paints > 0);
    // Counted once the transition is under way, so the drawing that the following frames reuse is
    // already included.
    const int paints = swatch->paints;
    const QImage early = bvtest::grab(&f.nav);
    // An offset of -0.04 is 16 pixels of 400, enough for the two pictures to differ.
    QTRY_VERIFY(f.nav.frameOf(f.root).offset.x() < -0.04);
    const QImage later = bvtest::grab(&f.nav);
    QVERIFY(early != later);
    QCOMPARE(swatch->paints, paints);

    swatch->setColor(Qt::red);
    QTRY_VERIFY(swatch->paints > paints);
    // The point lies near the left edge, which the page coming from the right reaches last. The
    // colour limits leave room for the veil: at its full 0.14 a red of 255 would still be about
    // 219.
    const QColor shown = bvtest::grab(&f.nav).pixelColor(10, 150);
    QVERIFY2(shown.red() > 150 && shown.green() < 60 && shown.blue() < 60, qPrintable(shown.name()));
}

void TestNavigator::opaqueHidesAndBarrierDismisses() {
    Fixture f;
    f.nav.push(new QWidget);
    // An opaque page hides what it covers once its transition is over.
    QVERIFY(!f.root->isVisible());

    Transition dialog = fadeTransition(200, 150);
    dialog.opaque = false;
    dialog.barrier = QColor(0, 0, 0, 0x66);
    dialog.barrierDismissible = true;
    auto* panel = new QWidget;
    auto task = f.nav.push(panel, dialog);
    // Index 0 is the first page and 1 the opaque one, which has to stay visible beneath a dialog
    // that is not opaque.
    QWidget* below = f.nav.pages().at(1);
    QVERIFY(below->isVisible());
    // A tap that the panel leaves unhandled lands on the barrier and closes the route.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!QCoro::waitFor(task).isValid());
    QCOMPARE(f.nav.depth(), 2);
}

void TestNavigator::pushReplacement() {
    Fixture f;
    auto* splash = new QWidget;
    auto first = f.nav.push(splash);
    auto* shell = new QWidget;
    // The 5 becomes the result of the page being replaced, not of the new one.
    f.nav.pushReplacement(shell, fadeTransition(320), 5);
    QCOMPARE(QCoro::waitFor(first), QVariant(5));
    QTRY_VERIFY(!f.nav.contains(splash));
    QCOMPARE(f.nav.top(), shell);
    QCOMPARE(f.nav.depth(), 2);
}

void TestNavigator::overlaysStayOnTop() {
    Fixture f;
    auto* toast = new QWidget;
    // Added before the page is pushed, so plain insertion order would leave it underneath.
    f.nav.addOverlay(toast);
    auto* page = new QWidget;
    f.nav.push(page);
    // Qt paints children in list order, so a later index means further up.
    const QList<QObject*> kids = f.nav.children();
    QVERIFY(kids.indexOf(toast) > kids.indexOf(page));
    QCOMPARE(toast->geometry(), f.nav.rect());

    // The QPointer turns null when the menu is deleted, which shows that an attached widget goes
    // with its page.
    QPointer<QWidget> menu = new QWidget;
    f.nav.attachToTop(menu);
    QCOMPARE(menu->parentWidget(), page);
    f.nav.resize(500, 320);
    QCOMPARE(menu->size(), QSize(500, 320));
    QCOMPARE(toast->size(), QSize(500, 320));
    f.nav.pop();
    QTRY_VERIFY(menu.isNull());
}

void TestNavigator::headerStaysAboveEverything() {
    Fixture f;
    auto* header = new QWidget;
    header->setFixedHeight(42);
    f.nav.setHeader(header);
    QCOMPARE(header->geometry(), QRect(0, 0, 400, 42));
    // The header takes 42 of the 300 pixels and leaves 258; after the resize to 320 it leaves 278.
    QCOMPARE(f.nav.pageArea(), QRect(0, 42, 400, 258));
    QCOMPARE(f.root->geometry(), f.nav.pageArea());

    // Pages, barriers and overlays all go under it, and it stays the topmost child.
    Transition dialog = fadeTransition(0);
    dialog.opaque = false;
    dialog.barrier = QColor(0, 0, 0, 0x66);
    auto* panel = new QWidget;
    f.nav.push(panel, dialog);
    auto* toast = new QWidget;
    f.nav.addOverlay(toast);
    QCOMPARE(panel->geometry(), QRect(0, 42, 400, 258));
    QCOMPARE(toast->geometry(), QRect(0, 42, 400, 258));
    QCOMPARE(f.nav.children().last(), header);
    QCOMPARE(f.nav.childAt(QPoint(200, 20)), header);
    f.nav.resize(500, 320);
    QCOMPARE(header->width(), 500);
    QCOMPARE(panel->geometry(), QRect(0, 42, 500, 278));

    // Without it the pages take the whole navigator again.
    delete header;
    // Deleting the header is enough: the navigator notices and lays its pages out again without
    // being told.
    QVERIFY(!f.nav.header());
    QCOMPARE(panel->geometry(), QRect(0, 0, 500, 320));
    QCOMPARE(toast->geometry(), QRect(0, 0, 500, 320));
}

void TestNavigator::focusFollowsTop() {
    Fixture f;
    auto* field = new QLineEdit(f.root);
    field->show();
    f.nav.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.nav));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // A real transition is needed here, because focus could be lost between the pop and the
    // removal of the page.
    timescale::set(0.1);  // animated, 50 ms each way
    auto* page = new QWidget;
    auto* inner = new QLineEdit(page);
    f.nav.push(page);
    QTRY_VERIFY(page->hasFocus());
    inner->setFocus();
    QTRY_VERIFY(inner->hasFocus());
    // Closing the page gives the focus back where it was on the page below.
    f.nav.pop();
    QTRY_VERIFY(field->hasFocus());
    QTRY_VERIFY(!f.nav.contains(page));
    // Checked again after the page has gone, since deleting a widget can move the focus once more.
    QVERIFY(field->hasFocus());
}

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
