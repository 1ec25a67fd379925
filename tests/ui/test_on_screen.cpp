/*
 * Checks that moving parts rest while they cannot be seen and start again once they can: a loading
 * placeholder, a spinner and the blinking cursor of a text input. The tests put real windows on
 * screen, minimise, restore or scroll them, and watch running flags, paint counts or timer events.
 * ui::onScreen() is also asked directly, for scrolled, minimised, hidden and null widgets.
 */
#include "ui/on_screen.h"

#include "ui/blink_hold.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include "support/support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Counts repaints and otherwise paints as usual, so the count shows whether the animation is
// running.
class CountingSpinner : public Spinner {
public:
    using Spinner::Spinner;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        Spinner::paintEvent(event);
    }
};

// Counts the timer events that reach a widget and the objects inside it (a text input's
// cursor blinks on a timer of its editing control).
class TimerCounter : public QObject {
public:
    explicit TimerCounter(QObject* root) {
        root->installEventFilter(this);
        // Reaches the objects that exist at this moment; children created later are not counted,
        // so the input must be complete first.
        for (QObject* o : root->findChildren<QObject*>()) o->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) ++count;
        // False lets the event through, so counting does not stop the blinking it measures.
        return false;
    }
};

}  // namespace

class TestOnScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }

    // A loading placeholder pulses only while it can be seen.
    void skeletonHoldsWhileMinimised() {
        QWidget window;
        window.resize(200, 100);
        auto* bar = new Skel({.height = 16, .width = 120}, &window);
        bar->move(10, 10);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(bar->isRunning());
        window.showMinimized();
        QTRY_VERIFY(!bar->isRunning());
        window.showNormal();
        QTRY_VERIFY(bar->isRunning());
    }

    // A spinner scrolled out of view costs no repaints, and turns again once it is back.
    void spinnerOutOfViewHolds() {
        QWidget window;
        window.resize(300, 300);
        auto* lay = new QVBoxLayout(&window);
        // Stays in view all the time and serves as a clock: its paints show how long the other
        // spinner has been quiet.
        auto* clock = new CountingSpinner(20);
        lay->addWidget(clock);
        auto* area = new QScrollArea;
        area->setFixedHeight(100);
        lay->addWidget(area);
        auto* content = new QWidget;
        content->setFixedSize(200, 2000);
        auto* far = new CountingSpinner(20, content);
        // At 1900 in a content 2000 high, it lies far below the 100 pixels that the area shows.
        far->move(10, 1900);
        area->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(!ui::onScreen(far));
        QVERIFY(ui::onScreen(clock));
        const int before = far->paints;
        QTRY_VERIFY(clock->paints > 20);
        // One more paint is allowed, for a frame that was already on its way.
        QVERIFY(far->paints <= before + 1);

        // The end of the range shows roughly the last 100 pixels of the content, where the spinner
        // sits.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(ui::onScreen(far));
        const int shown = far->paints;
        QTRY_VERIFY(far->paints > shown + 5);
    }

    // Held in a minimised window, it turns again once the window is restored.
    void spinnerResumesWithItsWindow() {
        QWidget window;
        window.resize(200, 200);
        auto* clock = new CountingSpinner(20, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(clock->paints > 3);
        // Set through the window state, a different call from the showMinimized() used for the
        // placeholder.
        window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!ui::onScreen(clock));
        const int held = clock->paints;
        QTRY_VERIFY(clock->paints <= held + 1);
        window.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(clock->paints > held + 5);
    }

    // Minimised, a focused input's cursor stops blinking (no window manager takes the focus
    // here), its focus, text and selection kept; restored, it blinks again.
    void cursorBlinkHoldsWhileMinimised_data() {
        QTest::addColumn<bool>("multiLine");
        QTest::newRow("multi-line") << true;
        QTest::newRow("one line") << false;
    }
    void cursorBlinkHoldsWhileMinimised() {
        QFETCH(bool, multiLine);
        BlinkHold::install();
        // The flash time belongs to the whole application, so it is kept here and put back at the
        // end.
        const int flash = QApplication::cursorFlashTime();
        // Qt toggles the cursor at half the flash time, about every 30 ms here, which keeps the
        // waits short.
        QApplication::setCursorFlashTime(60);
        const QString text = QStringLiteral("帮我找一个截图工具");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* lines = multiLine ? new QPlainTextEdit(text) : nullptr;
        auto* line = multiLine ? nullptr : new QLineEdit(text);
        // Only one of the two inputs exists in a row; this pointer and the two lambdas below hide
        // which one.
        QWidget* input = multiLine ? static_cast<QWidget*>(lines) : line;
        column->addWidget(input);
        const auto selected = [&] {
            return multiLine ? lines->textCursor().selectedText() : line->selectedText();
        };
        const auto shownText = [&] { return multiLine ? lines->toPlainText() : line->text(); };
        window.show();
        QApplication::setActiveWindow(&window);
        // An input gets the keyboard focus, and with it a blinking cursor, only in an active
        // window.
        QTRY_VERIFY(window.isActiveWindow());
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        if (multiLine)
            lines->selectAll();
        else
            line->selectAll();
        TimerCounter blinks(input);
        // The cursor has to be seen blinking first, or its silence later would mean nothing.
        QTRY_VERIFY(blinks.count >= 2);

        window.showMinimized();
        // The window still counts as active, so the cursor cannot have stopped through a loss of
        // focus.
        QVERIFY(window.isActiveWindow());
        const int held = blinks.count;
        QElapsedTimer away;
        away.start();
        // Used as a wait that keeps the event loop running: 6 × 60 = 360 ms, time for about a
        // dozen timer events if the cursor still blinked.
        QTRY_VERIFY(away.elapsed() > 6 * QApplication::cursorFlashTime());
        QCOMPARE(blinks.count, held);
        QCOMPARE(QApplication::focusWidget(), input);
        QCOMPARE(shownText(), text);
        QCOMPARE(selected(), text);

        window.showNormal();
        // Two further events show a blink that goes on, not a single late one.
        QTRY_VERIFY(blinks.count >= held + 2);
        QVERIFY(input->hasFocus());
        QCOMPARE(selected(), text);
        QApplication::setCursorFlashTime(flash);
    }

    void minimisedWindowIsOffScreen() {
        QWidget window;
        window.resize(200, 200);
        auto* child = new QWidget(&window);
        child->setGeometry(10, 10, 50, 50);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(ui::onScreen(child));
        window.setWindowState(Qt::WindowMinimized);
        // Asked without a retry: the answer follows the window state at once.
        QVERIFY(!ui::onScreen(child));
        // Hidden while minimised, so that after the restore the child's own state alone keeps it
        // off screen.
        child->hide();
        window.setWindowState(Qt::WindowNoState);
        QVERIFY(!ui::onScreen(child));
        // A null widget is a valid question, and the answer is no.
        QVERIFY(!ui::onScreen(nullptr));
    }
};

QTEST_MAIN(TestOnScreen)
#include "test_on_screen.moc"
