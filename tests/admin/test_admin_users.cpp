/*
 * Checks user administration at three levels: the text and path helpers of admin::users, the
 * AdminUsersState that loads lists and adjusts days, and the AdminUsersPage driven by taps. Most
 * tests put canned routes on the local server with serveLists, then compare what the state or page
 * shows with the requests the server recorded. Three tests restart the gateway with the demo
 * backend and sign in as its admin, so paging, search and granted days run against its own data.
 * Loads are asynchronous, so a step usually waits for an expected first id, row count or text
 * before the next one starts.
 */
#include "admin/admin_tabs.h"
#include "admin/admin_users.h"
#include "admin/admin_users_logic.h"
#include "admin/admin_users_state.h"
#include "core/json.h"
#include "demo/vip.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/fields.h"
#include "ui/navigator.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace apitest;
using admin::users::Tab;
using bvtest::child;
using bvtest::obj;
using bvtest::tap;

namespace {

// The id is part of the name, so a row's text tells which page it came from: id 201 reads "用户201".
// There is no "wechat_bound" key, which is why the rows of these users say "暂无来源记录".
QJsonObject someUser(int id) {
    return QJsonObject{{"id", id},
                       {"name", QStringLiteral("用户%1").arg(id)},
                       {"registered", "2026-12-01 08:00:00"},
                       {"vip", false}};
}

// Ids run upward from `first` without gaps: someUsers(900, 3) gives 900, 901 and 902.
QJsonArray someUsers(int first, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) out.append(someUser(first + i));
    return out;
}

// The rows shown, by name.
QStringList rowNames(QWidget* page) {
    QStringList out;
    for (auto* row : page->findChildren<Brutal*>(QStringLiteral("adminUserRow"))) {
        // isVisibleTo() asks whether the row would show if the page did, so the result does not
        // depend on the window being on screen.
        if (!row->isVisibleTo(page)) continue;
        out << row->findChild<ElidedLabel*>(QStringLiteral("adminUserName"))->text();
    }
    return out;
}

int visibleCount(QWidget* page, const char* name) {
    int n = 0;
    // The bool adds 1 for a widget that would show with the page and 0 for a hidden one.
    for (auto* w : page->findChildren<QWidget*>(QLatin1String(name))) n += w->isVisibleTo(page);
    return n;
}

// The empty state's text, "" while there is none.
QString emptyText(QWidget* page) {
    auto* empty = child<Empty>(page, "adminUsersEmpty");
    // A missing widget and a hidden one both give "", so callers can poll this while the page is
    // still loading.
    return empty && empty->isVisibleTo(page) ? empty->textLabel()->text() : QString();
}

// "第 n 页" of the pager, "" while there is none.
QString pageText(QWidget* page) {
    auto* label = child<ElidedLabel>(page, "adminUsersPageNo");
    return label && label->isVisibleTo(page) ? label->text() : QString();
}

// Types `text` into the prompt on top and confirms it; false when no prompt came.
bool answer(bvtest::ToastPane& pane, const QString& text) {
    // The prompt opens some time after the tap that asked for it, so its field has to exist before
    // text can be set.
    if (!bvtest::waitFor([&pane] { return pane.inSheet("adminAskField") != nullptr; })) return false;
    static_cast<Field*>(pane.inSheet("adminAskField"))->setText(text);
    tap(pane.inSheet("adminAskOk"));
    // Waiting until the sheet is gone lets the caller tap the page below, and makes a prompt that
    // stays open count as a failure.
    return bvtest::waitFor([&pane] { return !pane.sheet(); });
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data"; the other
// slots run once.
class TestAdminUsers : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // Pages of 20 users; "has_more" until page `pages`. The members list has 3.
    void serveLists(int pages) {
        // `pages` is captured by value because the handler runs long after serveLists has
        // returned.
        backend().route("GET", "/admin/users", [pages](const dev::Request& r) {
            // The first id encodes the page: page 1 starts at 100, page 2 at 200. With `pages` at
            // 3, page 2 still reports more and page 3 does not.
            const int page = r.queryValue("page").toInt();
            return dev::Response::json(
                QJsonObject{{"items", someUsers(page * 100, 20)}, {"has_more", page < pages}});
        });
        // Members start at 900, clear of the user pages served here, so a first id also tells
        // which list is shown. This answer carries no "has_more".
        backend().route("GET", "/admin/members", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", someUsers(900, 3)}});
        });
    }

    // items() is null while a load runs and an empty list after a failed one, so both are ruled
    // out before first() is called. Returns false when the list never arrives.
    static bool shows(AdminUsersState& s, int firstId) {
        return bvtest::waitFor([&s, firstId] {
            return s.items() && !s.items()->isEmpty() && json::integer(s.items()->first(), "id") == firstId;
        });
    }

