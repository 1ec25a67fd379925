/*
 * Drives the login sheet, the login page and the register page as a user would, by clicks and
 * keys, against a test backend. A test scripts the server's answers, opens a Pane, presses buttons
 * and then compares the requests the server logged, the toasts and the sign-in held by Api. Api,
 * the toast queue, the cat's line and the backend are shared by the whole run, so init() puts
 * sign-in, agreement and server scripts back before a test, and cleanup() lets the toasts finish
 * before the windows go. The answer of requireLogin() arrives through a shared slot that stays
 * empty while the sheet is undecided.
 */
#include "account/auth.h"

#include "core/api.h"
#include "core/prefs.h"
#include "core/theme.h"
#include "core/time_scale.h"
#include "demo/demo.h"
#include "mascot/cat_talk.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/sheet.h"
#include "ui/toast.h"
#include "ui/ui.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

#include <atomic>
#include <list>
#include <memory>
#include <optional>

namespace {

using dev::Request;
using dev::Response;

// A pane: a window holding a navigator with its first page.
struct Pane : bvtest::Pane {
    explicit Pane(QSize size = {1000, 720}) : bvtest::Pane(size) {}
    // Searches afresh on each call and gives null while no sheet is in the navigator, so tests use
    // it both to wait for the sheet and to see that it has gone.
    LoginSheet* sheet() const { return nav->findChild<LoginSheet*>(); }
};

// QVERIFY returns from tap() alone: for a null widget the test is marked failed, yet the calling
// test runs on to its next check.
void tap(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Takes a null root and answers null for it, so a lookup can stand inside QTRY_VERIFY while the
// sheet or the label does not exist yet.
template <class T = QWidget>
T* child(QWidget* root, const char* name) {
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Compares only the beginning of the text, and counts hidden labels too.
bool showsText(QWidget* root, const QString& start) {
    for (ElidedLabel* l : root->findChildren<ElidedLabel*>())
        if (l->text().startsWith(start)) return true;
    return false;
}

// Every toast that starts, in order.
struct Toasts {
    // Filled from construction on; toasts started earlier are not in it, so a test creates its
    // Toasts before the action it watches.
    QStringList texts;
    // Context object of the connection. It is declared after texts and so destroyed before it,
    // which cuts the connection while the list the lambda writes to still exists.
    QObject scope;
    Toasts() {
        QObject::connect(&ToastQueue::I(), &ToastQueue::started, &scope,
                         [this](const QString& t) { texts << t; });
    }
};

// The reason and the slot are taken by value because the coroutine outlives the call that started
// it: the frame keeps its own copies until the sheet has been decided, even if the test has
// dropped its slot by then.
QCoro::Task<> runRequire(QWidget* context, QString reason, std::shared_ptr<std::optional<bool>> out) {
    *out = co_await requireLogin(context, reason);
}

// The same shape serves as a stored sign-in for setAuth() and as the body of a server answer.
QJsonObject authRecord(const QString& token, const QJsonObject& user) {
    return QJsonObject{{"token", token}, {"user", user}};
}

}  // namespace

// QTest runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for its namesake. Helpers therefore stay outside the slots section, or
// they would be run as tests.
class TestAuth : public QObject {
    Q_OBJECT
    std::unique_ptr<bvtest::TestBackend> backend;
    // Made anew for each test, so the list of opened addresses starts empty and a refusal set by
    // one test does not reach the next.
    std::unique_ptr<bvtest::FakeUrlLauncher> launcher;

    // Keeps the panes alive until cleanup(), also when a failed check leaves the test early. The
    // references from newPane() stay good that long, however many panes are added.
    std::list<std::unique_ptr<Pane>> panes;

    dev::DevServer& server() { return backend->server(); }
    Pane& newPane(QSize size = {1000, 720}) { return *panes.emplace_back(std::make_unique<Pane>(size)); }

    // A null value clears the sign-in. waitFor() runs the event loop until that is done, so the
    // caller can rely on being signed out.
    void signOut() { QCoro::waitFor(Api::I().setAuth(QJsonValue())); }
    // Writes the stored choice that a sheet takes over when it opens; tests call it before open().
    void setAgree(bool agree) { Api::I().prefs().setBool("bv_agree", agree); }

    // Opens the sheet through requireLogin; the answer lands in the returned slot.
    std::shared_ptr<std::optional<bool>> open(Pane& pane, QString reason = {}) {
        auto out = std::make_shared<std::optional<bool>>();
        // Not awaited: with a sign-in present the slot is filled before this returns, otherwise it
        // stays empty until the sheet signs in or closes.
        runRequire(pane.root, reason, out);
        return out;
    }

    // Start answers with `url`; status answers pending until `ok` is set, then signs in.
    void scriptQr(const QString& url, std::shared_ptr<std::atomic<bool>> ok) {
        server().route("POST", "/auth/wechat/qr/start", [url](const Request&) {
            // The space and the plus are easily changed on the way through a query string;
            // qrFlowSignsInOnceAndCloses checks that the poll sends this state back unaltered.
            return Response::json(QJsonObject{{"url", url}, {"state", "st/1 +"}});
        });
        // The handler stays routed until the next init() clears it, which can be after the test
        // has returned. It therefore shares ownership of the flag instead of referring to a local.
        server().route("GET", "/auth/wechat/qr/status", [ok](const Request&) {
            if (!*ok) return Response::json(QJsonObject{{"status", "pending"}});
            QJsonObject answer = authRecord("qr-token", QJsonObject{{"id", 9}, {"name", "扫码用户"}});
            // A confirmed answer is one flat object: token and user stand beside the status.
            answer.insert("status", "ok");
            return Response::json(answer);
        });
    }

private Q_SLOTS:
    // The backend has to exist before Api is initialised. These settings hold for the whole run
    // and are not repeated in init().
    void initTestCase() {
        bvtest::initTestEnvironment();
        backend = std::make_unique<bvtest::TestBackend>(bvtest::TestBackend::WithDemo);
        QVERIFY(backend->ok());
        timescale::set(0);
        // At 10 ms a handful of polls arrives quickly, and a wait of 100 ms without a request
        // covers about ten missed ticks, enough to show that polling has stopped.
        LoginSheet::setPollIntervalForTests(10);
        QCoro::waitFor(Api::I().init());
    }
    // Runs before each data row too, not only before each test function. The log is cleared last,
    // so request counts start from zero.
    void init() {
        launcher = std::make_unique<bvtest::FakeUrlLauncher>();
        signOut();
        // Agreement is the normal case here; tests of the agreement itself turn it off again.
        setAgree(true);
        server().clearRoutes();
        server().clearScripts();
        server().clearLog();
    }
    void cleanup() {
        // A toast whose window goes while it leaves would hold up the later ones.
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        // The widgets are destroyed while the launcher they may call is still there.
        panes.clear();
        launcher.reset();
    }
    void cleanupTestCase() {
        // Api is taken down before the backend it was initialised against.
        Api::resetForTests();
        backend.reset();
    }

    // The checks are plain ones without a retry: no event loop runs after open(), so the slot must
    // already be filled when it returns, and no sheet may have been created.
    void signedInAnswersAtOnce() {
        QCoro::waitFor(Api::I().setAuth(authRecord("t-1", QJsonObject{{"id", 1}})));
        Pane& pane = newPane();
        auto out = open(pane);
        QVERIFY(out->has_value());
        QCOMPARE(**out, true);
        QVERIFY(!pane.sheet());
    }

    // A reason is built into the sentence: 使用网盘下载 becomes 登录后才能使用网盘下载哦. Without one the general
    // title is used.
    void titleFollowsReason_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << QString() << "登录Brivane";
        QTest::newRow("reason") << "使用网盘下载"
                                << "登录后才能使用网盘下载哦";
    }
    void titleFollowsReason() {
        QFETCH(QString, reason);
        QFETCH(QString, title);
        Pane& pane = newPane();
        auto out = open(pane, reason);
        QTRY_VERIFY(pane.sheet());
        // The title is checked twice, as the sheet computes it and as the label shows it.
        QCOMPARE(pane.sheet()->title(), title);
        QCOMPARE(child<ElidedLabel>(pane.sheet(), "loginTitle")->text(), title);
        // Closed without signing in: the gate answers false.
        closeSheet(pane.sheet());
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, false);
    }

