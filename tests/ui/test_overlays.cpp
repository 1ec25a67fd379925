/*
 * Exercises the layers that open above a page: toasts, sheets and dialogs, the saved-feedback card
 * and the copy menu, inside a pane with a real navigator. Most sheet tests take one path:
 * showSheet returns a task, the SheetPage is read from the top of the navigator, the sheet is
 * closed by a tap, a drag, closeSheet or pop, and the task then yields the answer. The toast
 * queue, Api, the palette and the time scale are shared by the whole process. The toast tests
 * therefore wait for the queue's Idle phase before they end, and the scale is set anew before each
 * test function. The last test paints the layers together into one picture for viewing.
 */
#include "core/api.h"
#include "core/prefs.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "shell/theme_sheet.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/copy_menu.h"
#include "ui/save_feedback.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

#include <qcoro/qcorotask.h>

namespace {

// A pane: a window holding a navigator with its first page.
using Pane = bvtest::Pane;

// A content of a given natural height.
QWidget* block(int height) {
    // Made without a parent, so whoever receives the widget has to take it into its own tree. The
    // object name lets sheetKindByPaneWidth recognise it as what the page holds.
    auto* w = new QWidget;
    w->setMinimumHeight(height);
    w->setObjectName(QStringLiteral("content"));
    return w;
}

// Leaves its first argument unused: the block is not made a child of the panel here, the sheet
// places what the builder returns.
QWidget* buildBlock(QWidget*, int height) {
    return block(height);
}

// Sends both events straight to the given widget without a hit test in the window. The position is
// in that widget's coordinates, and a widget covered by another one would still receive the click.
void click(QWidget* w, QPoint pos) {
    QTest::mousePress(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// Recognises entries by object name, in the order findChildren walks the tree. Siblings come in
// the order they were added, so the result also tells the order of the buttons.
QStringList buttonTexts(QWidget* menu) {
    QStringList texts;
    for (QWidget* w : menu->findChildren<QWidget*>()) {
        if (w->objectName() == QLatin1String("menuCopy")) texts << QStringLiteral("复制");
        if (w->objectName() == QLatin1String("menuSelectAll")) texts << QStringLiteral("全选");
    }
    return texts;
}

}  // namespace

class TestOverlays : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    // Runs before each test function and each data row, so a test may change the scale without
    // putting it back. At 0.02 a wait of 2 s takes 40 ms.
    void init() { timescale::set(0.02); }
    void cleanupTestCase() { Api::resetForTests(); }

    void toastsShowOneAtATimeInOrder();
    void newToastCutsShownBarShort();
    void longToastKeepsToTheSides();
    void toastOutlivesItsWindow();
    void sheetKindByPaneWidth_data();
    void sheetKindByPaneWidth();
    void sheetSizes_data();
    void sheetSizes();
    void dialogOfItsOwnWidth();
    void compactSheetRowsKeepTheirHeight();
    void longDialogContentScrolls();
    void panelFollowsContentHeight();
    void barrierTapDismissesWithNothing();
    void sheetTakesKeyboardFocus();
    void closeSheetAnswersValue();
    void dragDownDismissesBottomSheet();
    void shortDragSettlesBack();
    void guardedContentRefusesBarrier();
    void newerFeedbackSurvivesOlderTimer();
    void feedbackNeverBlocksTaps();
    void copyMenuKeepsCopyAndSelectAll_data();
    void copyMenuKeepsCopyAndSelectAll();
    void textMenuOfReadOnlyField();
    void areaMenuSpansTheArea();
    void swatchStripes();
    void themeSheetRaisesCurrentAndStores();
    void gallery();
};

void TestOverlays::toastsShowOneAtATimeInOrder() {
    Pane pane({800, 600});
    QStringList events;
    int most = 0;
    auto& q = ToastQueue::I();
    // Declared after what the lambdas capture by reference, so it is destroyed first and ends both
    // connections. The queue lives on in the process and would otherwise call into dead locals at
    // a later toast.
    QObject scope;
    connect(&q, &ToastQueue::started, &scope, [&](const QString& t) {
        // Bars are counted at the moment a toast starts, when one that had not left yet would
        // still be visible beside it. Each visible bar adds 1, so an overlap would raise most to
        // 2.
        int bars = 0;
        for (QWidget* w : pane.nav->findChildren<QWidget*>(QStringLiteral("toastBar")))
            bars += w->isVisible();
        most = std::max(most, bars);
        events << "+" + t;
    });
    connect(&q, &ToastQueue::finished, &scope, [&](const QString& t) { events << "-" + t; });
    toast(pane.root, QStringLiteral("一"));
    toast(pane.root, QStringLiteral("二"));
    toast(pane.root, QStringLiteral("三"));
    // No event loop has run between the three calls: the first toast was taken up at once and no
    // longer counts as waiting, the other two are still in line.
    QCOMPARE(q.waiting(), QStringList({QStringLiteral("二"), QStringLiteral("三")}));
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Idle);
    // Three toasts give a start and a finish each. Polling for the count makes sure that the last
    // signal has arrived before the order is compared.
    QTRY_COMPARE(events.size(), 6);
    QCOMPARE(events, QStringList({"+一", "-一", "+二", "-二", "+三", "-三"}));
    // Never two bars at once.
    QCOMPARE(most, 1);
}

