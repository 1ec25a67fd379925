/*
 * Checks the administrator's order list at two levels: the text helpers alone on hand-made
 * records, and the whole page in a pane talking to a test backend. The page asks for its list as
 * soon as it is pushed, so routes and scripted failures are set first and the result is then
 * polled for. Both tabs read one path and differ only in the status query, which is why the
 * handlers branch on it. The last test uses the demo store's own ledger in place of canned
 * answers.
 */
#include "admin/admin_orders.h"
#include "admin/admin_orders_logic.h"
#include "admin/admin_tabs.h"
#include "core/fmt.h"
#include "core/json.h"
#include "support/gateway.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/navigator.h"

#include <QJsonArray>
#include <QTest>

using namespace apitest;
using bvtest::child;
using bvtest::obj;
using bvtest::tap;

namespace {

// Hidden labels are skipped by asking about visibility relative to the page, so the result does
// not depend on the window itself being on screen. Comparing the returned list checks number,
// order and wording of the rows at once.
QStringList texts(QWidget* page, const char* name) {
    QStringList out;
    for (auto* l : page->findChildren<ElidedLabel*>(QLatin1String(name)))
        if (l->isVisibleTo(page)) out << l->text();
    return out;
}

// Only the user and the plan vary. The fixed amount of 12 is what the page test later expects as
// "¥12" on both rows.
QJsonObject order(const char* user, const char* plan) {
    return QJsonObject{{"user", user},
                       {"plan", plan},
                       {"channel", "wechat"},
                       {"order_no", "BV1"},
                       {"created_at", "2026-12-01 08:00:00"},
                       {"amount", 12}};
}

}  // namespace

class TestAdminOrders : public bvtest::GatewayTest {
    Q_OBJECT

    dev::DevServer& backend() { return _gateway.backend->server(); }

    // Pushing without a transition leaves no animation to wait for, so the page can be inspected
    // and tapped right away.
    AdminOrdersPage* open(bvtest::Pane& pane) {
        auto* page = new AdminOrdersPage;
        pane.nav->push(page, noTransition());
        return page;
    }

private Q_SLOTS:
    // A missing field leaves its part of the line empty while the separator stays, so an empty
    // record still gives " · 会员" and " · ".
    void lines_data() {
        QTest::addColumn<QJsonObject>("order");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("channel");
        QTest::newRow("month by wechat")
            << obj("{'user':'小林','plan':'month','channel':'wechat','order_no':'BV9'}") << "小林 · 月度会员"
            << "微信 · BV9";
        QTest::newRow("quarter by alipay")
            << obj("{'user':'小林','plan':'quarter','channel':'alipay','order_no':'BV9'}")
            << "小林 · 季度会员"
            << "支付宝 · BV9";
        // A channel without a known name passes through as it came, and a numeric order number is
        // accepted too: 7 is printed as "7".
        QTest::newRow("year, unknown channel kept")
            << obj("{'user':'小林','plan':'year','channel':'paypal','order_no':7}") << "小林 · 年度会员"
            << "paypal · 7";
        QTest::newRow("donation") << obj("{'user':'阿哲','plan':'donate:一杯咖啡'}")
                                  << "阿哲 · 赞赏 · 一杯咖啡"
                                  << " · ";
        // Only the leading prefix is cut: "donate:donate:奶茶" leaves "donate:奶茶", so an item whose
        // own name contains the prefix keeps it.
        QTest::newRow("only the first donate: goes")
            << obj("{'user':'阿哲','plan':'donate:donate:奶茶'}") << "阿哲 · 赞赏 · donate:奶茶"
            << " · ";
        // With no colon there is nothing to cut, so the whole plan text becomes the item, and the
        // order still reads as a donation.
        QTest::newRow("donate without a colon")
            << obj("{'user':'阿哲','plan':'donate'}") << "阿哲 · 赞赏 · donate"
            << " · ";
        QTest::newRow("unknown plan kept")
            << obj("{'user':'Kevin','plan':'lifetime'}") << "Kevin · lifetime会员"
            << " · ";
        QTest::newRow("nothing") << QJsonObject() << " · 会员"
                                 << " · ";
    }
    void lines() {
        QFETCH(QJsonObject, order);
        QFETCH(QString, title);
        QFETCH(QString, channel);
        QCOMPARE(admin::orders::titleLine(order), title);
        QCOMPARE(admin::orders::channelLine(order), channel);
    }

    // The payment time wins over the creation time; an absent paid_at and a JSON null both fall
    // back to created_at. The expected texts come from fmt::ago because an age depends on when the
    // test runs.
    void ageAndAmount() {
        const QString made = "2026-12-01 08:00:00";
        const QString paid = "2026-12-20 08:00:00";
        QCOMPARE(admin::orders::ageLine(
                     obj("{'created_at':'2026-12-01 08:00:00','paid_at':'2026-12-20 08:00:00'}")),
                 fmt::ago(paid));
        QCOMPARE(admin::orders::ageLine(obj("{'created_at':'2026-12-01 08:00:00'}")), fmt::ago(made));
        QCOMPARE(admin::orders::ageLine(obj("{'created_at':'2026-12-01 08:00:00','paid_at':null}")),
                 fmt::ago(made));
        // Guards the comparisons above, which would also pass if both sides were empty.
        QVERIFY(!fmt::ago(made).isEmpty());
        // Numbers print without padding (9.9 and 30), while an amount sent as text keeps its own
        // form, so "12.50" does not lose its last zero.
        QCOMPARE(admin::orders::amountText(obj("{'amount':9.9}")), QString("¥9.9"));
        QCOMPARE(admin::orders::amountText(obj("{'amount':30}")), QString("¥30"));
        QCOMPARE(admin::orders::amountText(obj("{'amount':'12.50'}")), QString("¥12.50"));
        QCOMPARE(admin::orders::listPath(admin::orders::Tab::Pending),
                 QString("/admin/orders?status=pending"));
    }