    // Both ways to sign in are held back by the agreement, so the same checks run for either
    // button.
    void unagreedShakesAndSendsNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("wechat") << "wechatButton";
        QTest::newRow("password") << "passwordButton";
    }
    // Without agreement a press gives only feedback: a shake and a toast. The gate has to remain
    // undecided, since the user can still tick the box and go on.
    void unagreedShakesAndSendsNothing() {
        QFETCH(QString, button);
        setAgree(false);
        Toasts toasts;
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        LoginSheet* sheet = pane.sheet();
        QVERIFY(!sheet->agreed());
        tap(sheet->findChild<QWidget*>(button));
        QVERIFY(sheet->isShaking());
        QTRY_VERIFY(toasts.texts.contains("请先勾选同意用户协议和隐私政策"));
        // The pattern has no end anchor and so covers both the start request and the status polls.
        QCOMPARE(server().count("POST", "^/auth/wechat"), 0);
        // The sheet is still the top page, which shows that the password button did not push the
        // login page.
        QCOMPARE(pane.nav->top(), static_cast<QWidget*>(sheetOf(sheet)));
        QVERIFY(!out->has_value());
        QVERIFY(launcher->urls.isEmpty());
        QTRY_VERIFY(!sheet->isShaking());
        // While the sheet is not shaking the offset is zero even in mid-course, at p = 0.5.
        QCOMPARE(LoginSheet::shakeOffset(0.5, false), 0.0);
        // Closing lets the waiting requireLogin() finish before cleanup() destroys the pane.
        closeSheet(sheet);
        QTRY_VERIFY(out->has_value());
    }

    // The rows fit a swing of 8 pixels that fades with 1 - p and changes direction each sixth. At
    // p = 0.25, in the second sixth, that is -8 * 0.75 = -6; at 0.4, in the third, 8 * 0.6 = 4.8;
    // at 1 nothing is left.
    void shakeOffsets_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("dx");
        QTest::newRow("start") << 0.0 << 8.0;
        QTest::newRow("second sixth") << 0.25 << -6.0;
        QTest::newRow("third sixth") << 0.4 << 4.8;
        QTest::newRow("end") << 1.0 << 0.0;
    }
    void shakeOffsets() {
        QFETCH(double, p);
        QFETCH(double, dx);
        QCOMPARE(LoginSheet::shakeOffset(p, true), dx);
    }

    void agreementIsKept() {
        setAgree(false);
        {
            Pane& pane = newPane();
            auto out = open(pane);
            QTRY_VERIFY(pane.sheet());
            QWidget* box = child(pane.sheet(), "agreeBox");
            QWidget* row = child(pane.sheet(), "agreeRow");
            // QTest delivers the click to the widget it is given, not to a child under the point.
            // The box's centre is therefore converted to the row's coordinates and the row has to
            // recognise the spot.
            QTest::mouseClick(row, Qt::LeftButton, {}, box->mapTo(row, box->rect().center()));
            QVERIFY(pane.sheet()->agreed());
            // The choice is stored at the click, before the sheet closes and without any sign-in.
            QCOMPARE(Api::I().prefs().getBool("bv_agree"), true);
            closeSheet(pane.sheet());
            QTRY_VERIFY(out->has_value());
        }
        // A second pane gets a new sheet, so its tick can only come from the stored choice.
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        QVERIFY(pane.sheet()->agreed());
        // A link opens its legal page and leaves the box alone.
        tap(child(pane.sheet(), "termsLink"));
        QVERIFY(pane.sheet()->agreed());
        // Three levels: the pane's first page, the sheet and the legal page on top of it.
        QTRY_COMPARE(pane.nav->depth(), 3);
    }

    void qrFlowSignsInOnceAndCloses() {
        auto ok = std::make_shared<std::atomic<bool>>(false);
        scriptQr(server().url("/dev/qr?state=1"), ok);
        Toasts toasts;
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        // Becomes null when the sheet is deleted, which the last check of this test waits for.
        QPointer<LoginSheet> sheet = pane.sheet();
        tap(child(sheet, "wechatButton"));
        // Checked straight after the click, before the event loop can bring the server's answer.
        QVERIFY(sheet->busy());
        QCOMPARE(child<PillBtn>(sheet, "wechatButton")->label(), QStringLiteral("等待微信授权…"));
        const auto start = server().waitForRequest("POST", "^/auth/wechat/qr/start$");
        QVERIFY(start);
        // Compares the whole body, so an extra field would fail as well as a missing one.
        QCOMPARE(start->json().toObject(), QJsonObject({{"device", "BvApp windows"}}));
        QTRY_COMPARE(launcher->urls.size(), 1);
        QCOMPARE(launcher->urls.first(), QUrl(server().url("/dev/qr?state=1")));
        // Busy covers only the start request. Once the page has been launched the button is free
        // again, although the sheet goes on polling.
        QVERIFY(!sheet->busy());
        QVERIFY(child(sheet, "qrSection")->isVisible());
        // Pending answers are ignored; polling goes on.
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", 3));
        // queryValue() is compared with the state as the start answer gave it, which covers the
        // encoding in the query.
        QCOMPARE(server().last("GET", "^/auth/wechat/qr/status$")->queryValue("state"),
                 QStringLiteral("st/1 +"));
        QVERIFY(!sheet->error());
        QVERIFY(!Api::I().loggedIn());
        *ok = true;
        QTRY_VERIFY(Api::I().loggedIn());
        QCOMPARE(Api::I().token(), QStringLiteral("qr-token"));
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, true);
        QTRY_VERIFY(toasts.texts.contains("微信扫码登录成功"));
        const int polls = server().count("GET", "^/auth/wechat/qr/status$");
        // Asks for one request more than were counted and expects the wait to run out: a
        // successful sign-in must end the polling.
        QVERIFY(!server().waitForRequests("GET", "^/auth/wechat/qr/status$", polls + 1, 100));
        // Looked at after the wait above, so a second success toast from a late answer would have
        // been noticed.
        QCOMPARE(toasts.texts.count("微信扫码登录成功"), 1);
        QVERIFY(CatTalk::say().value());
        QCOMPARE(CatTalk::say().value()->text, QStringLiteral("欢迎回来～电脑端也登录好啦"));
        QVERIFY(CatTalk::say().value()->zap);
        QTRY_VERIFY(!sheet);
    }

    void slowPollIsNotOverlapped() {
        auto ok = std::make_shared<std::atomic<bool>>(false);
        scriptQr(server().url("/dev/qr"), ok);
        // Holds a poll open for 300 ms, twice as long as the 150 ms watched below, in which about
        // 15 ticks go by.
        server().script("GET", "^/auth/wechat/qr/status$",
                        Response::json(QJsonObject{{"status", "pending"}}).withDelay(300));
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        tap(child(pane.sheet(), "wechatButton"));
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", 1));
        // Ticks every 10 ms, but none while the first poll is out.
        QVERIFY(!server().waitForRequests("GET", "^/auth/wechat/qr/status$", 2, 150));
        // Once the slow answer is in, polling picks up again by itself.
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", 3));
        closeSheet(pane.sheet());
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, false);
        // Closing ends the polling.
        const int polls = server().count("GET", "^/auth/wechat/qr/status$");
        // A poll sent just as the sheet closed may still reach the server, so one more request is
        // allowed and only a second one would mean that polling goes on.
        QVERIFY(!server().waitForRequests("GET", "^/auth/wechat/qr/status$", polls + 2, 100));
    }

    // An empty text means that the failure is not shown: the server's pending message counts as
    // waiting, while a lost connection and other refusals are reported.
    void pollFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("pending message") << 0 << QString();
        QTest::newRow("connection failure") << 1 << "网络不太好，检查一下网络再试";
        QTest::newRow("server message") << 2 << "二维码已过期，请重新获取";
    }
    void pollFailures() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        auto ok = std::make_shared<std::atomic<bool>>(false);
        scriptQr(server().url("/dev/qr"), ok);
        if (kind == 0)
            server().script("GET", "^/auth/wechat/qr/status$", Response::error(425, "still pending"), 4);
        if (kind == 1) server().script("GET", "^/auth/wechat/qr/status$", Response::dropped(), 3);
        // The server's own message is shown as it came, so the same string is scripted and
        // expected.
        if (kind == 2) server().script("GET", "^/auth/wechat/qr/status$", Response::error(410, shown), 1);
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        LoginSheet* sheet = pane.sheet();
        tap(child(sheet, "wechatButton"));
        // Six requests outlast the scripted failures, of which there are four at most, so pending
        // answers have followed. In the 410 row the first poll fails and the later ones are
        // pending, yet the error must still be on screen: a pending answer does not wipe it.
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", 6));
        if (shown.isEmpty()) {
            QVERIFY(!sheet->error());
        } else {
            // value_or() turns a missing error into a failed comparison instead of reading an
            // empty optional.
            QCOMPARE(sheet->error().value_or(QString()), shown);
            QTRY_VERIFY(child<ElidedLabel>(sheet, "qrError"));
            QCOMPARE(child<ElidedLabel>(sheet, "qrError")->text(), shown);
        }
        // No failure ends the polling; the user may still confirm the scan.
        QVERIFY(sheet->polling());
        // The next "ok" still signs in.
        *ok = true;
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, true);
    }

    void qrOkWithoutTokenKeepsTheSignIn() {
        // An earlier sign-in is put in place so that the test can tell whether a useless answer
        // overwrites it.
        QCoro::waitFor(Api::I().setAuth(authRecord("before", QJsonObject{{"name", "原来"}})));
        server().route("POST", "/auth/wechat/qr/start", [this](const Request&) {
            return Response::json(QJsonObject{{"url", server().url("/dev/qr")}, {"state", "s"}});
        });
        // The status says ok, but there is neither token nor user to sign in with.
        server().route("GET", "/auth/wechat/qr/status", [](const Request&) {
            return Response::json(QJsonObject{{"status", "ok"}});
        });
        Toasts toasts;
        // The cat's line outlives a test and is not cleared by init(). Without this a greeting
        // left by qrFlowSignsInOnceAndCloses would fail the check below.
        CatTalk::say().set(std::nullopt);
        Pane& pane = newPane();
        // Signed in already, so the sheet is opened directly.
        showLoginSheet(pane.root);
        QTRY_VERIFY(pane.sheet());
        LoginSheet* sheet = pane.sheet();
        tap(child(sheet, "wechatButton"));
        QTRY_COMPARE(sheet->error().value_or(QString()), QStringLiteral("登录信息不完整，请重新登录"));
        QTRY_VERIFY(child<ElidedLabel>(sheet, "qrError"));
        const int polls = server().count("GET", "^/auth/wechat/qr/status$");
        // Two more polls after the error show that the sheet treats the answer as a failure and
        // keeps asking.
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", polls + 2));
        QCOMPARE(pane.sheet(), sheet);
        QCOMPARE(Api::I().token(), QStringLiteral("before"));
        QVERIFY(Api::I().me.value());
        QVERIFY(!toasts.texts.contains("微信扫码登录成功"));
        QVERIFY(!CatTalk::say().value());
        closeSheet(sheet);
    }

    // Only what is true is said: no "page opened" hint while no browser took the page.
    void qrHintOnlyWhenThePageOpened() {
        auto ok = std::make_shared<std::atomic<bool>>(false);
        scriptQr(server().url("/dev/qr"), ok);
        // The server's part succeeds here; only the launch of the browser is refused.
        launcher->succeed = false;
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        LoginSheet* sheet = pane.sheet();
        tap(child(sheet, "wechatButton"));
        QTRY_VERIFY(child<ElidedLabel>(sheet, "qrError"));
        QCOMPARE(child<ElidedLabel>(sheet, "qrError")->text(),
                 QStringLiteral("无法打开微信登录页面，请检查系统默认浏览器设置"));
        QVERIFY(!showsText(sheet, "微信官方登录页已打开"));
        // Without an opened page nobody can confirm the scan, so there is nothing to poll for.
        QVERIFY(!sheet->polling());
        // The browser takes it the second time: the hint replaces the error and the scan is
        // waited for.
        launcher->succeed = true;
        tap(child(sheet, "qrReopen"));
        QTRY_VERIFY(showsText(sheet, "微信官方登录页已打开"));
        // The error label is removed, not just hidden: the lookup would also find a hidden one.
        QVERIFY(!child(sheet, "qrError"));
        QVERIFY(!sheet->error());
        QVERIFY(sheet->polling());
        *ok = true;
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, true);
    }

    // The first two rows share a message because both end with no page opened. In the third the
    // server's text is passed on to the user.
    void startFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not a web address") << 0 << "无法打开微信登录页面，请检查系统默认浏览器设置";
        QTest::newRow("browser refuses") << 1 << "无法打开微信登录页面，请检查系统默认浏览器设置";
        QTest::newRow("server refuses") << 2 << "微信登录暂不可用";
    }
    void startFailures() {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        auto ok = std::make_shared<std::atomic<bool>>(false);
        // In kind 0 the start request succeeds but hands back a file address. The sheet has to
        // reject it by itself, and the launcher must not even be asked.
        scriptQr(kind == 0 ? QStringLiteral("file:///etc/passwd") : server().url("/dev/qr"), ok);
        if (kind == 1) launcher->succeed = false;
        if (kind == 2) server().script("POST", "^/auth/wechat/qr/start$", Response::error(503, shown), 1);
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        LoginSheet* sheet = pane.sheet();
        tap(child(sheet, "wechatButton"));
        QTRY_VERIFY(sheet->error());
        QCOMPARE(*sheet->error(), shown);
        QVERIFY(!sheet->busy());
        // The waiting text is gone and the button can be pressed for another try.
        QCOMPARE(child<PillBtn>(sheet, "wechatButton")->label(), QStringLiteral("微信一键登录"));
        QVERIFY(!sheet->polling());
        if (kind == 0) QVERIFY(launcher->urls.isEmpty());
        // The failure is on screen: under the page hint, or on its own before any page opened.
        auto* line =
            kind == 1 ? child<ElidedLabel>(sheet, "qrError") : child<ElidedLabel>(sheet, "startError");
        QTRY_VERIFY(line && line->isVisible());
        QCOMPARE(line->text(), shown);
        // No poll may come in 100 ms, about ten ticks, after a start that failed.
        QVERIFY(!server().waitForRequests("GET", "^/auth/wechat/qr/status$", 1, 100));
        closeSheet(sheet);
        QTRY_VERIFY(out->has_value());
    }

    // Scripts nothing, so the demo backend's own routes answer. The test plays the browser's part
    // and confirms the login with the state it finds in the launched address.
    void demoQrConfirmation() {
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        tap(child(pane.sheet(), "wechatButton"));
        QTRY_COMPARE(launcher->urls.size(), 1);
        const QString state = QUrlQuery(launcher->urls.first()).queryItemValue("state");
        QVERIFY(!state.isEmpty());
        // A second poll shows that the sheet is waiting in earnest before the confirmation is
        // sent.
        QVERIFY(server().waitForRequests("GET", "^/auth/wechat/qr/status$", 2));
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(server().url("/dev/qr/confirm")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QJsonObject confirm{{"state", state}, {"username", "demo"}, {"password", dev::demoPassword()}};
        QNetworkReply* reply = nam.post(req, QJsonDocument(confirm).toJson());
        // The retry runs the event loop, which the network reply needs to finish.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
        QTRY_VERIFY(out->has_value());
        QCOMPARE(**out, true);
        QCOMPARE(Api::I().me.value()->value("username").toString(), QStringLiteral("demo"));
    }

    void passwordRouteOpensLoginPage() {
        Pane& pane = newPane();
        auto out = open(pane);
        QTRY_VERIFY(pane.sheet());
        tap(child(pane.sheet(), "passwordButton"));
        QTRY_VERIFY(out->has_value());
        // The sheet has closed before the page opens: the gate answers false.
        QCOMPARE(**out, false);
        QTRY_VERIFY(qobject_cast<LoginPage*>(pane.nav->top()));
        // Waited for separately, since the sheet can still be in the tree when the login page is
        // already on top.
        QTRY_VERIFY(!pane.sheet());
    }

    // A name of blanks counts as empty, which shows that it is trimmed before the check.
    void loginRefusesEmptyFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("blank name") << "   "
                                    << "secret";
        QTest::newRow("no password") << "demo"
                                     << "";
    }
    void loginRefusesEmptyFields() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new LoginPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText(name);
        page->passwordField()->setText(password);
        tap(page->button());
        QTRY_VERIFY(toasts.texts.contains("请填写用户名和密码"));
        // Waits 50 ms instead of reading the count at once, so that a request sent a little later
        // would be caught.
        QVERIFY(!server().waitForRequests("POST", "^/auth/login$", 1, 50));
        QVERIFY(!page->busy());
    }

    void loginSendsBodyAndGreets_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("display name") << R"({"token":"a","user":{"name":"小明","username":"ming"}})"
                                      << "登录成功，欢迎 小明";
        // Only the display name greets: not the login name, not what was typed.
        QTest::newRow("login name only") << R"({"token":"a","user":{"username":"ming"}})"
                                         << "登录成功，欢迎 ";
        QTest::newRow("no user") << R"({"token":"a"})"
                                 << "登录成功，欢迎 ";
    }
    // Follows a successful login from the typed fields to the greeting, the page's result and its
    // removal.
    void loginSendsBodyAndGreets() {
        QFETCH(QString, answer);
        QFETCH(QString, greeting);
        const QJsonObject record = QJsonDocument::fromJson(answer.toUtf8()).object();
        server().route("POST", "/auth/login", [record](const Request&) { return Response::json(record); });
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new LoginPage;
        // Watches for the page's deletion; the plain pointer could not tell.
        QPointer<LoginPage> guard(page);
        auto result = std::make_shared<QVariant>();
        // The lambda captures nothing on purpose. Its closure is a temporary that is gone once the
        // call returns, while the coroutine is still suspended in push(); parameters are copied
        // into the frame and survive.
        [](Navigator* nav, QWidget* p, std::shared_ptr<QVariant> r) -> QCoro::Task<> {
            const Transition none = noTransition();
            *r = co_await nav->push(p, none);
        }(pane.nav, page, result);
        page->nameField()->setText("  demo  ");
        // The name is trimmed, so two blanks around demo are dropped. The password keeps its
        // blanks, because they may belong to it; the body compared below shows both.
        page->passwordField()->setText("  pass word ");
        tap(page->button());
        const auto req = server().waitForRequest("POST", "^/auth/login$");
        QVERIFY(req);
        QCOMPARE(
            req->json().toObject(),
            QJsonObject({{"username", "demo"}, {"password", "  pass word "}, {"device", "BvApp windows"}}));
        QTRY_VERIFY(Api::I().loggedIn());
        QTRY_VERIFY(toasts.texts.contains(greeting));
        // The page closes with true, which the opener receives as the result of push().
        QTRY_COMPARE(result->toBool(), true);
        QTRY_VERIFY(!guard);
    }

    // No route is set, so the demo backend itself refuses the password. The page must stay usable:
    // no longer busy, its label back, still on top.
    void loginFailureKeepsPage() {
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new LoginPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText("demo");
        page->passwordField()->setText("wrong-password");
        tap(page->button());
        QTRY_VERIFY(toasts.texts.contains("用户名或密码错误"));
        QTRY_VERIFY(!page->busy());
        QCOMPARE(page->button()->label(), QStringLiteral("登录"));
        QCOMPARE(pane.nav->top(), page);
        QVERIFY(!Api::I().loggedIn());
        QVERIFY(child<ElidedLabel>(page, "loginNote")->text().contains("127.0.0.1"));
    }

    void keyboardSignIn() {
        server().route("POST", "/auth/login", [](const Request&) {
            // The delay of 150 ms keeps the page busy long enough for the second Enter to fall
            // into the running request.
            return Response::json(authRecord("slow", QJsonObject{{"name", "慢"}})).withDelay(150);
        });
        Pane& pane = newPane();
        // focusWidget() is null unless a window of the application is active, so the window has to
        // be shown and activated before any key is sent.
        pane.window.show();
        QVERIFY(QTest::qWaitForWindowActive(&pane.window));
        auto* page = new LoginPage;
        pane.nav->push(page, noTransition());
        // The first field has the keyboard; Tab goes on to the password, Enter sends once.
        QTRY_COMPARE(QApplication::focusWidget(), page->nameField()->editor());
        QTest::keyClicks(QApplication::focusWidget(), "demo");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->passwordField()->editor());
        QTest::keyClicks(QApplication::focusWidget(), "x");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(page->busy());
        // Must be swallowed: the count below allows a single login request.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(Api::I().loggedIn());
        QCOMPARE(server().count("POST", "^/auth/login$"), 1);

        auto* join = new RegisterPage;
        pane.nav->push(join, noTransition());
        // The register page also gives the keyboard to its first field when it is pushed.
        QTRY_COMPARE(QApplication::focusWidget(), join->findChild<Field*>("registerName")->editor());
    }

    void repeatedPressWhileBusyIsIgnored() {
        server().route("POST", "/auth/login", [](const Request&) {
            // The slow answer leaves time for two further clicks while the first request is out.
            return Response::json(authRecord("slow", QJsonObject{{"name", "慢"}})).withDelay(150);
        });
        Pane& pane = newPane();
        auto* page = new LoginPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText("demo");
        page->passwordField()->setText("x");
        tap(page->button());
        // The page is busy within the click itself, so a following press has no gap to slip
        // through.
        QVERIFY(page->busy());
        QCOMPARE(page->button()->label(), QStringLiteral("登录中…"));
        tap(page->button());
        tap(page->button());
        QTRY_VERIFY(Api::I().loggedIn());
        QCOMPARE(server().count("POST", "^/auth/login$"), 1);
    }

    // A login already sent still counts after the user has left the page, but nothing is announced
    // for a page that is gone.
    void closedPageStillSignsInQuietly() {
        server().route("POST", "/auth/login", [](const Request&) {
            return Response::json(authRecord("late", QJsonObject{{"name", "迟到"}})).withDelay(150);
        });
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new LoginPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText("demo");
        page->passwordField()->setText("x");
        tap(page->button());
        // The page may go only after the request has reached the server; the 150 ms delay then
        // keeps the answer outstanding while it is popped.
        QVERIFY(server().waitForRequest("POST", "^/auth/login$"));
        pane.nav->pop();
        QTRY_VERIFY(Api::I().loggedIn());
        QCOMPARE(Api::I().token(), QStringLiteral("late"));
        // qWaitFor() answers true as soon as a toast starts, so the negation demands 100 ms
        // without one.
        QVERIFY(!QTest::qWaitFor([&] { return !toasts.texts.isEmpty(); }, 100));
    }

    // A 2xx answer that cannot sign in is a failure: the page stays and so does the
    // sign-in of before.
    void incompleteAnswersKeepTheSignIn_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        // Each bad answer is tried on both paths, six rows apiece. The path is part of the row
        // name to keep the names distinct.
        for (const char* path : {"/auth/login", "/auth/register"}) {
            const QString p = QString::fromLatin1(path);
            QTest::addRow("%s no token", path) << p << R"({"user":{"name":"x"}})";
            QTest::addRow("%s null token", path) << p << R"({"token":null,"user":{"name":"x"}})";
            QTest::addRow("%s empty token", path) << p << R"({"token":"","user":{"name":"x"}})";
            QTest::addRow("%s number token", path) << p << R"({"token":5})";
            QTest::addRow("%s user not a map", path) << p << R"({"token":"a","user":"x"})";
            QTest::addRow("%s not a map", path) << p << R"(["token","a"])";
        }
    }
    void incompleteAnswersKeepTheSignIn() {
        QFETCH(QString, path);
        QFETCH(QString, answer);
        QCoro::waitFor(Api::I().setAuth(authRecord("before", QJsonObject{{"name", "原来"}})));
        // The document has to be unwrapped by its kind: object() on an array document gives an
        // empty object, and the "not a map" rows would then send {} instead of the array.
        const QJsonValue body = QJsonDocument::fromJson(answer.toUtf8()).isArray()
                                    ? QJsonValue(QJsonDocument::fromJson(answer.toUtf8()).array())
                                    : QJsonValue(QJsonDocument::fromJson(answer.toUtf8()).object());
        server().route("POST", path, [body](const Request&) { return Response::json(body); });
        Toasts toasts;
        Pane& pane = newPane();
        // Both pages share this base, so the checks after the branch need not know which one was
        // opened.
        AuthPage* page = nullptr;
        if (path == "/auth/login") {
            auto* login = new LoginPage;
            login->nameField()->setText("demo");
            login->passwordField()->setText("x");
            page = login;
        } else {
            auto* reg = new RegisterPage;
            // These values pass the page's own checks; otherwise no request would go out and the
            // server's answer would not be tested.
            reg->nameField()->setText("demo2");
            reg->emailField()->setText("a@b.c");
            reg->passwordField()->setText("12345678");
            page = reg;
        }
        pane.nav->push(page, noTransition());
        tap(page->button());
        QTRY_VERIFY(toasts.texts.contains("登录信息不完整，请重新登录"));
        QTRY_VERIFY(!page->busy());
        QCOMPARE(pane.nav->top(), static_cast<QWidget*>(page));
        QCOMPARE(Api::I().token(), QStringLiteral("before"));
        // value_or() lets a lost user show up as an empty name and a failed comparison.
        QCOMPARE(Api::I().me.value().value_or(QJsonObject()).value("name").toString(),
                 QStringLiteral("原来"));
        // The success toasts of login and registration both contain 成功, so one search rules out
        // either.
        for (const QString& t : toasts.texts) QVERIFY2(!t.contains("成功"), qPrintable(t));
    }

    // The limits are tried from both sides: 31 characters are refused and 30 accepted, and a
    // password of seven is too short while eight will do.
    void registerChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        const QString badName = "用户名要 3–30 位字母、数字或下划线";
        QTest::newRow("two letters") << "ab"
                                     << "a@b.c"
                                     << "12345678" << badName;
        QTest::newRow("31 characters") << QString(31, 'a') << "a@b.c"
                                       << "12345678" << badName;
        QTest::newRow("chinese") << "小明明"
                                 << "a@b.c"
                                 << "12345678" << badName;
        // Email and password are both wrong in this row. Expecting the email's message fixes the
        // order of the checks, so the user hears of the upper field first.
        QTest::newRow("no at sign before short password") << "abc"
                                                          << "abc.com"
                                                          << "1234567"
                                                          << "请填写正确的邮箱";
        QTest::newRow("seven characters") << "abc"
                                          << "a@b.c"
                                          << "1234567"
                                          << "密码至少 8 位";
        // Dots and hyphens are accepted in a name, and blanks around it do not count: " a.b-c " is
        // judged as a.b-c.
        QTest::newRow("dot and hyphen accepted") << " a.b-c "
                                                 << "a@b.c"
                                                 << "12345678" << QString();
        QTest::newRow("30 characters") << QString(30, 'z') << "z@b.c"
                                       << "12345678" << QString();
    }
    void registerChecks() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        // The rule is tested first as a plain function; an empty string means accepted.
        QCOMPARE(RegisterPage::refusal(name, email, password), refusal);
        // Accepted rows end here. Only refused ones go through the page, to see that the message
        // appears and that nothing is sent.
        if (refusal.isEmpty()) return;
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new RegisterPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText(name);
        page->emailField()->setText(email);
        page->passwordField()->setText(password);
        tap(page->button());
        QTRY_VERIFY(toasts.texts.contains(refusal));
        QVERIFY(!server().waitForRequests("POST", "^/auth/register$", 1, 50));
    }

    // Registering from the login page signs the user in, so both pages have to close together and
    // leave only the pane's first page.
    void registerFromLoginClosesBoth() {
        Toasts toasts;
        Pane& pane = newPane();
        auto* login = new LoginPage;
        QPointer<LoginPage> loginGuard(login);
        pane.nav->push(login, noTransition());
        tap(child(login, "registerLink"));
        QTRY_VERIFY(qobject_cast<RegisterPage*>(pane.nav->top()));
        auto* page = qobject_cast<RegisterPage*>(pane.nav->top());
        page->nameField()->setText("  new.user-1 ");
        // The nickname may be left blank; it is trimmed to "" and still sent as a field.
        page->nicknameField()->setText("   ");
        page->emailField()->setText(" new@example.org ");
        // Only the password goes out as typed, with its leading blank; the name and the email lose
        // theirs.
        page->passwordField()->setText(" 12345678");
        tap(page->button());
        const auto req = server().waitForRequest("POST", "^/auth/register$");
        QVERIFY(req);
        QCOMPARE(req->json().toObject(), QJsonObject({{"username", "new.user-1"},
                                                      {"nickname", ""},
                                                      {"email", "new@example.org"},
                                                      {"password", " 12345678"},
                                                      {"device", "BvApp windows"}}));
        QTRY_VERIFY(Api::I().loggedIn());
        QTRY_VERIFY(toasts.texts.contains("注册成功，欢迎加入Brivane"));
        // Depth 1 means that the register page and the login page beneath it have both been
        // popped.
        QTRY_COMPARE(pane.nav->depth(), 1);
        QTRY_VERIFY(!loginGuard);
        QCOMPARE(Api::I().me.value()->value("username").toString(), QStringLiteral("new.user-1"));
    }

    // The fields pass the page's own checks, but the name demo already exists in the demo backend.
    // The server's message has to reach the user and the page stays open for another name.
    void registerRefusalByServerIsShown() {
        Toasts toasts;
        Pane& pane = newPane();
        auto* page = new RegisterPage;
        pane.nav->push(page, noTransition());
        page->nameField()->setText("demo");
        page->emailField()->setText("x@y.z");
        page->passwordField()->setText("12345678");
        tap(page->button());
        QTRY_VERIFY(toasts.texts.contains("该用户名已被注册"));
        QTRY_VERIFY(!page->busy());
        QCOMPARE(pane.nav->top(), page);
    }

    // Writes the sheet and the pages in both themes into BV_SHOT_DIR; skipped without it.
    void renderScreens() {
        const QString dir = qEnvironmentVariable("BV_SHOT_DIR");
        if (dir.isEmpty()) QSKIP("BV_SHOT_DIR not set");
        QDir().mkpath(dir);
        auto ok = std::make_shared<std::atomic<bool>>(false);
        scriptQr(server().url("/dev/qr"), ok);
        // A failing poll brings the error under the QR section, so that the sheet-qr picture shows
        // both.
        server().script("GET", "^/auth/wechat/qr/status$", Response::error(410, "二维码已过期，请重新获取"),
                        -1);
        for (bool dark : {false, true}) {
            C::assign(dark);
            for (int width : {1000, 700}) {
                // Each theme and width gets its own pane, created after the theme is assigned;
                // earlier ones stay until cleanup().
                Pane& pane = newPane({width, 720});
                auto out = open(pane, "使用网盘下载");
                QTRY_VERIFY(pane.sheet());
                const QString suffix = QString("-%1-%2.png").arg(dark ? "dark" : "light").arg(width);
                QVERIFY(bvtest::saveGrab(&pane.window, dir + "/sheet" + suffix));
                if (width == 1000) {
                    tap(child(pane.sheet(), "wechatButton"));
                    // The picture must wait for the error, which arrives only with the first
                    // poll's answer.
                    QTRY_VERIFY(pane.sheet()->error());
                    QVERIFY(bvtest::saveGrab(&pane.window, dir + "/sheet-qr" + suffix));
                }
                closeSheet(pane.sheet());
                QTRY_VERIFY(out->has_value());
                pane.nav->push(new LoginPage, noTransition());
                QVERIFY(bvtest::saveGrab(&pane.window, dir + "/login" + suffix));
                pane.nav->push(new RegisterPage, noTransition());
                QVERIFY(bvtest::saveGrab(&pane.window, dir + "/register" + suffix));
            }
        }
        // The theme is global, so the light one is put back for whatever runs next.
        C::assign(false);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(TestAuth)
#include "test_auth.moc"
