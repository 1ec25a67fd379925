// The in-app web page on a fake engine: its states, the error panel when the engine cannot
// start, and which addresses reach it.
#include "account/account_routes.h"
#include "account/web.h"
#include "core/theme.h"
#include "platform/web_view.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/in_app_web.h"
#include "ui/load_bar.h"
#include "ui/routes.h"

#include <qcoro/qcorosignal.h>

using namespace bvtest;

namespace {

// Opens the gate for the views that wait for it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// FakeEngine owns the log and each FakeView writes into it through a plain pointer, so made, gone
// and reloads can still be read after a view is destroyed. The events kept here are the callbacks
// the page handed to start(); tests call them to play the engine's part.
struct ViewLog {
    int made = 0;
    int gone = 0;
    int reloads = 0;
    QList<QUrl> loads;
    QColor background;
    WebView::Events events;
};

class FakeView : public WebView {
public:
    explicit FakeView(ViewLog* log) : _log(log), _widget(new QWidget) { ++_log->made; }
    ~FakeView() override {
        ++_log->gone;
        // The QPointer turns null when a parent widget has already deleted the widget, and
        // deleting null does nothing. The widget is therefore deleted once, whichever of the two
        // goes first.
        delete _widget.data();
    }
    QWidget* widget() const override { return _widget; }
    void setBackground(QColor color) override { _log->background = color; }
    void load(QUrl url) override { _log->loads << url; }
    void reload() override { ++_log->reloads; }

private:
    ViewLog* _log;
    QPointer<QWidget> _widget;
};

// Registers itself as the web engine for as long as it lives. Tests declare it before the pane:
// locals are destroyed in reverse order, so the page and its view go while the log they write to
// still exists.
class FakeEngine : public WebEngine {
public:
    FakeEngine() { setWebEngine(this); }
    ~FakeEngine() override { setWebEngine(nullptr); }
    bool hold = false;
    ViewLog log;
    Gate gate;

    QCoro::Task<std::unique_ptr<WebView>> start(WebView::Events events) override {
        // Without hold the coroutine runs through without suspending. With hold it stops here
        // until Gate::opened, and since events was taken by value it survives the wait in the
        // coroutine's frame.
        if (hold) co_await qCoro(&gate, &Gate::opened);
        log.events = std::move(events);
        co_return std::make_unique<FakeView>(&log);
    }
};

InAppWebPage* openPage(Pane& pane, const QString& url, const QString& title = QStringLiteral("GitHub")) {
    openInAppWeb(pane.root, url, title);
    // The page may arrive on the navigator later than the call returns. If the wait runs out, the
    // cast below gives null, which is why callers check the result first.
    waitFor([&pane] { return qobject_cast<InAppWebPage*>(pane.nav->top()) != nullptr; });
    return qobject_cast<InAppWebPage*>(pane.nav->top());
}

}  // namespace

class TestWebPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        initTestEnvironment();
        installAccountRoutes();
    }
    // Runs after each test, also after one that failed halfway, so the missing module path set by
    // engineThatCannotStart does not reach the tests that follow.
    void cleanup() { QtWebEngine::setModulePathForTests({}); }

    void addressesThatOpen_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("opened");  // "" = refused
        QTest::newRow("https") << "https://github.com/a/b"
                               << "https://github.com/a/b";
        QTest::newRow("scheme in capitals") << "HTTPS://github.com/a/b"
                                            << "https://github.com/a/b";
        QTest::newRow("blanks around") << "  http://127.0.0.1:9/web/help \n"
                                       << "http://127.0.0.1:9/web/help";
        QTest::newRow("ftp") << "ftp://example.com/file"
                             << "";
        QTest::newRow("bare host") << "github.com/a/b"
                                   << "";
        QTest::newRow("script") << "javascript:alert(1)"
                                << "";
        QTest::newRow("empty") << "   "
                               << "";
    }
    void addressesThatOpen() {
        QFETCH(QString, given);
        QFETCH(QString, opened);
        FakeEngine engine;
        ToastPane pane;
        openInAppWeb(pane.root, given, QStringLiteral("GitHub"));
        if (opened.isEmpty()) {
            // A refused address shows up in two ways: exactly one toast, and a navigator whose top
            // is still the root page.
            QTRY_COMPARE(pane.toasts, QStringList{QStringLiteral("链接格式不正确")});
            QCOMPARE(pane.nav->top(), pane.root);
            return;
        }
        QTRY_VERIFY(qobject_cast<InAppWebPage*>(pane.nav->top()));
        auto* page = qobject_cast<InAppWebPage*>(pane.nav->top());
        QCOMPARE(page->url(), opened);
        QTRY_COMPARE(engine.log.loads, QList<QUrl>{QUrl(opened)});
        QVERIFY(pane.toasts.isEmpty());
    }

    // Loading events drive the bar; the page's title replaces the given one while it has one.
    void readyPageFollowsItsEvents() {
        FakeEngine engine;
        Pane pane;
        InAppWebPage* page = openPage(pane, QStringLiteral("https://github.com/a/b"), QStringLiteral("a/b"));
        QVERIFY(page);
        QTRY_VERIFY(page->ready());
        QCOMPARE(engine.log.background, C::bg);
        QVERIFY(child(page, "webView"));
        QTRY_VERIFY(!child(page, "webSpinner"));
        LoadBar* bar = page->loadBar();
        QVERIFY(bar->isVisible());
        // Until the engine reports its first loading event there is no share to draw, so the bar
        // is visible with no value instead of 0.
        QCOMPARE(bar->share(), std::nullopt);

        engine.log.events.loadingChanged(true);
        // The start of loading counts as 25 of 100, which the bar receives as 25 / 100 = 0.25. The
        // end of loading gives 100 and hides the bar.
        QCOMPARE(page->progress(), 25);
        QCOMPARE(bar->share(), std::optional<double>(0.25));
        QVERIFY(bar->isVisible());
        engine.log.events.titleChanged(QStringLiteral("GitHub - a/b: 一个好用的工具"));
        QCOMPARE(page->topBar()->titleLabel()->text(), QStringLiteral("GitHub - a/b: 一个好用的工具"));
        engine.log.events.loadingChanged(false);
        QCOMPARE(page->progress(), 100);
        QVERIFY(!bar->isVisible());
        // A page without a title reports its address.
        engine.log.events.titleChanged(QStringLiteral("https://github.com/a/b"));
        // A title equal to the address is not shown; the bar falls back to the title given when
        // the page was opened, here a/b.
        QCOMPARE(page->topBar()->titleLabel()->text(), QStringLiteral("a/b"));

        tap(page->reloadButton());
        QCOMPARE(engine.log.reloads, 1);
        // Reloading goes to the view that is already there. A second view would raise made to 2.
        QCOMPARE(engine.log.made, 1);
    }

    // Another scheme the page tries leaves through the outside-link sheet, never directly.
    void otherSchemesGoToTheOutsideLinkSheet() {
        FakeEngine engine;
        FakeUrlLauncher launcher;
        QStringList asked;
        routes::setOpenUrl([&asked](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            asked << url;
            co_return;
        });
        Pane pane;
        InAppWebPage* page = openPage(pane, QStringLiteral("https://github.com/a/b"));
        QVERIFY(page);
        QTRY_VERIFY(page->ready());
        engine.log.events.outsideLink(QUrl(QStringLiteral("mailto:help@example.com")));
        // Compared without waiting: the recording coroutine never suspends, so it has finished by
        // the time outsideLink returns. The empty launcher list below shows that nothing went
        // round the sheet.
        QCOMPARE(asked, QStringList{QStringLiteral("mailto:help@example.com")});
        QVERIFY(launcher.urls.isEmpty());
        // The route outlives this test while the lambda holds a reference to the local list, so it
        // has to be taken back before the function ends.
        routes::setOpenUrl({});
    }

    // "刷新" before the view is up does nothing; closing the page while it starts releases
    // the view that arrives later and rebuilds nothing.
    void startingPage() {
        FakeEngine engine;
        // start() reads hold when the page calls it, so it must be set before the page is opened.
        engine.hold = true;
        Pane pane;
        QPointer<InAppWebPage> page = openPage(pane, QStringLiteral("https://github.com/a/b"));
        QVERIFY(page);
        QVERIFY(child(page, "webSpinner"));
        QVERIFY(page->loadBar()->isVisible());
        QCOMPARE(page->loadBar()->share(), std::nullopt);
        tap(page->reloadButton());
        QCOMPARE(engine.log.reloads, 0);
        QVERIFY(!page->ready());

        pane.nav->pop();
        QTRY_VERIFY(!page);
        // The page is already deleted when start() resumes. The view is still made and then
        // destroyed at once, which gives made 1, gone 1 and no load.
        emit engine.gate.opened();
        QTRY_COMPARE(engine.log.made, 1);
        QCOMPARE(engine.log.gone, 1);
        QVERIFY(engine.log.loads.isEmpty());
    }

    // Without the web view module: the panel with its way out, the running bar above it, and
    // a reload button that does nothing.
    void engineThatCannotStart() {
        FakeUrlLauncher launcher;
        // No FakeEngine is declared in this test, so the page meets the module loader itself, and
        // the path must be in place before the page asks for a view.
        QtWebEngine::setModulePathForTests(testHome() + QStringLiteral("/missing/webview.so"));
        Pane pane;
        InAppWebPage* page = openPage(pane, QStringLiteral("https://github.com/a/b"));
        QVERIFY(page);
        QTRY_VERIFY(page->error());
        QVERIFY(page->error()->contains(QStringLiteral("webengine_missing")));
        auto* title = child<ElidedLabel>(page, "webErrorTitle");
        QVERIFY(title);
        QTRY_VERIFY(title->isVisible());
        QCOMPARE(title->text(), QStringLiteral("内置浏览器暂时无法启动"));
        QCOMPARE(child<ElidedLabel>(page, "webErrorText")->text(), *page->error());
        QTRY_VERIFY(!child(page, "webSpinner"));
        QVERIFY(page->loadBar()->isVisible());
        QVERIFY(page->loadBar()->isRunning());
        QCOMPARE(page->progress(), 0);

        tap(page->reloadButton());
        QVERIFY(!page->ready());
        PillBtn* open = pill(page, QStringLiteral("使用系统浏览器打开"));
        QVERIFY(open);
        tap(open);
        // The button hands the page's own address straight to the launcher, unlike links inside a
        // page, which pass through the outside-link route.
        QCOMPARE(launcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://github.com/a/b"))});
    }
};

QTEST_MAIN(TestWebPage)
#include "test_web_page.moc"