void TestOverlays::newToastCutsShownBarShort() {
    // At full speed the bar stays in its Shown phase long enough to be measured. The scale drops
    // again below, so the rest of the test is short.
    timescale::set(1.0);
    Pane pane({800, 600});
    auto& q = ToastQueue::I();
    toast(pane.root, QStringLiteral("旧"));
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Shown);
    QWidget* bar = q.bar();
    QVERIFY(bar);
    // As wide as its text, centred, 90 from the bottom.
    QVERIFY(bar->width() < 120);
    QCOMPARE(bar->x(), (800 - bar->width()) / 2);
    // QRect::bottom() is top + height - 1, hence the + 1. The lower edge lies at 510 in a pane 600
    // px high.
    QCOMPARE(bar->geometry().bottom() + 1, 600 - 90);
    timescale::set(0.02);
    toast(pane.root, QStringLiteral("新"));
    QCOMPARE(q.phase(), ToastQueue::Phase::Leaving);
    // The old text stays current while its bar is leaving; the new one takes over after that,
    // which is why the next check polls.
    QCOMPARE(q.current(), QStringLiteral("旧"));
    QTRY_COMPARE(q.current(), QStringLiteral("新"));
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Idle);
}

void TestOverlays::longToastKeepsToTheSides() {
    Pane pane({800, 600});
    auto& q = ToastQueue::I();
    // 200 wide characters cannot fit the 720 px left between the sides of an 800 px pane, so the
    // bar reaches its greatest width and has to wrap.
    toast(pane.root, QString(200, QChar(0x957F)));
    QTRY_VERIFY(q.bar());
    QWidget* bar = q.bar();
    // A long text wraps inside 40 px from each side.
    QCOMPARE(bar->x(), 40);
    QCOMPARE(bar->width(), 800 - 80);
    // More than 60 px of height shows that the text was given several lines and not cut down to
    // one.
    QVERIFY(bar->height() > 60);
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Idle);
}

void TestOverlays::toastOutlivesItsWindow() {
    auto& q = ToastQueue::I();
    {
        // The pane lives only in this block. It is destroyed at the closing brace while the toast
        // is still entering, so the queue has to get back to Idle with its bar gone.
        Pane pane({600, 400});
        toast(pane.root, QStringLiteral("窗口关了"));
        QCOMPARE(q.phase(), ToastQueue::Phase::Entering);
    }
    // The window went with its bar: the next toast still shows.
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Idle);
    Pane other({600, 400});
    toast(other.root, QStringLiteral("还在"));
    QCOMPARE(q.current(), QStringLiteral("还在"));
    QTRY_COMPARE(q.phase(), ToastQueue::Phase::Idle);
}

void TestOverlays::sheetKindByPaneWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("899 is narrow") << 899 << false;
    QTest::newRow("900 is wide") << 900 << true;
    QTest::newRow("1180 is wide") << 1180 << true;
}

// Asks sheetGeometry for the kind first and then opens a real sheet in a pane of the same size, so
// that the calculation and the page cannot drift apart.
void TestOverlays::sheetKindByPaneWidth() {
    QFETCH(int, width);
    QFETCH(bool, dialog);
    const SheetKind expected = dialog ? SheetKind::Dialog : SheetKind::BottomSheet;
    QCOMPARE(sheetGeometry({width, 700}, {}).kind, expected);
    Pane pane({width, 700});
    auto task = showSheet(pane.root, [](QWidget* panel) {
        // The panel already belongs to the navigator it opens in.
        return Navigator::of(panel) ? block(80) : nullptr;
    });
    // The pane starts with one page, so the sheet is the second.
    QCOMPARE(pane.nav->depth(), 2);
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    QVERIFY(page);
    QCOMPARE(page->kind(), expected);
    // The builder returns null when it finds no navigator above its panel. A content here
    // therefore also proves the order: the panel is placed first, the builder runs afterwards.
    QVERIFY(page->content() && page->content()->objectName() == QLatin1String("content"));
    // Closed without a value, the sheet answers an invalid QVariant, the same answer as when it is
    // dismissed by a tap beside it.
    closeSheet(page->content());
    QVERIFY(!QCoro::waitFor(task).isValid());
}

void TestOverlays::sheetSizes_data() {
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maxHeight");
    // Dialogs may take 0.78 of the pane's height: 900 gives 702 and 600 gives 468. Compact narrows
    // a dialog from 760 to 520 but leaves its height limit alone.
    QTest::newRow("dialog") << QSize(1000, 900) << false << 760 << 702;
    QTest::newRow("compact dialog") << QSize(1000, 900) << true << 520 << 702;
    QTest::newRow("narrowest dialog") << QSize(900, 600) << false << 760 << 468;
    // The height limit is 0.78 of the pane alone, also where that leaves less than 32 free.
    QTest::newRow("low dialog") << QSize(1000, 250) << false << 760 << 195;
    // For bottom sheets compact works on the height instead: of 800 px the limit is 640, or 0.8,
    // and 336, or 0.42, when compact. The width is the pane's own up to 640, as the row with 899
    // shows.
    QTest::newRow("sheet") << QSize(600, 800) << false << 600 << 640;
    QTest::newRow("compact sheet") << QSize(600, 800) << true << 600 << 336;
    QTest::newRow("sheet on a wider pane") << QSize(899, 800) << false << 640 << 640;
}

