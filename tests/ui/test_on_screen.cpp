#include "ui/on_screen.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include "support/support.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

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
        auto* clock = new CountingSpinner(20);
        lay->addWidget(clock);
        auto* area = new QScrollArea;
        area->setFixedHeight(100);
        lay->addWidget(area);
        auto* content = new QWidget;
        content->setFixedSize(200, 2000);
        auto* far = new CountingSpinner(20, content);
        far->move(10, 1900);
        area->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(!ui::onScreen(far));
        QVERIFY(ui::onScreen(clock));
        const int before = far->paints;
        QTRY_VERIFY(clock->paints > 20);
        QVERIFY(far->paints <= before + 1);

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
        window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(!ui::onScreen(clock));
        const int held = clock->paints;
        QTRY_VERIFY(clock->paints <= held + 1);
        window.setWindowState(Qt::WindowNoState);
        QTRY_VERIFY(clock->paints > held + 5);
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
        QVERIFY(!ui::onScreen(child));
        child->hide();
        window.setWindowState(Qt::WindowNoState);
        QVERIFY(!ui::onScreen(child));
        QVERIFY(!ui::onScreen(nullptr));
    }
};

QTEST_MAIN(TestOnScreen)
#include "test_on_screen.moc"