private Q_SLOTS:

    // ---------------------------------------------------------------- texts

    void days_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("days");  // 0: nothing is sent
        QTest::addColumn<QString>("why");
        QTest::newRow("thirty") << "30" << 30 << "";
        // Spaces around the number and a leading plus are accepted, while a space between digits
        // is refused further down.
        QTest::newRow("spaces and plus") << "  +7 " << 7 << "";
        QTest::newRow("negative") << "-30" << -30 << "";
        QTest::newRow("largest") << "3650" << 3650 << "";
        QTest::newRow("zero") << "0" << 0 << "天数是 0，会员没有调整";
        QTest::newRow("minus zero") << "-0" << 0 << "天数是 0，会员没有调整";
        QTest::newRow("letters") << "abc" << 0 << "天数要填整数，比如 30；减少填负数，比如 -30";
        QTest::newRow("decimal") << "1.5" << 0 << "天数要填整数，比如 30；减少填负数，比如 -30";
        QTest::newRow("inner space") << "3 0" << 0 << "天数要填整数，比如 30；减少填负数，比如 -30";
        QTest::newRow("empty") << "" << 0 << "没有填天数，会员没有调整";
        QTest::newRow("one too many") << "3651" << 0 << "一次最多调整 3650 天";
        QTest::newRow("too few") << "-3651" << 0 << "一次最多调整 3650 天";
        // A number too long for any integer type must still be reported as too large, not as "not
        // an integer".
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << 0 << "一次最多调整 3650 天";
        // This is 2^32 + 30. A conversion that kept only the low 32 bits would read it as 30 and
        // grant 30 days.
        QTest::newRow("beyond 32 bits") << "4294967326" << 0 << "一次最多调整 3650 天";
    }
    void days() {
        QFETCH(QString, answer);
        QFETCH(int, days);
        QFETCH(QString, why);
        const admin::users::DayCount d = admin::users::parseDays(answer);
        QCOMPARE(d.days.value_or(0), days);
        QCOMPARE(d.why, why);
        // value_or(0) above cannot tell "no value" from a parsed zero. This line can: a refused
        // answer must hold no value at all, not 0.
        QCOMPARE(d.days.has_value(), days != 0);
    }

    // A dismissed prompt arrives as nullopt and stays silent, unlike a confirmed empty answer "",
    // which gets a reason to show.
    void dismissedPromptSaysNothing() {
        const admin::users::DayCount d = admin::users::parseDays(std::nullopt);
        QVERIFY(!d.days);
        QVERIFY(d.why.isEmpty());
        // The sign chooses the wording and is then dropped from the number, so -30 does not read
        // as "minus 30 days removed".
        QCOMPARE(admin::users::grantedText(-30), QString("已减少 30 天"));
        QCOMPARE(admin::users::grantedText(30), QString("已赠送 30 天会员"));
    }

    void paths() {
        // An empty search leaves "q" out of the path altogether.
        QCOMPARE(admin::users::listPath(Tab::Users, "", 1), QString("/admin/users?page=1"));
        // The search is form-encoded: the space becomes "+" and "&" becomes "%26", so typed text
        // cannot begin a query parameter of its own.
        QCOMPARE(admin::users::listPath(Tab::Users, "小 王&x", 3),
                 QString("/admin/users?q=%E5%B0%8F+%E7%8E%8B%26x&page=3"));
        // The members list is neither searched nor paged, so both arguments are dropped.
        QCOMPARE(admin::users::listPath(Tab::Members, "ignored", 4), QString("/admin/members"));
    }

    void rowTexts_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<bool>("membersTab");
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("dateLine");
        QTest::addColumn<QString>("wechat");
        // 23:59:59 UTC on 3 February is 07:59:59 on the 4th in Shanghai, hence the later date in
        // the expected line.
        QTest::newRow("member with days")
            << obj("{'vip':true,'until':'2027-02-03 23:59:59','days_left':30,'wechat_bound':true,"
                   "'wechat_nickname':'小满'}")
            << false << true << "到期 2027-02-04（剩 30 天）"
            << "已绑定微信 · 小满";
        // On the members tab a user counts as a member without any "vip" key. Without "days_left"
        // the bracket disappears instead of showing 0, and an empty nickname gets a placeholder.
        QTest::newRow("members tab, days absent, empty nickname")
            << obj("{'until':'2027-02-03 23:59:59','wechat_bound':true,'wechat_nickname':''}") << true << true
            << "到期 2027-02-04"
            << "已绑定微信 · 暂无昵称";
        // On the users tab only a JSON true makes a member; the number 1 does not.
        QTest::newRow("vip as 1 is no member")
            << obj("{'vip':1,'registered':'2026-05-01 10:00:00','wechat_bound':false}") << false << false
            << "注册于 2026-05-01"
            << "未绑定微信";
        // A missing "wechat_bound" means nothing was recorded, which reads differently from a
        // recorded "not bound". A date that cannot be read becomes a dash.
        QTest::newRow("no binding recorded") << obj("{'registered':'bad'}") << false << false << "注册于 —"
                                             << "暂无来源记录";
        QTest::newRow("binding null counts as recorded")
            << obj("{'wechat_bound':null}") << false << false << "注册于 —"
            << "未绑定微信";
    }
    void rowTexts() {
        QFETCH(QJsonObject, user);
        QFETCH(bool, membersTab);
        QFETCH(bool, member);
        QFETCH(QString, dateLine);
        QFETCH(QString, wechat);
        // Dates are read in UTC and shown in local time.
        qputenv("TZ", "Asia/Shanghai");
        const bool m = admin::users::isMember(user, membersTab ? Tab::Members : Tab::Users);
        QCOMPARE(m, member);
        // The membership found above selects the line: members get their expiry date, others the
        // day they registered.
        QCOMPARE(admin::users::dateLine(user, m), dateLine);
        QCOMPARE(admin::users::wechatLine(user), wechat);
    }

    void detailTexts() {
        qputenv("TZ", "Asia/Shanghai");
        // The time is chosen to cross a year: 20:00 UTC on 31 December is 04:00 on 1 January 2027
        // in Shanghai.
        const QJsonObject full =
            obj("{'name':'林小满','login':'linxiaoman','registered':'2026-12-31 "
                "20:00:00','registration_source':'website',"
                "'client_platform':'mobile','wechat_nickname':'小满','roles':['subscriber','editor']}");
        QCOMPARE(admin::users::detailTitle(full), QString("林小满"));
        QCOMPARE(admin::users::detailLines(full),
                 QStringList({"用户名 linxiaoman", "注册时间 2027-01-01", "注册来源 网站 · 最近客户端 手机端",
                              "微信昵称 小满", "角色 subscriber、editor"}));
        QCOMPARE(admin::users::grantTitle(full), QString("给 林小满 调整会员天数"));

        // Codes without a known wording, here "qq" and "tv", read as "no record" and are not shown
        // raw. Missing fields and an empty nickname become a dash.
        const QJsonObject bare =
            obj("{'registration_source':'qq','client_platform':'tv','wechat_nickname':''}");
        QCOMPARE(admin::users::detailTitle(bare), QString("用户详情"));
        QCOMPARE(admin::users::detailLines(bare),
                 QStringList({"用户名 —", "注册时间 —", "注册来源 暂无记录 · 最近客户端 暂无记录",
                              "微信昵称 —", "角色 —"}));
        // Index 2 is the line that joins the registration source and the last client.
        QCOMPARE(
            admin::users::detailLines(obj("{'registration_source':'wechat','client_platform':'desktop'}"))
                .at(2),
            QString("注册来源 微信 · 最近客户端 电脑端"));
        QCOMPARE(admin::users::detailLines(obj("{'registration_source':'app'}")).at(2),
                 QString("注册来源 客户端 · 最近客户端 暂无记录"));
    }

    // ---------------------------------------------------------------- the lists

    void opensOnUsersPageOne() {
        serveLists(3);
        AdminUsersState s;
        QCOMPARE(s.tab(), Tab::Users);
        s.load();
        // The event loop has not run since load(), so no answer can have been handled yet: a null
        // list stands for "loading".
        QVERIFY(!s.items());
        QVERIFY(shows(s, 100));
        QCOMPARE(s.page(), 1);
        QVERIFY(s.hasMore());
        QCOMPARE(backend().last("GET", "/admin/users")->rawQuery, QString("page=1"));
        // Console answers never reach the cache.
        QVERIFY(!bvtest::await(Api::I()._row("/admin/users?page=1")));
    }

    void pagingAndSearch() {
        serveLists(2);
        AdminUsersState s;
        s.load();
        QVERIFY(shows(s, 100));
        s.load(2);
        QVERIFY(shows(s, 200));
        QCOMPARE(s.page(), 2);
        QVERIFY(!s.hasMore());

        // The search starts while page 2 is shown, so seeing id 100 again proves that a new search
        // goes back to page 1.
        s.searchFor("阿杰");
        QVERIFY(shows(s, 100));
        QCOMPARE(s.page(), 1);
        QCOMPARE(s.search(), QString("阿杰"));
        QCOMPARE(backend().last("GET", "/admin/users")->queryValue("q"), QString("阿杰"));

        // A tab, the current one too, clears the search.
        s.selectTab(Tab::Users);
        QVERIFY(shows(s, 100));
        QVERIFY(s.search().isEmpty());
        QVERIFY(!backend().last("GET", "/admin/users")->hasQuery("q"));

        // A search from the members tab goes to the users tab.
        s.selectTab(Tab::Members);
        QVERIFY(shows(s, 900));
        // Even an empty search leaves the members tab, because only the users list can be
        // searched.
        s.searchFor("");
        QVERIFY(shows(s, 100));
        QCOMPARE(s.tab(), Tab::Users);
    }

    void failedPageKeepsItsNumber() {
        serveLists(3);
        AdminUsersState s;
        QSignalSpy failed(&s, &AdminUsersState::failed);
        s.load();
        QVERIFY(shows(s, 100));
        // The scripted answer is used ahead of the route from serveLists, so the request for page
        // 2 fails.
        backend().script("GET", "/admin/users", dev::Response::error(500, "数据库忙"));
        s.load(2);
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QString("数据库忙"));
        // After a failure the list is empty, not null, which ends the loading state. Page number
        // and "has more" still describe page 1, the last page that loaded.
        QVERIFY(s.items() && s.items()->isEmpty());
        QCOMPARE(s.page(), 1);
        QVERIFY(s.hasMore());

        // An answer that is not a map fails too.
        backend().script("GET", "/admin/members", dev::Response::json(QJsonArray{1, 2}));
        s.selectTab(Tab::Members);
        QTRY_COMPARE(failed.size(), 2);
    }

    // Only the last switch shows, whichever answer comes last.
    void quickSwitchesShowTheLastOnly() {
        serveLists(3);
        // This replaces the users route with one that answers 300 ms late, so the members answer
        // overtakes it.
        backend().route("GET", "/admin/users", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", someUsers(100, 20)}}).withDelay(300);
        });
        AdminUsersState s;
        // The task of the first load is kept so that it can be awaited below. Without that wait
        // the checks could pass before the late answer had a chance to overwrite the members.
        auto late = s.selectTab(Tab::Users);
        s.selectTab(Tab::Members);
        bvtest::await(std::move(late));
        QVERIFY(shows(s, 900));
        QCOMPARE(s.tab(), Tab::Members);
        QCOMPARE(s.items()->size(), 3);

        // A failure of a superseded load is dropped as well.
        QSignalSpy failed(&s, &AdminUsersState::failed);
        // Same race with an error: the late 500 belongs to a load that the switch to members has
        // already replaced.
        backend().script("GET", "/admin/users", dev::Response::error(500, "慢了").withDelay(300));
        auto lateFailure = s.selectTab(Tab::Users);
        s.selectTab(Tab::Members);
        bvtest::await(std::move(lateFailure));
        QVERIFY(shows(s, 900));
        // This count means something only because the late failure was awaited first.
        QCOMPARE(failed.size(), 0);
    }

    // ---------------------------------------------------------------- membership days

    void adjustingSendsTheDaysAndShowsPageOne() {
        serveLists(3);
        backend().route("POST", "/admin/users/([0-9]+)/vip", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}});
        });
        AdminUsersState s;
        // Search and page 3 are both set beforehand, so the end of the test can show that the
        // adjustment keeps the search but resets the page.
        s.searchFor("小");
        QVERIFY(shows(s, 100));
        s.load(3);
        QVERIFY(shows(s, 300));
        // adjust() resolves to a message on failure and to nothing on success. Id 317 lies on page
        // 3, whose ids run from 300 to 319.
        const std::optional<QString> failure = bvtest::await(s.adjust(someUser(317), -30));
        QVERIFY(!failure);
        const auto post = backend().last("POST", "/admin/users/317/vip");
        QVERIFY(post);
        QCOMPARE(post->json().toObject(), QJsonObject({{"days", -30}}));
        QVERIFY(shows(s, 100));
        QCOMPARE(s.page(), 1);
        QCOMPARE(backend().last("GET", "/admin/users")->queryValue("q"), QString("小"));
    }

    void failedAdjustmentSaysWhy() {
        serveLists(1);
        backend().route("POST", "/admin/users/([0-9]+)/vip", [](const dev::Request&) {
            return dev::Response::error(400, "TA 现在不是会员，没有天数可以减少");
        });
        AdminUsersState s;
        s.load();
        QVERIFY(shows(s, 100));
        // Counted after the first list has arrived, so any extra request later on must come from
        // the adjustment.
        const int loads = backend().count("GET", "/admin/users");
        // value_or("") turns an unexpected success into a failed comparison, where reading an
        // empty optional would be undefined.
        QCOMPARE(bvtest::await(s.adjust(someUser(101), -5)).value_or(""),
                 QString("TA 现在不是会员，没有天数可以减少"));
        // A refused adjustment leaves the list as it is and does not load it again.
        QCOMPARE(backend().count("GET", "/admin/users"), loads);
    }

    // The demo backend: days given in the console are the member's days in "/vip".
    void demoDaysReachTheMembership() {
        // The demo backend has to be running before the sign-in, and `st` is taken from the server
        // only after this start.
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInDemo(*_gateway.backend, dev::kDemoAdmin));
        dev::DemoState* st = _gateway.backend->server().demo();
        const qint64 demoId = st->findUser(dev::kDemoUser)->id;
        AdminUsersState s;
        s.searchFor("demo");
        QTRY_VERIFY(s.items() && s.items()->size() == 1);
        QCOMPARE(s.items()->first().value("vip"), QJsonValue(false));

        QVERIFY(!bvtest::await(s.adjust(s.items()->first(), 30)));
        QTRY_VERIFY(s.items() && s.items()->size() == 1);
        QCOMPARE(s.items()->first().value("vip"), QJsonValue(true));
        QCOMPARE(json::integer(s.items()->first(), "days_left"), 30);
        {
            // The demo state is read under its mutex. The extra braces release it before the next
            // adjustment goes to the server.
            std::lock_guard g(st->mutex());
            QCOMPARE(dev::vipStatus(dev::vipOf(*st), demoId).value("days_left").toInt(), 30);
        }
        QVERIFY(!bvtest::await(s.adjust(s.items()->first(), -10)));
        // 30 - 10 leaves 20. The days are part of the wait because the row from before the
        // adjustment also makes a list of one.
        QTRY_VERIFY(s.items() && s.items()->size() == 1 &&
                    json::integer(s.items()->first(), "days_left") == 20);

        // Members first to lapse come first, and the demo user is one now.
        s.selectTab(Tab::Members);
        QTRY_VERIFY(s.items() && !s.items()->isEmpty());
        bool listed = false;
        // The demo user may stand anywhere in the list, since other members can lapse sooner; only
        // being listed is checked.
        for (const QJsonObject& u : *s.items()) listed |= json::integer(u, "id") == demoId;
        QVERIFY(listed);

        // The backend refuses what the console would never send.
        for (const QJsonValue& days : {QJsonValue(0), QJsonValue(3651), QJsonValue(1.5), QJsonValue("30")}) {
            const auto e = apitest::failureOf(Api::I().post(QStringLiteral("/admin/users/%1/vip").arg(demoId),
                                                            QJsonObject{{"days", days}}));
            QVERIFY(e);
            QCOMPARE(e->status, 400);
        }
    }

    void demoPagesAndSearch() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInDemo(*_gateway.backend, dev::kDemoAdmin));
        AdminUsersState s;
        s.load();
        // The demo data must hold more than 20 and at most 40 users: the first page is full with
        // more to come, the second is the last and not empty.
        QTRY_VERIFY(s.items() && s.items()->size() == 20);
        QVERIFY(s.hasMore());
        s.load(2);
        QTRY_VERIFY(s.items() && s.page() == 2);
        QVERIFY(!s.items()->isEmpty());
        QVERIFY(!s.hasMore());
        s.searchFor("小满");
        QTRY_VERIFY(s.items() && s.items()->size() == 1);
        QCOMPARE(json::str(s.items()->first(), "login"), QString("linxiaoman"));
    }

    // ---------------------------------------------------------------- the screen

    void screenListsPagesAndMembers() {
        serveLists(2);
        bvtest::ToastPane pane;
        auto* page = new AdminUsersPage;
        pane.nav->push(page, noTransition());
        // The ring is looked for before the event loop runs, while the first load is still open.
        QVERIFY(child(page, "adminRing"));
        QTRY_COMPARE(rowNames(page).size(), 20);
        QCOMPARE(rowNames(page).first(), QString("用户100"));
        auto* tabs = child<admin::Tabs>(page, "adminTabs");
        QCOMPARE(tabs->current(), QString("users"));
        QCOMPARE(pageText(page), QString("第 1 页"));
        // serveLists(2) puts page 1 at the lower end, with one page after it, so only the forward
        // button works here; on page 2 it is the reverse.
        QVERIFY(!child(page, "adminUsersPrev")->isEnabled());
        QVERIFY(child(page, "adminUsersNext")->isEnabled());
        QCOMPARE(visibleCount(page, "adminUserTag"), 0);
        QCOMPARE(visibleCount(page, "adminUserWechat"), 20);
        QCOMPARE(child<ElidedLabel>(page, "adminUserWechat")->text(), QString("暂无来源记录"));

        tap(child(page, "adminUsersNext"));
        // value(0) gives an empty string while the rows are being replaced, where first() must not
        // be called on an empty list.
        QTRY_COMPARE(rowNames(page).value(0), QString("用户200"));
        QCOMPARE(pageText(page), QString("第 2 页"));
        QVERIFY(child(page, "adminUsersPrev")->isEnabled());
        QVERIFY(!child(page, "adminUsersNext")->isEnabled());
        tap(child(page, "adminUsersPrev"));
        QTRY_COMPARE(rowNames(page).value(0), QString("用户100"));

        // Members: every row tagged, no pager and no WeChat line.
        tap(tabs->chips().at(0));
        QTRY_COMPARE(rowNames(page).size(), 3);
        QCOMPARE(tabs->current(), QString("members"));
        QCOMPARE(visibleCount(page, "adminUserTag"), 3);
        QCOMPARE(visibleCount(page, "adminUsersPager"), 0);
        QCOMPARE(visibleCount(page, "adminUserWechat"), 0);
        // None of the loads failed, so nothing may have been announced.
        QVERIFY(pane.toasts.isEmpty());
    }

    void screenEmptyAndFailed() {
        backend().route("GET", "/admin/members", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"items", QJsonArray()}});
        });
        // The first users load fails with this text, which has to reach the toast unchanged.
        backend().script("GET", "/admin/users", dev::Response::error(502, "后台开小差了"));
        bvtest::ToastPane pane;
        auto* page = new AdminUsersPage;
        pane.nav->push(page, noTransition());
        QTRY_VERIFY(child(page, "adminUsersEmpty"));
        // A failed load ends in the same empty state as a search without results; only the toast
        // tells them apart.
        QTRY_COMPARE(emptyText(page), QString("没有找到用户"));
        QTRY_COMPARE(pane.toasts, QStringList({"后台开小差了"}));
        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(0));
        QTRY_COMPARE(emptyText(page), QString("还没有会员"));
    }

    void screenSearch() {
        serveLists(1);
        bvtest::ToastPane pane;
        auto* page = new AdminUsersPage;
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(rowNames(page).size(), 20);
        // Starting on the members tab lets the later check prove that a search moves the page back
        // to users.
        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(0));
        QTRY_COMPARE(rowNames(page).size(), 3);
        tap(child(page, "adminUsersSearch"));
        // The spaces around the name are typed on purpose: the query recorded by the server must
        // not contain them.
        QVERIFY(answer(pane, "  阿杰 "));
        QTRY_COMPARE(rowNames(page).size(), 20);
        QCOMPARE(backend().last("GET", "/admin/users")->queryValue("q"), QString("阿杰"));
        QCOMPARE(child<admin::Tabs>(page, "adminTabs")->current(), QString("users"));

        // Dismissing the prompt changes nothing.
        const int loads = backend().count("GET", "/admin/users");
        tap(child(page, "adminUsersSearch"));
        QTRY_VERIFY(pane.sheet());
        // Popping the sheet closes the prompt without confirming it, so no request may follow.
        pane.nav->maybePop();
        QTRY_VERIFY(!pane.sheet());
        QCOMPARE(backend().count("GET", "/admin/users"), loads);
    }

    void screenGrant_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");  // 0: nothing
        QTest::addColumn<QString>("toast");
        // Refused input shows the reasons that parseDays gives, accepted input the text from
        // grantedText.
        QTest::newRow("thirty") << "30" << 30 << "已赠送 30 天会员";
        QTest::newRow("minus thirty") << "-30" << -30 << "已减少 30 天";
        QTest::newRow("zero") << "0" << 0 << "天数是 0，会员没有调整";
        QTest::newRow("letters") << "abc" << 0 << "天数要填整数，比如 30；减少填负数，比如 -30";
        QTest::newRow("nothing") << "" << 0 << "没有填天数，会员没有调整";
        QTest::newRow("huge") << "100000" << 0 << "一次最多调整 3650 天";
    }
    void screenGrant() {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        QFETCH(QString, toast);
        serveLists(3);
        backend().route("POST", "/admin/users/([0-9]+)/vip", [](const dev::Request&) {
            return dev::Response::json(QJsonObject{{"ok", true}});
        });
        bvtest::ToastPane pane;
        auto* page = new AdminUsersPage;
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(rowNames(page).size(), 20);
        // Granting from page 2 makes the return to page 1 visible at the end.
        tap(child(page, "adminUsersNext"));
        QTRY_COMPARE(pageText(page), QString("第 2 页"));
        const int loads = backend().count("GET", "/admin/users");

        // Page 2 starts at id 200, so the row at index 1 is user 201, the id expected in the
        // posted path.
        tap(page->findChildren<Brutal*>("adminUserRow").at(1));
        QTRY_VERIFY(pane.inSheet("adminUserSheet"));
        QCOMPARE(static_cast<ElidedLabel*>(pane.inSheet("adminUserSheetTitle"))->text(), QString("用户201"));
        tap(pane.inSheet("adminUserGrant"));
        QTRY_VERIFY(pane.inSheet("adminAskTitle"));
        QCOMPARE(static_cast<ElidedLabel*>(pane.inSheet("adminAskTitle"))->text(),
                 QString("给 用户201 调整会员天数"));
        QVERIFY(answer(pane, typed));
        // Comparing the whole list also fails when a second toast appears.
        QTRY_COMPARE(pane.toasts, QStringList({toast}));
        if (sent == 0) {
            // The pattern covers posts for every user, so a request for the wrong id would be
            // noticed too.
            QCOMPARE(backend().count("POST", "/admin/users/.*"), 0);
            QCOMPARE(backend().count("GET", "/admin/users"), loads);
            return;
        }
        QCOMPARE(backend().last("POST", "/admin/users/201/vip")->json().toObject(),
                 QJsonObject({{"days", sent}}));
        // Back to page 1 of the same tab.
        QTRY_COMPARE(pageText(page), QString("第 1 页"));
        // Exactly one load follows a grant: one for page 1 and none for the page that was open.
        QCOMPARE(backend().count("GET", "/admin/users"), loads + 1);
    }

    void screenGrantFailureAndTheDemo() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInDemo(*_gateway.backend, dev::kDemoAdmin));
        bvtest::ToastPane pane;
        auto* page = new AdminUsersPage;
        pane.nav->push(page, noTransition());
        QTRY_COMPARE(rowNames(page).size(), 20);
        tap(child(page, "adminUsersSearch"));
        QVERIFY(answer(pane, "demo"));
        QTRY_COMPARE(rowNames(page), QStringList({"演示用户"}));
        QCOMPARE(child<ElidedLabel>(page, "adminUserWechat")->text(), QString("未绑定微信"));
        // Not a member: the backend refuses to take days away, and says why.
        tap(page->findChildren<Brutal*>("adminUserRow").at(0));
        QTRY_VERIFY(pane.inSheet("adminUserGrant"));
        tap(pane.inSheet("adminUserGrant"));
        QVERIFY(answer(pane, "-5"));
        QTRY_COMPARE(pane.toasts, QStringList({"TA 现在不是会员，没有天数可以减少"}));
        // The refusal did not change the list, so the same row can be tapped again.
        tap(page->findChildren<Brutal*>("adminUserRow").at(0));
        QTRY_VERIFY(pane.inSheet("adminUserGrant"));
        tap(pane.inSheet("adminUserGrant"));
        QVERIFY(answer(pane, "31"));
        // Toasts add up over the test: the refusal is the first, the grant the second.
        QTRY_COMPARE(pane.toasts.size(), 2);
        QCOMPARE(pane.toasts.last(), QString("已赠送 31 天会员"));
        // The tag appears only when the list has been loaded again with the user as a member, so
        // the date line is read after it.
        QTRY_VERIFY(child(page, "adminUserTag"));
        QVERIFY(child<ElidedLabel>(page, "adminUserDate")->text().endsWith("（剩 31 天）"));
    }
};

QTEST_MAIN(TestAdminUsers)
#include "test_admin_users.moc"