// A width given by the caller replaces the default 760 and also the 520 of a compact dialog. It is
// still cut to the pane: 880 asked for in 900 px gives 900 - 2 × 32 = 836.
void TestOverlays::dialogOfItsOwnWidth() {
    QCOMPARE(sheetGeometry({1000, 900}, {.dialogWidth = 560}).width, 560);
    QCOMPARE(sheetGeometry({1000, 900}, {.compact = true, .dialogWidth = 600}).width, 600);
    // Still 32 free on either side, and bottom sheets keep their own limit.
    QCOMPARE(sheetGeometry({900, 900}, {.dialogWidth = 880}).width, 836);
    // At 600 px the sheet is a bottom sheet, so the 400 asked for has no effect and the sheet
    // spans the pane.
    QCOMPARE(sheetGeometry({600, 800}, {.dialogWidth = 400}).width, 600);
}

// The expected numbers are checked twice: in what sheetGeometry returns, and on the panel of a
// real sheet. Its content of 2000 px is higher than any limit in the table, so the panel has to
// stop exactly at maxHeight.
void TestOverlays::sheetSizes() {
    QFETCH(QSize, pane);
    QFETCH(bool, compact);
    QFETCH(int, width);
    QFETCH(int, maxHeight);
    const SheetGeometry geo = sheetGeometry(pane, {.compact = compact});
    QCOMPARE(geo.width, width);
    QCOMPARE(geo.maxHeight, maxHeight);

    // A content taller than the limit fills the container up to it.
    Pane p(pane);
    auto task =
        showSheet(p.root, [](QWidget* panel) { return buildBlock(panel, 2000); }, {.compact = compact});
    auto* page = qobject_cast<SheetPage*>(p.nav->top());
    QVERIFY(page);
    QCOMPARE(page->panel()->width(), width);
    QCOMPARE(page->panel()->height(), maxHeight);
    // QRect::center() rounds to whole pixels, so with an odd width the two centres can differ by
    // one.
    QVERIFY(qAbs(page->panel()->geometry().center().x() - page->rect().center().x()) <= 1);
    if (geo.kind == SheetKind::Dialog)
        QCOMPARE(page->panel()->geometry().center(), page->rect().center());
    else
        QCOMPARE(page->panel()->geometry().bottom(), page->height() - 1);
    // The form chosen at opening stays when the pane narrows or widens.
    p.window.resize(geo.kind == SheetKind::Dialog ? QSize(700, pane.height()) : QSize(1200, pane.height()));
    // The pane has now crossed the 900 px boundary the other way. A dialog finds 700 px and has to
    // leave 64 of them free, so one of 760 shrinks to 636 while the compact one keeps its 520.
    p.nav->resize(p.window.size());
    QCOMPARE(page->kind(), geo.kind);
    if (geo.kind == SheetKind::BottomSheet)
        QCOMPARE(page->panel()->geometry().bottom(), page->height() - 1);
    else
        QCOMPARE(page->panel()->width(), std::min(width, 700 - 64));
    p.nav->pop();
    // Waiting here lets the sheet's coroutine finish while its pane still exists.
    QCoro::waitFor(task);
}

// Twelve rows of 64 px need at least 768 px, while a pane 680 px high allows a dialog about 530
// and a compact bottom sheet about 285. The rows must then scroll: a layout that squeezed them to
// fit would pass the height check on the panel but fail the one on the rows.
void TestOverlays::compactSheetRowsKeepTheirHeight() {
    // A compact bottom sheet (a narrow pane) and a compact dialog, each with more rows than fit.
    for (const QSize size : {QSize(780, 680), QSize(1000, 680)}) {
        Pane pane(size);
        QList<QPointer<QWidget>> rows;
        auto task = showSheet(pane.root,
                              [&rows](QWidget*) {
                                  auto* content = new QWidget;
                                  auto* column = new QVBoxLayout(content);
                                  for (int i = 0; i < 12; ++i) {
                                      auto* row = new QWidget;
                                      row->setMinimumHeight(64);
                                      column->addWidget(row);
                                      rows << row;
                                  }
                                  return content;
                              },
                              {.compact = true});
        auto* page = qobject_cast<SheetPage*>(pane.nav->top());
        QVERIFY(page);
        QTRY_VERIFY(page->panel()->height() > 0);
        QVERIFY(page->panel()->height() <= size.height());
        auto* scroll = page->panel()->findChild<QScrollArea*>(QStringLiteral("sheetScroll"));
        QVERIFY(scroll);
        for (const auto& row : rows) QVERIFY(row->height() >= 64);
        // A maximum above 0 means that part of the content lies outside the view. It is polled
        // because the scroll range is known only after the layout has run.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        pane.nav->pop();
        QCoro::waitFor(task);
    }
}