    void opensOnPaidAndSwitches() {
        backend().route("GET", "/admin/orders", [](const dev::Request& r) {
            if (r.queryValue("status") == u"paid")
                return dev::Response::json(
                    QJsonObject{{"items", QJsonArray{order("小林", "year"), order("阿哲", "donate:奶茶")}}});
            return dev::Response::json(QJsonObject{{"items", QJsonArray{order("momo", "month")}}});
        });
        bvtest::ToastPane pane;
        AdminOrdersPage* page = open(pane);
        QVERIFY(child(page, "adminRing"));
        QTRY_COMPARE(texts(page, "adminOrderTitle"), QStringList({"小林 · 年度会员", "阿哲 · 赞赏 · 奶茶"}));
        // Comparing the whole raw query also proves that no other parameter is sent along.
        QCOMPARE(backend().last("GET", "/admin/orders")->rawQuery, QString("status=paid"));
        QCOMPARE(child<admin::Tabs>(page, "adminTabs")->current(), QString("paid"));
        QCOMPARE(texts(page, "adminOrderAmount"), QStringList({"¥12", "¥12"}));
        // Console answers never reach the cache.
        QVERIFY(!bvtest::await(Api::I()._row("/admin/orders?status=paid")));

        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(1));
        QTRY_COMPARE(texts(page, "adminOrderTitle"), QStringList({"momo · 月度会员"}));
        QCOMPARE(child<admin::Tabs>(page, "adminTabs")->current(), QString("pending"));
        // The current tab reloads too.
        const int loads = backend().count("GET", "/admin/orders");
        // The same rows come back after this tap, so the titles cannot show that a reload took
        // place; the request count can.
        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(1));
        QTRY_COMPARE(backend().count("GET", "/admin/orders"), loads + 1);
        QTRY_COMPARE(texts(page, "adminOrderTitle"), QStringList({"momo · 月度会员"}));
        QVERIFY(pane.toasts.isEmpty());
    }

    void failedLoadShowsNoOrdersAndTheError() {
        backend().script("GET", "/admin/orders", dev::Response::error(500, "订单服务暂时不可用"));
        bvtest::ToastPane pane;
        AdminOrdersPage* page = open(pane);
        // One failed answer shows in two places: the list falls back to its ordinary empty text,
        // and the server's own message goes into a toast.
        QTRY_VERIFY(child(page, "adminOrdersEmpty"));
        QCOMPARE(child<Empty>(page, "adminOrdersEmpty")->textLabel()->text(), QString("还没有订单"));
        QTRY_COMPARE(pane.toasts, QStringList({"订单服务暂时不可用"}));
    }

    // The paid list answers late; the pending one, asked for after it, is what stays.
    void aLateAnswerOfTheOtherTabIsDropped() {
        // Only the paid answer is held back for 300 ms, which lets a pending request sent after it
        // be answered first.
        backend().route("GET", "/admin/orders", [](const dev::Request& r) {
            if (r.queryValue("status") == u"paid")
                return dev::Response::json(QJsonObject{{"items", QJsonArray{order("小林", "year")}}})
                    .withDelay(300);
            return dev::Response::json(QJsonObject{{"items", QJsonArray{order("momo", "month")}}});
        });
        bvtest::ToastPane pane;
        AdminOrdersPage* page = open(pane);
        QTRY_COMPARE(texts(page, "adminOrderTitle"), QStringList({"小林 · 年度会员"}));
        // A second paid load is started by hand and its task kept, so that the test can wait for
        // exactly this answer later on.
        auto late = page->_load();
        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(1));
        QTRY_COMPARE(texts(page, "adminOrderTitle"), QStringList({"momo · 月度会员"}));
        // Without this wait the last checks could pass merely because the paid answer was still on
        // its way.
        bvtest::await(std::move(late));
        QCOMPARE(texts(page, "adminOrderTitle"), QStringList({"momo · 月度会员"}));
        QCOMPARE(page->tab(), admin::orders::Tab::Pending);
    }

    void theDemoLedger() {
        QVERIFY(_gateway.start(bvtest::TestBackend::WithDemo));
        QVERIFY(signInDemo(*_gateway.backend, dev::kDemoAdmin));
        bvtest::ToastPane pane;
        AdminOrdersPage* page = open(pane);
        QTRY_VERIFY(page->items() && !page->items()->isEmpty());
        for (const QJsonObject& o : *page->items()) {
            QVERIFY(!json::str(o, "paid_at").isEmpty());
            QVERIFY(!json::str(o, "order_no").isEmpty());
        }
        // Newest payment first.
        QVERIFY(json::str(page->items()->first(), "paid_at") >= json::str(page->items()->last(), "paid_at"));
        tap(child<admin::Tabs>(page, "adminTabs")->chips().at(1));
        // The tab belongs to the condition because a list that is merely not empty could still be
        // the paid one.
        QTRY_VERIFY(page->items() && !page->items()->isEmpty() && page->tab() == admin::orders::Tab::Pending);
        for (const QJsonObject& o : *page->items()) QVERIFY(!o.contains("paid_at"));
        QVERIFY(pane.toasts.isEmpty());
        // An unknown status is refused.
        const auto e = apitest::failureOf(Api::I().get("/admin/orders?status=refunded", false));
        QVERIFY(e);
        QCOMPARE(e->status, 400);
    }
};

QTEST_MAIN(TestAdminOrders)
#include "test_admin_orders.moc"
