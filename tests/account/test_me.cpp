/*
 * Checks the account page in two layers: the pure functions that turn a user or membership record
 * into texts, and the page itself on a pane against the development server. A refresh, started by
 * opening the page, by pulling or by a change of the pulse, asks "/me" and puts the answer into
 * the session, from which the page shows its guest, member or administrator form. Session,
 * membership and unread count are process-wide, so they are put back before a test and tests sign
 * in themselves. The refresh tests script the server's answers, some of them delayed, to fix the
 * order in which they arrive.
 */
#include "account/me.h"

#include "account/auth.h"
#include "account/me_logic.h"
#include "account/me_session.h"
#include "account/vip.h"
#include "community/notifier.h"
#include "core/api.h"
#include "core/theme.h"
#include "demo/demo.h"
#include "support/api_support.h"
#include "support/demo_screen.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/cell_grid.h"
#include "ui/elided_label.h"
#include "ui/pull_refresh.h"
#include "ui/sheet.h"
#include "ui/small_controls.h"

#include <QJsonArray>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using bvtest::child;
using bvtest::obj;
using bvtest::tap;
using dev::Request;
using dev::Response;

// Disabled, mode "off" and no status is the combination that gives no membership row. The values
// are global, so without this a mode set by one test would show up in the next.
void resetVip() {
    Vip::enabled().set(false);
    Vip::mode().set("off");
    Vip::status().set(std::nullopt);
}

// Stores a session without asking the backend, so the token can be any text. Tests that use it
// script the answers of "/me" themselves.
void signIn(const QString& token, const QJsonObject& user) {
    apitest::await(Api::I().setAuth(QJsonObject{{"token", token}, {"user", user}}));
}

using bvtest::shownTexts;

// Changes of the page may still be waiting as posted events, so these run first. Visibility is
// asked relative to the root, which also works if the root itself is not on screen; a widget that
// doesn't exist counts as not shown.
bool shows(QWidget* root, const char* name) {
    bvtest::settlePosted();
    QWidget* w = child(root, name);
    return w && w->isVisibleTo(root);
}

// The shortcut of the grid with that label.
QWidget* shortcut(MePage* page, const QString& label) {
    // Shortcuts share one object name, so the accessible name tells them apart. Hidden ones are
    // passed over, and null comes back if the label isn't there.
    for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("meShortcut")))
        if (w->accessibleName() == label && w->isVisibleTo(page)) return w;
    return nullptr;
}

// The top page's name; for a sheet, its content's.
QString topName(Navigator* nav) {
    // A sheet without content falls through to its own name, and an empty navigator gives an empty
    // text.
    if (auto* sheet = qobject_cast<SheetPage*>(nav->top()); sheet && sheet->content())
        return sheet->content()->objectName();
    return nav->top() ? nav->top()->objectName() : QString();
}

}  // namespace

class TestMe : public bvtest::DemoScreenTest {
    Q_OBJECT

    bool startSignedIn() const override { return false; }
    void prepare() override {
        resetVip();
        Notifier::resetForTests();
    }

    // A pane with the me page as its first page.
    using MePane = bvtest::PagePane<MePage>;

private Q_SLOTS:

    // --- what the page shows of the records