void TestOverlays::longDialogContentScrolls() {
    Pane pane({1000, 900});
    for (const bool manages : {false, true}) {
        auto task = showSheet(pane.root, [](QWidget* panel) { return buildBlock(panel, 2000); },
                              {.managesScroll = manages});
        auto* page = qobject_cast<SheetPage*>(pane.nav->top());
        QVERIFY(page);
        // A content that manages its own scrolling must not be wrapped in a second scroll area.
        // Without that flag the sheet supplies one.
        const bool wrapped = page->panel()->findChild<QScrollArea*>(QStringLiteral("sheetScroll")) != nullptr;
        QCOMPARE(wrapped, !manages);
        pane.nav->pop();
        QCoro::waitFor(task);
    }
    // A short content makes a short dialog.
    auto task = showSheet(pane.root, [](QWidget* panel) { return buildBlock(panel, 100); });
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    // The panel is the content plus 20 px of padding above and below: 140 px, far under the limit
    // of 702.
    QCOMPARE(page->panel()->height(), 100 + 2 * 20);
    pane.nav->pop();
    QCoro::waitFor(task);
}

void TestOverlays::panelFollowsContentHeight() {
    // 1000 px opens a dialog and 600 px a bottom sheet, so both forms have to follow their
    // content.
    for (const int width : {1000, 600}) {
        Pane pane({width, 800});
        QWidget* inner = nullptr;
        auto task = showSheet(pane.root, [&inner](QWidget*) {
            auto* box = new QWidget;
            auto* lay = new QVBoxLayout(box);
            // Without margins the box is exactly as high as the inner widget, so a change of 200
            // px inside is a change of 200 px in the panel.
            lay->setContentsMargins(0, 0, 0, 0);
            inner = new QWidget;
            inner->setMinimumHeight(100);
            lay->addWidget(inner);
            return box;
        });
        auto* page = qobject_cast<SheetPage*>(pane.nav->top());
        const int before = page->panel()->height();
        // The content switches to a taller state (a form becomes a QR code).
        inner->setMinimumHeight(300);
        // 300 - 100 = 200. At a pane height of 800 the limits are 624 for a dialog and 640 for a
        // bottom sheet, so the taller content still fits in full.
        QTRY_COMPARE(page->panel()->height(), before + 200);
        pane.nav->pop();
        QCoro::waitFor(task);
    }
}

void TestOverlays::barrierTapDismissesWithNothing() {
    for (const int width : {1000, 600}) {
        Pane pane({width, 800});
        auto task = showSheet(pane.root, [](QWidget* panel) { return buildBlock(panel, 120); });
        auto* page = qobject_cast<SheetPage*>(pane.nav->top());
        QVERIFY(page);
        // A tap inside the panel does not close it.
        click(page, page->panel()->geometry().center());
        QVERIFY(!task.isReady());
        // This point lies beside the panel in both forms: the dialog is centred with 120 px free
        // on its left, the bottom sheet sits at the lower edge. Both taps are sent to the page
        // itself, so it is the page that has to tell inside from outside.
        click(page, QPoint(5, 5));
        QTRY_VERIFY(task.isReady());
        QVERIFY(!QCoro::waitFor(task).isValid());
        QCOMPARE(pane.nav->depth(), 1);
    }
}

void TestOverlays::sheetTakesKeyboardFocus() {
    Pane pane({1000, 800});
    auto* below = new QLineEdit(pane.root);
    // The field on the page below holds the focus when the sheet opens. Keys typed afterwards
    // would still end up there if the sheet did not take the focus over.
    below->setFocus();
    QLineEdit* inside = nullptr;
    auto task = showSheet(pane.root, [&inside](QWidget*) {
        auto* box = new QWidget;
        auto* lay = new QVBoxLayout(box);
        // The label comes before the field and accepts no focus, so giving the focus to the first
        // child of the content would not be enough.
        lay->addWidget(new QLabel(QStringLiteral("昵称")));
        inside = new QLineEdit;
        lay->addWidget(inside);
        return box;
    });
    // QWidget::focusWidget() tells which child of this window has the focus even when the window
    // is not the active one. The application-wide function would return null then.
    QCOMPARE(pane.window.focusWidget(), inside);
    QTest::keyClicks(pane.window.focusWidget(), QStringLiteral("abc"));
    QCOMPARE(inside->text(), QStringLiteral("abc"));
    QVERIFY(below->text().isEmpty());
    pane.nav->pop();
    QCoro::waitFor(task);
}

void TestOverlays::closeSheetAnswersValue() {
    Pane pane({1000, 800});
    QPointer<QWidget> content;
    auto task = showSheet(pane.root, [&content](QWidget*) {
        content = block(50);
        return content.data();
    });
    // A second page above the sheet: the sheet still closes itself, not the top page.
    auto* above = new QWidget;
    auto aboveTask = pane.nav->push(above, noTransition());
    // Only the content is handed over, so the sheet is found from it and not from the top of the
    // navigator, where another page now lies.
    QVERIFY(closeSheet(content, QStringLiteral("ok")));
    QCOMPARE(QCoro::waitFor(task), QVariant(QStringLiteral("ok")));
    QCOMPARE(pane.nav->top(), above);
    pane.nav->pop();
    QCoro::waitFor(aboveTask);
}

