// The in-app web page on the real Qt WebEngine module, against the demo's web pages: what
// the view lets a page do and what it does not.
#include "account/account_routes.h"
#include "account/web.h"
#include "platform/web_view.h"
#include "support/api_support.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/in_app_web.h"
#include "ui/load_bar.h"
#include "ui/routes.h"

#include <QApplication>
#include <QFileInfo>

using namespace bvtest;

namespace {

QString titleOf(InAppWebPage* page) {
    return page ? page->topBar()->titleLabel()->text() : QString();
}

// A click in the middle of the page, where the test pages' one link lies.
void clickPage(InAppWebPage* page) {
    QWidget* view = page->view()->widget();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

}  // namespace

class TestWebView : public QObject {
    Q_OBJECT
    std::unique_ptr<TestBackend> _backend;
    std::unique_ptr<Pane> _pane;

    InAppWebPage* open(const QString& path) {
        openInAppWeb(_pane->root, _backend->site() + path, QStringLiteral("网页"));
        waitFor(
            [this] {
                auto* page = qobject_cast<InAppWebPage*>(_pane->nav->top());
                return page && page->ready() && page->progress() == 100;
            },
            30000);
        return qobject_cast<InAppWebPage*>(_pane->nav->top());
    }

private Q_SLOTS:
    void initTestCase() {
        initTestEnvironment();
        if (!QFileInfo::exists(QtWebEngine::modulePath())) QSKIP("built without Qt WebEngine");
        installAccountRoutes();
        _backend = std::make_unique<TestBackend>(TestBackend::WithDemo);
        QVERIFY(_backend->ok());
        apitest::freshApi();
        QVERIFY(apitest::initApi());
    }
    void init() {
        _pane = std::make_unique<Pane>(QSize(900, 640));
        _backend->server().clearLog();
    }
    void cleanup() { _pane.reset(); }
    void cleanupTestCase() {
        _pane.reset();
        Api::resetForTests();
        _backend.reset();
    }

    // The title bar shows the page's own title; the sign-in token never goes with the page.
    void titleFollowsThePage() {
        QVERIFY(apitest::signInDemo(*_backend));
        InAppWebPage* page = open(QStringLiteral("/web/help"));
        QVERIFY(page);
        QTRY_COMPARE(titleOf(page), QStringLiteral("Brivane 帮助中心"));
        QVERIFY(!page->loadBar()->isVisible());
        const auto asked = _backend->server().last(QStringLiteral("GET"), QStringLiteral("/web/help"));
        QVERIFY(asked);
        QVERIFY(!asked->hasHeader(QStringLiteral("X-BV-Token")));
    }

    // A link that asks for a new window opens in place; no window is added.
    void newWindowOpensInPlace() {
        InAppWebPage* page = open(QStringLiteral("/web/try/new-window"));
        QVERIFY(page);
        const int windows = int(QApplication::topLevelWidgets().size());
        clickPage(page);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(page), QStringLiteral("联系我们"), 15000);
        QCOMPARE(_pane->nav->top(), page);
        QCOMPARE(int(QApplication::topLevelWidgets().size()), windows);
    }

    // A link of another scheme is not followed: it goes to the outside-link sheet.
    void otherSchemeIsRefused() {
        QStringList asked;
        routes::setOpenUrl([&asked](QWidget*, QString url, std::optional<QString>) -> QCoro::Task<> {
            asked << url;
            co_return;
        });
        InAppWebPage* page = open(QStringLiteral("/web/try/other-scheme?to=mailto:help@example.com"));
        QVERIFY(page);
        QTRY_COMPARE(titleOf(page), QStringLiteral("其他链接"));
        clickPage(page);
        QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{QStringLiteral("mailto:help@example.com")}, 15000);
        QCOMPARE(titleOf(page), QStringLiteral("其他链接"));
        routes::setOpenUrl({});
    }

    // The page asks for the location and is told no at once.
    void permissionIsDenied() {
        InAppWebPage* page = open(QStringLiteral("/web/try/permission"));
        QVERIFY(page);
        QTRY_COMPARE_WITH_TIMEOUT(titleOf(page), QStringLiteral("位置：拒绝 1"), 15000);
    }
};

QTEST_MAIN(TestWebView)
#include "test_web_view.moc"