    void figuresAndTexts_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<bool>("admin");
        QTest::newRow("all there")
            << obj("{'bio':'写代码','is_admin':true,'stats':{'topics':3,'favorites':12,"
                   "'comments':5,'submissions':1}}")
            << QStringList{"3", "12", "5", "1"} << "写代码" << true;
        // Missing stats give "0" for each figure, and an empty bio gets the same placeholder as a
        // missing one.
        QTest::newRow("no stats") << obj("{'bio':''}") << QStringList{"0", "0", "0", "0"}
                                  << "这个人很懒，什么都没写" << false;
        QTest::newRow("some figures") << obj("{'stats':{'favorites':2}}") << QStringList{"0", "2", "0", "0"}
                                      << "这个人很懒，什么都没写" << false;
        // Only a JSON true makes an administrator: the number 1 here and the text "true" below
        // both count as no.
        QTest::newRow("admin as 1") << obj("{'is_admin':1}") << QStringList{"0", "0", "0", "0"}
                                    << "这个人很懒，什么都没写" << false;
        QTest::newRow("admin as text") << obj("{'is_admin':'true'}") << QStringList{"0", "0", "0", "0"}
                                       << "这个人很懒，什么都没写" << false;
    }
    void figuresAndTexts() {
        QFETCH(QJsonObject, user);
        QFETCH(QStringList, figures);
        QFETCH(QString, bio);
        QFETCH(bool, admin);
        QStringList values, labels;
        for (const me::StatFigure& f : me::statFigures(user)) {
            values << f.value;
            labels << f.label;
        }
        QCOMPARE(values, figures);
        QCOMPARE(labels, (QStringList{"帖子", "收藏", "评论", "提交"}));
        QCOMPARE(me::bioText(user), bio);
        QCOMPARE(me::isAdmin(user), admin);
    }

    void membershipRows_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QJsonObject>("status");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("trailing");
        using K = me::MembershipRow::Kind;
        // The mode "donate" decides by itself; the enabled flag, false here, plays no part.
        QTest::newRow("donate though disabled")
            << "donate" << false << QJsonObject() << int(K::Donate) << "支持Brivane"
            << "请我们喝杯奶茶";
        QTest::newRow("off and disabled") << "off" << false << QJsonObject() << int(K::None) << ""
                                          << "";
        QTest::newRow("not a member") << "vip" << true << obj("{'vip':false}") << int(K::Vip) << "Brivane会员"
                                      << "了解";
        QTest::newRow("member") << "vip" << true << obj("{'vip':true,'days_left':23}") << int(K::Vip)
                                << "Brivane会员 · 还有 23 天"
                                << "续费";
        // As with the administrator flag, the text "true" is not a membership, so the 23 days are
        // ignored and the row reads as for a non-member.
        QTest::newRow("member as text")
            << "vip" << true << obj("{'vip':'true','days_left':23}") << int(K::Vip) << "Brivane会员"
            << "了解";
        // An unknown mode that is enabled is treated as a membership, not as off.
        QTest::newRow("odd mode, enabled") << "gold" << true << QJsonObject() << int(K::Vip) << "Brivane会员"
                                           << "了解";
    }
    void membershipRows() {
        QFETCH(QString, mode);
        QFETCH(bool, enabled);
        QFETCH(QJsonObject, status);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, trailing);
        // An empty record in the table stands for no status at all, so these rows cover a status
        // that hasn't come in yet.
        const auto row = me::membershipRow(
            mode, enabled, status.isEmpty() ? std::nullopt : std::optional<QJsonObject>(status));
        QCOMPARE(int(row.kind), kind);
        QCOMPARE(row.title, title);
        QCOMPARE(row.trailing, trailing);
    }

    void gridColumns() {
        // The switch lies just above 800: 801 gives eight columns in flatter cells, while 800
        // itself still gives four.
        QCOMPARE(me::gridPlan(801).columns, 8);
        QCOMPARE(me::gridPlan(801).ratio, 1.7);
        QCOMPARE(me::gridPlan(800).columns, 4);
        QCOMPARE(me::gridPlan(800).ratio, 1.25);
        // The page measures the grid's own width inside its card.
        MePane wide({1400, 900});
        QTRY_COMPARE(wide.page->gridColumns(), 8);
        MePane narrow({700, 900});
        QTRY_COMPARE(narrow.page->gridColumns(), 4);
        QWidget* grid = child(narrow.page, "meGrid");
        QTRY_VERIFY(grid->height() > 0);
        // place() belongs to CellGrid and not to QLayout, so the cast requires the grid's layout
        // to be exactly that type.
        auto* cells = static_cast<CellGrid*>(grid->layout());
        QCOMPARE(cells->place(grid->width()).size(), 8);
        // Index 4 is the fifth of eight cells; with four columns it starts the second row, so its
        // top lies below 0.
        QVERIFY(cells->place(grid->width()).at(4).top() > 0);  // two rows
    }

    // --- the page per state

    void guestForm() {
        MePane pane;
        MePage* page = pane.page;
        QVERIFY(shows(page, "guestCard"));
        // For a guest the bell doesn't exist at all, so code that uses bell() has to expect null.
        QVERIFY(!page->bell());
        QVERIFY(!shows(page, "accountCard"));
        QVERIFY(!shows(page, "consoleCard"));
        QVERIFY(!shows(page, "signOut"));
        QVERIFY(shownTexts(page).contains("登录Brivane"));
        QVERIFY(shownTexts(page).contains("Brivane开源集 · 人人可用的开源应用商店"));
        QVERIFY(bvtest::pill(page, "登录"));
        QVERIFY(bvtest::pill(page, "注册"));
        // Guests get all eight shortcuts too; whether an entry needs an account is decided only
        // when it is tapped.
        QCOMPARE(page->findChildren<QWidget*>("meShortcut").size(), 8);
        // Signed out, nothing is asked of "/me".
        QCOMPARE(server().count("GET", "/me"), 0);
    }

    void memberForm() {
        QVERIFY(apitest::signInDemo(backend()));
        MePane pane;
        MePage* page = pane.page;
        QTRY_VERIFY(server().count("GET", "/me") >= 1);
        QTRY_VERIFY(shows(page, "accountCard"));
        QVERIFY(!shows(page, "guestCard"));
        QVERIFY(!shows(page, "consoleCard"));
        QVERIFY(!shows(page, "adminTag"));
        QVERIFY(shows(page, "signOut"));
        QVERIFY(page->bell());
        QTRY_COMPARE(child<ElidedLabel>(page, "meName")->text(), QString("演示用户"));
        QCOMPARE(child<ElidedLabel>(page, "meBio")->text(), QString("喜欢折腾开源软件"));
        // The figures are the backend's counts of the demo account.
        dev::DemoState* st = server().demo();
        // The expected figures come from the server's own state, in the order the page shows them:
        // topics, favourites, comments, submissions.
        const QJsonObject stats = st->userRecord(*st->findUser(dev::kDemoUser)).value("stats").toObject();
        QStringList expected;
        for (const char* key : {"topics", "favorites", "comments", "submissions"})
            expected << QString::number(stats.value(key).toInt());
        // toInt() turns a missing key into 0, so four zeros could match a page that shows nothing
        // real. The fixed count of 4 comments rules that out.
        QCOMPARE(expected.at(2), QString("4"));
        const auto figures = [page] {
            // Lets a pending rebuild finish before the labels are read; labels of an earlier build
            // that are hidden by now are left out.
            QCoreApplication::sendPostedEvents();
            QStringList out;
            for (auto* v : page->findChildren<ElidedLabel*>("meStatValue"))
                if (v->isVisibleTo(page)) out << v->text();
            return out;
        };
        // The figures may change once more when the answer of "/me" arrives, so the comparison is
        // repeated until it holds.
        QTRY_COMPARE(figures(), expected);
    }

    void administratorRow() {
        QVERIFY(apitest::signInDemo(backend(), dev::kDemoAdmin));
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "consoleCard"));
        QVERIFY(shows(pane.page, "adminTag"));
        QVERIFY(shownTexts(pane.page).contains("审核投稿、处理举报、管理应用和会员"));
        tap(child(pane.page, "consoleCard"));
        QTRY_COMPARE(topName(pane.nav), QString("adminHome"));
    }

    // The answer of "/me" is what the page shows: a user who lost the flag loses the row.
    void refreshedUserRebuilds() {
        QVERIFY(apitest::signInDemo(backend(), dev::kDemoAdmin));
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "consoleCard"));
        // The answer keeps the account but sends is_admin as 1, which is not true, so the console
        // row and the tag have to go along with the name change.
        server().route("GET", "/me", [](const Request&) {
            return Response::json(obj("{'id':2,'name':'前站长','is_admin':1}"));
        });
        // The pulse is a counter whose value means nothing here; adding one makes it change, and
        // the change starts the refresh.
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QTRY_COMPARE(child<ElidedLabel>(pane.page, "meName")->text(), QString("前站长"));
        QVERIFY(!shows(pane.page, "consoleCard"));
        QVERIFY(!shows(pane.page, "adminTag"));
    }

    void membershipModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("row");
        QTest::newRow("donate") << "donate" << false << "donateRow";
        QTest::newRow("vip") << "vip" << true << "vipRow";
        QTest::newRow("off") << "off" << false << "";
    }
    void membershipModes() {
        QFETCH(QString, mode);
        QFETCH(bool, enabled);
        QFETCH(QString, row);
        // The demo's "/vip" would answer for itself; the values are set here instead.
        server().script("GET", "/vip", Response::error(503, "维护中"), -1);
        MePane pane;
        // The values are set after the page was built, so this also shows that an open page
        // follows the mode, the flag and the status.
        Vip::mode().set(mode);
        Vip::enabled().set(enabled);
        Vip::status().setAndNotify(obj("{'vip':true,'days_left':5}"));
        QCoreApplication::sendPostedEvents();
        // Both rows are checked in each case: donating and membership exclude each other, and
        // "off" must show neither.
        QCOMPARE(shows(pane.page, "donateRow"), row == "donateRow");
        QCOMPARE(shows(pane.page, "vipRow"), row == "vipRow");
        if (row == "vipRow") {
            QVERIFY(shownTexts(pane.page).contains("Brivane会员 · 还有 5 天"));
            // This test runs signed out, so the membership page opens for a guest as well, whereas
            // the donation below stops at the login sheet.
            tap(child(pane.page, "vipRow"));
            QTRY_COMPARE(topName(pane.nav), QString("vipPage"));
        } else if (row == "donateRow") {
            QVERIFY(shownTexts(pane.page).contains("请我们喝杯奶茶"));
            tap(child(pane.page, "donateRow"));
            // Donations ask a guest to sign in first.
            QTRY_VERIFY(pane.nav->findChild<LoginSheet*>());
        }
    }

    void bellBadge() {
        QVERIFY(apitest::signInDemo(backend()));
        // The count is set before the page exists, so the bell has to read the current value when
        // built; the change to 0 further down checks that it follows later ones.
        Notifier::unread().set(150);
        MePane pane;
        QVERIFY(pane.page->bell());
        QCOMPARE(pane.page->bell()->count(), 150);
        // The count itself stays 150; only the badge's text is capped.
        QCOMPARE(NBadge::text(150), QString("99+"));
        Notifier::unread().set(0);
        QCOMPARE(pane.page->bell()->count(), 0);
        QVERIFY(!pane.page->bell()->badge()->isVisibleTo(pane.page));
        tap(child(pane.page, "meBellButton"));
        QTRY_COMPARE(topName(pane.nav), QString("notificationsPage"));
    }

    // Guests are asked to sign in for the personal entries; history, downloads and the
    // accelerator open at once.
    void guestShortcuts_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("needsLogin");
        QTest::addColumn<QString>("opens");
        QTest::newRow("favourites") << "我的收藏" << true << "favsPage";
        QTest::newRow("topics") << "我的帖子" << true << "myTopicsPage";
        QTest::newRow("history") << "浏览历史" << false << "historyPage";
        // No page name is given for downloads, so for this entry only the deeper navigator is
        // checked.
        QTest::newRow("downloads") << "下载管理" << false << "";
        QTest::newRow("comments") << "我的评论" << true << "myCommentsPage";
        QTest::newRow("submissions") << "我的提交" << true << "mySubsPage";
        QTest::newRow("accelerator") << "加速服务" << false << "acceleratorPage";
        QTest::newRow("feedback") << "意见反馈" << true << "composeSheet";
    }
    void guestShortcuts() {
        QFETCH(QString, label);
        QFETCH(bool, needsLogin);
        QFETCH(QString, opens);
        MePane pane;
        const int base = pane.nav->depth();
        QWidget* entry = shortcut(pane.page, label);
        QVERIFY(entry);
        tap(entry);
        if (!needsLogin) {
            // One level more and no login sheet means the entry itself was opened.
            QTRY_COMPARE(pane.nav->depth(), base + 1);
            QVERIFY(!pane.nav->findChild<LoginSheet*>());
            if (!opens.isEmpty()) QCOMPARE(topName(pane.nav), opens);
            return;
        }
        QTRY_VERIFY(pane.nav->findChild<LoginSheet*>());
        // Signing in while the sheet is open lets the entry through once it closes.
        QVERIFY(apitest::signInDemo(backend()));
        // Closing the sheet is what lets the waiting entry go on. It looks at the session at that
        // moment, which is why the sign-in has to come first.
        closeSheet(pane.nav->findChild<LoginSheet*>());
        QTRY_COMPARE(topName(pane.nav), opens);
    }

    void loginSheetClosedOpensNothing() {
        MePane pane;
        const int base = pane.nav->depth();
        tap(shortcut(pane.page, "我的评论"));
        QTRY_VERIFY(pane.nav->findChild<LoginSheet*>());
        closeSheet(pane.nav->findChild<LoginSheet*>());
        QTRY_COMPARE(pane.nav->depth(), base);
        // The depth is back at its base as soon as the sheet is gone, but a page could still be
        // pushed right after. One more round of events gives that a chance to show.
        QCoreApplication::processEvents();
        QCOMPARE(pane.nav->depth(), base);
    }

    // --- refresh, 401 and the token race

    void unauthorisedTurnsIntoGuest() {
        QVERIFY(apitest::signInDemo(backend()));
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "accountCard"));
        // The page's own refresh at opening is older than the pulse's and its answer is dropped:
        // the refusal is meant for the pulse's.
        QVERIFY(server().waitForRequest("GET", "/me"));
        server().script("GET", "/me", Response::error(401, "请先登录"));
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QTRY_VERIFY(shows(pane.page, "guestCard"));
        QVERIFY(!Api::I().loggedIn());
        QVERIFY(!pane.page->bell());
        // A refusal turns the page into the guest form silently, without a toast.
        QCOMPARE(pane.toasts, QStringList());
    }

    void otherFailuresKeepTheUser() {
        QVERIFY(apitest::signInDemo(backend()));
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "accountCard"));
        server().script("GET", "/me", Response::error(500, "服务器开小差了"));
        // Awaiting the page's refresh means its outcome has been dealt with before the checks, so
        // "nothing changed" needs no waiting time.
        apitest::await(pane.page->_refreshMe());
        QVERIFY(Api::I().loggedIn());
        QCOMPARE(child<ElidedLabel>(pane.page, "meName")->text(), QString("演示用户"));
        QCOMPARE(pane.toasts, QStringList());
    }

    // An answer (or a refusal) to a request sent with a token that has since been replaced
    // is not about the current user.
    void lateAnswersOfAnotherToken_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("user answer") << 200;
        QTest::newRow("refusal") << 401;
    }
    void lateAnswersOfAnotherToken() {
        QFETCH(int, status);
        signIn("token-a", obj("{'id':1,'name':'甲'}"));
        // The answer comes late: meanwhile another account signs in.
        Response late =
            status == 200 ? Response::json(obj("{'id':1,'name':'甲（旧）'}")) : Response::error(401, "过期");
        // The delay keeps the request open long enough for the second sign-in to happen before its
        // answer.
        late.delayMs = 400;
        server().script("GET", "/me", late);
        QCoro::Task<> refresh = me::refreshMe();
        // The request has to be on its way with token-a before the account changes; otherwise it
        // could carry token-b and the answer would rightly apply.
        QVERIFY(server().waitForRequest("GET", "/me"));
        signIn("token-b", obj("{'id':2,'name':'乙'}"));
        apitest::await(std::move(refresh));
        // Neither answer may touch the new session: the 200 must not bring back the first user,
        // and the 401 must not sign out token-b. The user is checked both in the observable and
        // through user().
        QCOMPARE(Api::I().token(), QString("token-b"));
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("乙"));
        QCOMPARE(Api::I().user()->value("name").toString(), QString("乙"));
    }

    // A refresh answered after a newer one does not bring back what the newer one showed.
    void anOlderRefreshAnsweringLastIsDropped() {
        signIn("token-a", obj("{'id':1,'name':'甲'}"));
        Response old = Response::json(obj("{'id':1,'name':'甲（旧）'}"));
        old.delayMs = 400;
        // Scripted answers are used in the order they were added: the first request gets the slow,
        // old record and the second the quick, new one.
        server().script("GET", "/me", old);
        server().script("GET", "/me", Response::json(obj("{'id':1,'name':'甲（新）'}")));
        QCoro::Task<> first = me::refreshMe();
        // Without this wait the two requests could reach the server in either order and swap their
        // answers.
        QVERIFY(server().waitForRequest("GET", "/me"));
        QCoro::Task<> second = me::refreshMe();
        apitest::await(std::move(second));
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("甲（新）"));
        // Only now does the old answer arrive. The token is still the same, so comparing tokens
        // wouldn't catch it; the refresh has to know that a newer one was started.
        apitest::await(std::move(first));
        QCOMPARE(Api::I().me.value()->value("name").toString(), QString("甲（新）"));
    }

    // A refusal of the current token signs out also when a newer refresh answered first.
    void anOlderRefreshRefusedSignsOut() {
        signIn("token-a", obj("{'id':1,'name':'甲'}"));
        Response refused = Response::error(401, "过期");
        refused.delayMs = 300;
        // Same order as in the test above, but the late answer is a refusal. Being older only
        // discards a user record: a 401 for the token still in use says that the session is over,
        // whatever a newer answer said.
        server().script("GET", "/me", refused);
        server().script("GET", "/me", Response::json(obj("{'id':1,'name':'甲'}")));
        QCoro::Task<> first = me::refreshMe();
        QVERIFY(server().waitForRequest("GET", "/me"));
        QCoro::Task<> second = me::refreshMe();
        apitest::await(std::move(second));
        // The newer answer leaves the session signed in, so the sign-out below can only come from
        // the late refusal.
        QVERIFY(Api::I().loggedIn());
        apitest::await(std::move(first));
        QVERIFY(!Api::I().loggedIn());
    }

    // Two refreshes refused for the current token sign out once.
    void refusalSignsOutOnce() {
        signIn("token-a", obj("{'id':1,'name':'甲'}"));
        Response refused = Response::error(401, "过期");
        refused.delayMs = 100;
        // The script holds for two requests, so both refreshes are refused.
        server().script("GET", "/me", refused, 2);
        int changes = 0;
        QObject scope;
        // Connected after the sign-in, so that its change isn't counted. The session outlives the
        // test; scope ends the connection before the counter goes out of scope.
        connect(&Api::I().me, &ObservableBase::changed, &scope, [&] { ++changes; });
        QCoro::Task<> one = me::refreshMe();
        QCoro::Task<> two = me::refreshMe();
        // Both requests are out with the token before either refusal is handled. The first one
        // signs out, and the second then finds its token no longer current.
        QVERIFY(server().waitForRequests("GET", "/me", 2));
        apitest::await(std::move(one));
        apitest::await(std::move(two));
        QVERIFY(!Api::I().loggedIn());
        // Signing out twice would notify twice and rebuild the page for nothing.
        QCOMPARE(changes, 1);
    }

    void pullAndPulseRefresh() {
        QVERIFY(apitest::signInDemo(backend()));
        MePane pane;
        QTRY_COMPARE(server().count("GET", "/me"), 1);
        QTRY_VERIFY(server().count("GET", "/vip") >= 1);
        // Membership requests are compared with a count taken beforehand, since their exact number
        // isn't fixed as it is for "/me": one at opening, two after the pull, three after the
        // pulse.
        const int vipBefore = server().count("GET", "/vip");
        apitest::await(pane.page->scroll()->refresh());
        // Checked without waiting, because the pull ends only once "/me" has been answered. The
        // membership request isn't part of that and may come later, so it is waited for.
        QCOMPARE(server().count("GET", "/me"), 2);
        QTRY_VERIFY(server().count("GET", "/vip") > vipBefore);
        Api::I().pulse.set(Api::I().pulse.value() + 1);
        QTRY_COMPARE(server().count("GET", "/me"), 3);
        // "/me" is personal and never cached.
        QVERIFY(!apitest::await(Api::I()._row("/me")).has_value());
    }

    // --- sign-out

    void signOutTellsTheBackend() {
        QVERIFY(apitest::signInDemo(backend()));
        // Kept now because signing out clears it, while the logout request must still carry it.
        const QString token = Api::I().token();
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "signOut"));
        tap(child(pane.page, "signOut"));
        // The second tap falls into a sign-out that is already running. It must not start another
        // one, which the single toast and the single logout request below confirm.
        tap(child(pane.page, "signOut"));
        QTRY_VERIFY(shows(pane.page, "guestCard"));
        QVERIFY(!Api::I().loggedIn());
        const auto logout = server().waitForRequest("POST", "/auth/logout");
        QVERIFY(logout);
        QCOMPARE(logout->header("X-BV-Token"), token);
        QTRY_COMPARE(pane.toasts, QStringList{"已退出登录"});
        QCOMPARE(server().count("POST", "/auth/logout"), 1);
    }

    void signOutOffline() {
        QVERIFY(apitest::signInDemo(backend()));
        MePane pane;
        QTRY_VERIFY(shows(pane.page, "signOut"));
        // The sign-out has to finish on the device even though the logout request can't get
        // through: the stored user is removed and the same toast appears as with a server.
        _gateway.stop();  // nothing answers any more
        tap(child(pane.page, "signOut"));
        QTRY_VERIFY(shows(pane.page, "guestCard"));
        QVERIFY(!Api::I().loggedIn());
        QVERIFY(!Api::I().prefs().contains("bv_user"));
        QTRY_COMPARE(pane.toasts, QStringList{"已退出登录"});
    }
};

QTEST_MAIN(TestMe)
#include "test_me.moc"