void TestOverlays::dragDownDismissesBottomSheet() {
    Pane pane({600, 800});
    auto task = showSheet(pane.root, [](QWidget* panel) { return buildBlock(panel, 300); });
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    QVERIFY(page);
    const QRect panel = page->panel()->geometry();
    // The drag starts 8 px below the upper edge of the panel, in the middle of its width.
    const QPoint start(panel.center().x(), panel.top() + 8);
    QTest::mousePress(page, Qt::LeftButton, {}, start);
    QTest::mouseMove(page, start + QPoint(0, panel.height() * 3 / 4));
    // While the button is held the panel follows the pointer one to one. The release below then
    // decides whether it closes or goes back.
    QCOMPARE(page->panel()->y(), panel.y() + panel.height() * 3 / 4);
    QTest::mouseRelease(page, Qt::LeftButton, {}, start + QPoint(0, panel.height() * 3 / 4));
    QTRY_VERIFY(task.isReady());
    QVERIFY(!QCoro::waitFor(task).isValid());
}

void TestOverlays::shortDragSettlesBack() {
    Pane pane({600, 800});
    auto task = showSheet(pane.root, [](QWidget* panel) { return buildBlock(panel, 300); });
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    const QRect panel = page->panel()->geometry();
    const QPoint start(panel.center().x(), panel.top() + 8);
    QTest::mousePress(page, Qt::LeftButton, {}, start);
    // The two delays of 200 ms make this a slow move of 40 px on a panel at least 300 px high, so
    // neither its length nor its speed amounts to a dismissal.
    QTest::mouseMove(page, start + QPoint(0, 40), 200);
    QTest::mouseRelease(page, Qt::LeftButton, {}, start + QPoint(0, 40), 200);
    // The way back takes time, so the geometry is polled until it equals the starting one exactly.
    QTRY_COMPARE(page->panel()->geometry(), panel);
    QVERIFY(!task.isReady());
    pane.nav->pop();
    QCoro::waitFor(task);
}

namespace {
// A content that is asked before its sheet may close. allow is the answer it gives and asked
// counts the questions, so a test can tell a refusal from a tap that never arrived.
class GuardedContent : public QWidget, public PopGuard {
public:
    bool allow = false;
    int asked = 0;
    QCoro::Task<bool> allowPop() override {
        ++asked;
        co_return allow;
    }
};
}  // namespace

void TestOverlays::guardedContentRefusesBarrier() {
    Pane pane({1000, 800});
    // A plain pointer into the sheet: do not use it after the second tap, which closes the page
    // that holds it.
    GuardedContent* content = nullptr;
    auto task = showSheet(pane.root, [&content](QWidget*) {
        content = new GuardedContent;
        content->setMinimumHeight(100);
        return content;
    });
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    click(page, QPoint(5, 5));
    // The question was asked once and the sheet is still open, so the refusal was respected. The
    // second tap asks again and finds the answer changed.
    QTRY_COMPARE(content->asked, 1);
    QVERIFY(!task.isReady());
    content->allow = true;
    click(page, QPoint(5, 5));
    QTRY_VERIFY(task.isReady());
}

void TestOverlays::newerFeedbackSurvivesOlderTimer() {
    timescale::set(0.1);  // the 2 s card lasts 200 ms
    Pane pane({800, 600});
    QElapsedTimer clock;
    clock.start();
    saveFeedback(pane.root, QStringLiteral("已保存"));
    QPointer<QWidget> first = currentFeedbackCard();
    QVERIFY(first);
    // The page is passed in, but the card belongs to the navigator above it.
    QCOMPARE(first->parentWidget(), pane.nav);
    // Half of the first card's 200 ms has passed when the second is shown. The first deadline then
    // falls about 100 ms into the second card's life, where a leftover timer would take the wrong
    // card away.
    QTRY_VERIFY(clock.elapsed() >= 100);
    saveFeedback(pane.root, QStringLiteral("保存失败"), true);
    QPointer<QWidget> second = currentFeedbackCard();
    QVERIFY(second && second != first);
    // The first card may be deleted already or just hidden; both count as gone.
    QVERIFY(!first || !first->isVisible());
    QElapsedTimer since;
    // Started after the second card was made, so the measured time can come out slightly under 200
    // ms. The bound of 190 allows for that and still lies far above the 100 ms at which the older
    // deadline passes.
    since.start();
    QTRY_VERIFY(!second);
    // The first card's deadline passed meanwhile; the second stayed its own full time.
    QVERIFY2(since.elapsed() >= 190, qPrintable(QString::number(since.elapsed())));
    QVERIFY(!currentFeedbackCard());
}

void TestOverlays::feedbackNeverBlocksTaps() {
    Pane pane({800, 600});
    int taps = 0;
    auto* button = new PillBtn({.label = QStringLiteral("保存"), .onTap = [&taps] { ++taps; }}, pane.root);
    button->show();
    saveFeedback(pane.root, QStringLiteral("已保存"));
    QWidget* card = currentFeedbackCard();
    auto* body = card->findChild<QWidget*>(QStringLiteral("saveFeedbackBody"));
    QVERIFY(body);
    // Centred, at 0.65 of the way from the centre to the top.
    QVERIFY(qAbs(body->geometry().center().x() - 400) <= 1);
    // Centred, the body would start at (600 - h) / 2; going 0.65 of the way up leaves 0.35 of
    // that. A body 100 px high starts at 250 × 0.35 = 87.5, rounded to 88.
    QVERIFY(qAbs(body->y() - qRound((600 - body->height()) / 2.0 * 0.35)) <= 1);
    // Puts the button right under the middle of the card, so that the card covers it.
    button->move(body->geometry().center() - QPoint(button->width() / 2, button->height() / 2));
    const QPoint inWindow = button->mapTo(&pane.window, button->rect().center());
    // childAt passes over widgets that are transparent for mouse events, so the card must not be
    // what it finds. The hit can also be the label inside the button, hence the ancestor check.
    QWidget* hit = pane.window.childAt(inWindow);
    QVERIFY(hit);
    QVERIFY(hit == button || button->isAncestorOf(hit));
}

void TestOverlays::copyMenuKeepsCopyAndSelectAll_data() {
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("full platform menu")
        << QList<int>{MenuItem::Cut, MenuItem::Copy, MenuItem::Paste, MenuItem::SelectAll, MenuItem::Share}
        << QStringList{"复制", "全选"};
    QTest::newRow("given order kept")
        << QList<int>{MenuItem::SelectAll, MenuItem::Custom, MenuItem::Copy} << QStringList{"全选", "复制"};
    QTest::newRow("nothing selected")
        << QList<int>{MenuItem::Paste, MenuItem::SelectAll} << QStringList{"全选"};
    // An empty second column means no menu at all: with nothing left to offer, copyMenu returns
    // null instead of an empty bar.
    QTest::newRow("only look-up") << QList<int>{MenuItem::LookUp} << QStringList{};
    QTest::newRow("empty") << QList<int>{} << QStringList{};
}

void TestOverlays::copyMenuKeepsCopyAndSelectAll() {
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, shown);
    QWidget host;
    host.resize(500, 400);
    host.show();
    QList<MenuItem::Kind> called;
    QList<MenuItem> items;
    for (int k : kinds) {
        const auto kind = MenuItem::Kind(k);
        // Each action records its own kind, so the test can see which one a click ran and that it
        // ran once.
        items.append({kind, [&called, kind] { called << kind; }});
    }
    QWidget* menu = copyMenu(&host, QPoint(250, 200), std::nullopt, items);
    if (shown.isEmpty()) {
        QVERIFY(!menu);
        return;
    }
    QVERIFY(menu);
    QCOMPARE(buttonTexts(menu), shown);
    // Above the anchor.
    auto* bar = menu->findChild<QWidget*>(QStringLiteral("copyMenuBar"));
    QVERIFY(bar->geometry().bottom() < 200);
    QPointer<QWidget> guard(menu);
    // Takes whichever entry comes first, copy in one row and select-all in the others. Its click
    // has to run that action and then close the menu.
    auto* first = menu->findChildren<QWidget*>(QRegularExpression("^menu(Copy|SelectAll)$")).first();
    click(first, first->rect().center());
    QCOMPARE(called.size(), 1);
    QCOMPARE(called.first(), shown.first() == "复制" ? MenuItem::Copy : MenuItem::SelectAll);
    QTRY_VERIFY(!guard);
}

void TestOverlays::textMenuOfReadOnlyField() {
    QWidget window;
    window.resize(400, 300);
    auto* edit = new QLineEdit(QStringLiteral("可以复制的文字"), &window);
    edit->setReadOnly(true);
    edit->setGeometry(20, 120, 300, 30);
    window.show();
    bvTextMenu(edit);
    edit->setSelection(0, 4);
    // The signal is emitted directly in place of a right click. The four characters selected
    // before it are what the copy must put on the clipboard.
    Q_EMIT edit->customContextMenuRequested(QPoint(10, 10));
    auto* menu = window.findChild<QWidget*>(QStringLiteral("copyMenu"));
    QVERIFY(menu);
    QCOMPARE(buttonTexts(menu), QStringList({"复制", "全选"}));
    auto* copy = menu->findChild<QWidget*>(QStringLiteral("menuCopy"));
    click(copy, copy->rect().center());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("可以复制"));

    // A label with nothing selected offers select-all only; choosing it selects everything.
    auto* label = new QLabel(QStringLiteral("协议正文"), &window);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->show();
    bvAreaMenu(&window);
    Q_EMIT label->customContextMenuRequested(QPoint(2, 2));
    // The menu used before can still be among the window's children until its deletion has run, so
    // the visible one is picked.
    QWidget* labelMenu = nullptr;
    for (QWidget* m : window.findChildren<QWidget*>(QStringLiteral("copyMenu")))
        if (m->isVisible()) labelMenu = m;
    QVERIFY(labelMenu);
    QCOMPARE(buttonTexts(labelMenu), QStringList({"全选"}));
    auto* all = labelMenu->findChild<QWidget*>(QStringLiteral("menuSelectAll"));
    click(all, all->rect().center());
    QCOMPARE(label->selectedText(), QStringLiteral("协议正文"));

    // A read-only rich text offers copy once something is selected; its menu sits at the click.
    auto* doc = new QTextBrowser(&window);
    doc->setGeometry(20, 170, 300, 100);
    doc->setPlainText(QStringLiteral("用户协议全文"));
    doc->show();
    bvAreaMenu(&window);
    QTextCursor cursor = doc->textCursor();
    cursor.setPosition(0);
    // Position 0 set the anchor; moving on to 2 with KeepAnchor selects the first two characters.
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    doc->setTextCursor(cursor);
    Q_EMIT doc->customContextMenuRequested(QPoint(150, 60));
    QWidget* docMenu = nullptr;
    for (QWidget* m : window.findChildren<QWidget*>(QStringLiteral("copyMenu")))
        if (m->isVisible()) docMenu = m;
    QVERIFY(docMenu);
    QCOMPARE(buttonTexts(docMenu), QStringList({"复制", "全选"}));
    auto* docBar = docMenu->findChild<QWidget*>(QStringLiteral("copyMenuBar"));
    // In a scroll area the position in this signal counts from the viewport. It is mapped from
    // there to the window, in whose coordinates the bar is compared: the bar ends above the point
    // and is centred on it.
    const QPoint at = doc->viewport()->mapTo(&window, QPoint(150, 60));
    QVERIFY(docBar->geometry().bottom() < at.y());
    QVERIFY(qAbs(docBar->geometry().center().x() - at.x()) <= 1);
    auto* docCopy = docMenu->findChild<QWidget*>(QStringLiteral("menuCopy"));
    click(docCopy, docCopy->rect().center());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("用户"));
}

namespace {
QLabel* selectableLabel(const QString& text, QWidget* parent, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setGeometry(geometry);
    // A child added to a window that is already visible stays hidden until it is shown.
    label->show();
    return label;
}

// Returns null when no menu is visible. Used menus may linger hidden among the children until they
// are deleted and are passed over.
QWidget* visibleMenu(QWidget* window) {
    QWidget* found = nullptr;
    for (QWidget* m : window->findChildren<QWidget*>(QStringLiteral("copyMenu")))
        if (m->isVisible()) found = m;
    return found;
}

// A failed check in here returns from this helper alone: the test is marked as failed, but its
// caller runs on. The final wait makes sure that the next menu found is a new one.
void choose(QWidget* window, const char* button) {
    QWidget* menu = visibleMenu(window);
    QVERIFY(menu);
    auto* b = menu->findChild<QWidget*>(QString::fromLatin1(button));
    QVERIFY(b);
    click(b, b->rect().center());
    QTRY_VERIFY(!visibleMenu(window));
}
}  // namespace

// One menu over a region of several texts: "全选" takes them all, "复制" then copies them
// all in reading order, and texts added later belong to the region as well.
void TestOverlays::areaMenuSpansTheArea() {
    QWidget window;
    window.resize(500, 400);
    auto* area = new QWidget(&window);
    area->setGeometry(0, 0, 500, 400);
    // Created before the first paragraph but placed below it. The copied text can be in reading
    // order only if positions are compared and not the order of creation.
    QLabel* second = selectableLabel(QStringLiteral("第二段"), area, QRect(20, 80, 200, 20));
    QLabel* first = selectableLabel(QStringLiteral("第一段"), area, QRect(20, 20, 200, 20));
    auto* doc = new QTextBrowser(area);
    doc->setPlainText(QStringLiteral("正文"));
    doc->setGeometry(20, 120, 300, 60);
    window.show();
    bvAreaMenu(area);

    // A text built into the area afterwards, inside a container of its own.
    auto* later = new QWidget(area);
    later->setGeometry(20, 200, 300, 40);
    QLabel* last = selectableLabel(QStringLiteral("后来的评论"), later, QRect(0, 0, 200, 20));
    later->show();
    // The area takes in a new text a little later, so this is polled. Without the custom policy a
    // right click would not send the signal used below.
    QTRY_COMPARE(last->contextMenuPolicy(), Qt::CustomContextMenu);

    Q_EMIT last->customContextMenuRequested(QPoint(2, 2));
    QVERIFY(visibleMenu(&window));
    QCOMPARE(buttonTexts(visibleMenu(&window)), QStringList({"全选"}));
    choose(&window, "menuSelectAll");
    QCOMPARE(first->selectedText(), QStringLiteral("第一段"));
    QCOMPARE(second->selectedText(), QStringLiteral("第二段"));
    QCOMPARE(last->selectedText(), QStringLiteral("后来的评论"));
    QCOMPARE(doc->textCursor().selectedText(), QStringLiteral("正文"));

    // From any text of the area, the copy takes everything, top to bottom.
    Q_EMIT first->customContextMenuRequested(QPoint(2, 2));
    // With everything selected, select-all has nothing to add, so copy is the one entry left.
    QCOMPARE(buttonTexts(visibleMenu(&window)), QStringList({"复制"}));
    choose(&window, "menuCopy");
    // The texts lie at heights 20, 80, 120 and 200 of the area. The last label is at 0 within its
    // own container, so its height must be taken in the area's coordinates.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("第一段\n第二段\n正文\n后来的评论"));

    // A new selection in one text ends the whole-area one.
    QTextCursor cursor = doc->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    doc->setTextCursor(cursor);
    QVERIFY(!first->hasSelectedText());
    Q_EMIT doc->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(buttonTexts(visibleMenu(&window)).join(","), QStringLiteral("复制,全选"));
    choose(&window, "menuCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("正"));
}

void TestOverlays::swatchStripes() {
    using Stripes = QList<QPair<QRgb, QRgb>>;
    // The first colours of the two stripes are the page backgrounds of the light and the dark
    // palette, the same values that C::bg has in themeSheetRaisesCurrentAndStores.
    QCOMPARE(ThemeSwatch::stripes("system"), Stripes({{0xFFF4F1E8, 0xFF15171C}, {0xFF111318, 0xFFF2EFE6}}));
    QCOMPARE(ThemeSwatch::stripes("light"), Stripes({{0xFFF4F1E8, 0xFF15171C}, {0xFFFFFDF7, 0xFF0B6BD8}}));
    QCOMPARE(ThemeSwatch::stripes("dark"), Stripes({{0xFF111318, 0xFFF2EFE6}, {0xFF1C1F27, 0xFF0B6BD8}}));
    QCOMPARE(ThemeSwatch(QStringLiteral("dark")).size(), QSize(48, 44));
}

void TestOverlays::themeSheetRaisesCurrentAndStores() {
    QCoro::waitFor(Api::I().init());
    ThemeCtl::mode().set(QStringLiteral("light"));
    // Setting the mode is not enough: resolve brings the palette in line with it before the sheet
    // is built.
    ThemeCtl::resolve();
    Pane pane({1000, 800});
    auto task = pickTheme(pane.root);
    auto* page = qobject_cast<SheetPage*>(pane.nav->top());
    QVERIFY(page);
    for (const QString key : {"system", "light", "dark"}) {
        auto* tile = page->findChild<Brutal*>("themeTile_" + key);
        QVERIFY(tile);
        // The tile of the current mode is raised by 3, the others lie flat at 0.
        QCOMPARE(tile->depth(), key == "light" ? 3.0 : 0.0);
    }
    auto* dark = page->findChild<Brutal*>(QStringLiteral("themeTile_dark"));
    click(dark, dark->boxRect().center().toPoint());
    QTRY_VERIFY(task.isReady());
    QCOMPARE(ThemeCtl::mode().value(), QStringLiteral("dark"));
    QVERIFY(ThemeCtl::dark());
    QCOMPARE(C::bg, QColor::fromRgba(0xFF111318));
    QCOMPARE(Api::I().prefs().getString(QStringLiteral("bv_theme")), QStringLiteral("dark"));
    // Choosing the current mode again still stores it.
    Api::I().prefs().setString(QStringLiteral("bv_theme"), QStringLiteral("x"));
    // The stored value was overwritten with "x" while the mode itself stayed dark. Skipping an
    // unchanged mode would leave that "x" in place.
    QCoro::waitFor(setThemeMode(QStringLiteral("dark")));
    QCOMPARE(Api::I().prefs().getString(QStringLiteral("bv_theme")), QStringLiteral("dark"));
    QCoro::waitFor(setThemeMode(QStringLiteral("light")));
    QCOMPARE(C::bg, QColor::fromRgba(0xFFF4F1E8));
}

namespace {

class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Reads the colour when painting, so the background is that of the palette set at that moment.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), C::bg); }
};

// One pane with an open sheet, a toast, a feedback card and a copy menu.
QImage overlayShot(QSize size, bool dark) {
    // Set before anything is built, so a widget that takes its colours when it is made gets the
    // right ones too.
    C::assign(dark);
    Pane pane(size);
    auto* back = new Backdrop(pane.root);
    back->resize(size);
    auto* text = new QLineEdit(QStringLiteral("可以复制的说明文字"), back);
    text->setReadOnly(true);
    text->setGeometry(40, 80, 260, 30);
    auto task = pickTheme(pane.root);
    toast(pane.root, QStringLiteral("已加入下载队列"));
    saveFeedback(pane.root, QStringLiteral("已保存到相册"));
    copyMenu(&pane.window, QPoint(170, 70), std::nullopt,
             {{MenuItem::Copy, [] {}}, {MenuItem::SelectAll, [] {}}});
    // The sheet has finished entering too.
    bvtest::waitFor(
        [&pane] { return ToastQueue::I().phase() == ToastQueue::Phase::Shown && !pane.nav->isAnimating(); });
    const QImage shot = pane.window.grab().toImage();
    // The sheet is closed and waited for, but the toast is not: it can still be showing when the
    // pane is destroyed at the end of this function.
    pane.nav->pop();
    QCoro::waitFor(task);
    return shot;
}

}  // namespace

void TestOverlays::gallery() {
    QCoro::waitFor(Api::I().init());
    // At full speed the card, the toast and the menu stay long enough to be caught in one picture
    // with the settled sheet.
    timescale::set(1.0);
    // The order is wide light, wide dark, narrow light, narrow dark. 1000 px shows the sheet as a
    // dialog, 700 px as a bottom sheet. The drawing below relies on this order: one size per row,
    // light on the left.
    QList<QImage> shots;
    for (const QSize size : {QSize(1000, 640), QSize(700, 640)})
        for (const bool dark : {false, true}) shots << overlayShot(size, dark);
    C::assign(false);
    const int w = shots[0].width() + shots[1].width();
    QImage out(w, shots[0].height() + shots[2].height(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, shots[0]);
    p.drawImage(shots[0].width(), 0, shots[1]);
    p.drawImage(0, shots[0].height(), shots[2]);
    p.drawImage(shots[2].width(), shots[0].height(), shots[3]);
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString dir =
        qEnvironmentVariableIsSet("BV_BIN_DIR") ? qEnvironmentVariable("BV_BIN_DIR") : QDir::tempPath();
    QVERIFY(out.save(dir + "/gallery_overlays.png"));
}

QTEST_MAIN(TestOverlays)
#include "test_overlays.moc"
