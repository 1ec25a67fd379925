/*
 * Exercises the donation sheet against a fake HTTP backend, and its small text helpers on their
 * own. A Flow opens the sheet from a pane; the tests then tap widgets found by object name and
 * compare labels, toasts, navigation depth and the requests the backend counted. Routes and
 * scripted answers go in before the start or tap that sends the request, and the API is
 * initialised before anyone signs in. The API, the toast queue and the time scale are shared by
 * the whole process, so init and cleanup bring them back to a known state around each test.
 */
#include "account/support.h"
#include "account/support_items.h"

#include "account/auth.h"
#include "account/pay_web_page.h"
#include "core/time_scale.h"
#include "demo/admin.h"
#include "demo/vip.h"
#include "support/api_support.h"
#include "support/fake_platform.h"
#include "support/pane.h"
#include "support/ui_support.h"
#include "ui/elided_label.h"
#include "ui/fields.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

using bvtest::obj;
using bvtest::tap;

// The flag comes by shared pointer because the coroutine frame then owns a share of it: the write
// after the await stays valid even if the Flow that started it has been destroyed.
QCoro::Task<> runSupport(QWidget* context, std::shared_ptr<bool> done) {
    // Awaited apart.
    QCoro::Task<> flow = openSupport(context);
    co_await std::move(flow);
    *done = true;
}

// openSupport run from the first page of a pane; `done` once the flow has ended.
struct Flow {
    // Declared first and so destroyed last: members go in reverse order, which means this struct
    // has already dropped its share of the flag when the pane goes.
    bvtest::ToastPane pane;
    // The flow may end as the pane goes, after the rest of this.
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    // Has to follow `ended`, since members are initialised in the order of declaration. It reads
    // the live flag, so QTRY_VERIFY(f.done) sees the change.
    const bool& done = *ended;

    // A QCoro task begins running when it is called and goes on after its handle is dropped, so
    // letting `task` go out of scope does not cancel the flow.
    void start() {
        auto task = runSupport(pane.root, ended);
        Q_UNUSED(task);
    }
    SupportSheet* sheet() const { return bvtest::topSheet<SupportSheet>(pane.nav); }
    // Needs an open sheet, as sheet() is used without a null check; tests wait with
    // QTRY_VERIFY(f.sheet()) first. The list holds raw pointers that a rebuild of the sheet can
    // invalidate, so fetch it again after each tap.
    QList<Brutal*> tiles() const {
        // Handling one posted event can post another, hence several passes. Deferred deletes are
        // sent by name because a plain sendPostedEvents() may leave them for the outer event loop,
        // and replaced tiles would then still be counted.
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<Brutal*> out;
        for (Brutal* b : sheet()->findChildren<Brutal*>())
            if (b->objectName().startsWith("supportTile")) out << b;
        return out;
    }
    // Relies on the picked tile having its own object name, which shares the prefix tiles()
    // filters by. Gives an empty string when no tile is picked.
    QString picked() const {
        for (Brutal* b : tiles())
            if (b->objectName() == "supportTilePicked")
                return bvtest::child<ElidedLabel>(b, "supportName")->text();
        return {};
    }
    // Flushes events as tiles() does, for the same reason, and also needs an open sheet.
    QList<PickChip*> chips() const {
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet()->findChildren<PickChip*>("supportChannel");
    }
    QString orderLabel() const { return sheet()->orderButton()->label(); }
};

// The handler copies `answer`, so it can go on serving after the caller's object is gone.
void serveSupport(bvtest::TestBackend& backend, QJsonObject answer) {
    backend->route("GET", "/support", [answer](const dev::Request&) { return dev::Response::json(answer); });
}

// Builds n items with keys from k0 and prices from 1: treats(4) ends with k3 at price 4. There are
// five names and no bounds check, so n must stay within 0 to 5.
QJsonArray treats(int n) {
    const char* names[] = {"一颗糖", "一瓶可乐", "一杯奶茶", "一杯咖啡", "一碗面"};
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"key", QStringLiteral("k%1").arg(i)},
                               {"emoji", "🍬"},
                               {"name", QString::fromUtf8(names[i])},
                               {"price", i + 1}});
    return out;
}

// The order matters: with no chip tapped, channelChoice expects the first entry, alipay, to be the
// one sent.
const QJsonArray kTwoChannels = {QJsonObject{{"key", "alipay"}, {"name", "支付宝"}},
                                 QJsonObject{{"key", "wechat"}, {"name", "微信支付"}}};

void signIn() {
    bvtest::await(Api::I().setAuth(obj("{'token':'t','user':{'id':1}}")));
}

}  // namespace

class TestSupport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { bvtest::initTestEnvironment(); }
    void init() {
        apitest::freshApi();
        timescale::set(0);
    }
    // Waits while the scale is still 0, and only then restores normal speed. A toast left in the
    // shared queue would otherwise reach into the next test.
    void cleanup() {
        QTRY_COMPARE(ToastQueue::I().phase(), ToastQueue::Phase::Idle);
        timescale::set(1);
    }
    void cleanupTestCase() { Api::resetForTests(); }

    void money_data();
    void money();
    void firstChoice();
    void demoDonation();
    void channelChoice_data();
    void channelChoice();
    void nothingToOffer_data();
    void nothingToOffer();
    void guestIsAskedToSignInFirst();
    void orderFailureKeepsTheSheet();
};

void TestSupport::money_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << QJsonValue(6) << "6";
    QTest::newRow("whole as double") << QJsonValue(6.0) << "6";
    QTest::newRow("half") << QJsonValue(6.5) << "6.50";
    // Undefined and null both read as a plain zero, with no decimals.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0";
    QTest::newRow("null") << QJsonValue() << "0";
    QTest::newRow("zero") << QJsonValue(0) << "0";
    // 6.125 is exact in binary, so this is a true tie; rounding half to even would give 6.12
    // instead.
    QTest::newRow("tie rounds away from zero") << QJsonValue(6.125) << "6.13";
    // Also an exact tie. Rounding halves upwards would give -0.37, so the sign has to be taken
    // into account.
    QTest::newRow("negative tie") << QJsonValue(-0.375) << "-0.38";
    // The nearest double to 1.005 lies slightly below it, so the correct result is 1.00; the
    // double for 2.345 in the next row lies slightly above, which gives 2.35.
    QTest::newRow("below a tie in binary") << QJsonValue(1.005) << "1.00";
    QTest::newRow("above a tie in binary") << QJsonValue(2.345) << "2.35";
    // Not a whole number, so it keeps two decimals although they round to zero, unlike the plain
    // "0" of a real zero.
    QTest::newRow("tiny") << QJsonValue(0.001) << "0.00";
    QTest::newRow("large") << QJsonValue(1234567.891) << "1234567.89";
    // A string is passed through untouched: "6.5" does not become "6.50" as the number would.
    QTest::newRow("text as it came") << QJsonValue("6.5") << "6.5";
}

void TestSupport::money() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QCOMPARE(support::money(value), text);
}

// The preselected treat is the fourth when there are at least four, else the first, and an empty
// key for an empty list. So three treats give k0, while four and five both give k3.
void TestSupport::firstChoice() {
    QCOMPARE(support::firstChoice({}), QString());
    QCOMPARE(support::firstChoice(treats(1)), QString("k0"));
    QCOMPARE(support::firstChoice(treats(3)), QString("k0"));
    QCOMPARE(support::firstChoice(treats(4)), QString("k3"));
    QCOMPARE(support::firstChoice(treats(5)), QString("k3"));
    QCOMPARE(support::orderLabel(obj("{'name':'一杯奶茶','price':6.5}"), false),
             QString("请一杯奶茶 · ¥6.50"));
    // A treat without a price is shown at ¥0, and the busy flag in the next check replaces the
    // whole label whatever the treat is.
    QCOMPARE(support::orderLabel(obj("{'name':'一杯奶茶'}"), false), QString("请一杯奶茶 · ¥0"));
    QCOMPARE(support::orderLabel(obj("{'name':'一杯奶茶'}"), true), QString("正在下单…"));
}

void TestSupport::demoDonation() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    QVERIFY(apitest::signInDemo(backend));
    bvtest::FakeUrlLauncher launcher;
    Flow f;
    f.start();
    QTRY_VERIFY(f.sheet());
    QCOMPARE(backend->count("GET", "/support"), 1);
    // The treats are the back office's list.
    QCOMPARE(f.tiles().size(), 4);
    // Four treats are offered, so the preselected one is the fourth, by the rule firstChoice
    // checks.
    QCOMPARE(f.picked(), QString("年度大礼包"));
    QCOMPARE(f.orderLabel(), QString("请年度大礼包 · ¥50"));
    QCOMPARE(f.chips().size(), 2);
    QVERIFY(f.chips()[0]->isSelected());
    tap(f.tiles()[0]);
    QCOMPARE(f.picked(), QString("一杯咖啡"));
    QCOMPARE(f.orderLabel(), QString("请一杯咖啡 · ¥9.90"));
    QCOMPARE(bvtest::child<ElidedLabel>(f.tiles()[0], "supportPrice")->text(), QString("¥9.90"));
    tap(f.chips()[1]);
    QCOMPARE(f.sheet()->selectedChannel(), QString("wechat"));
    // Only spaces are typed; the order below must carry an empty msg, which shows that the text is
    // trimmed.
    QTest::keyClicks(f.sheet()->messageField()->lineEdit(), "   ");
    // The sheet may be deleted once the order succeeds. The guarded pointer turns null then, and
    // the check after the cashier opens accepts either a deleted sheet or one off the stack.
    QPointer<SupportSheet> sheet(f.sheet());
    tap(sheet->orderButton());
    QCOMPARE(sheet->orderButton()->label(), QString("正在下单…"));
    tap(sheet->orderButton());  // ignored while the order runs
    QTRY_VERIFY(qobject_cast<PayWebPage*>(f.pane.nav->top()));
    QVERIFY(!sheet || !f.pane.nav->contains(sheet->window()));
    QCOMPARE(backend->count("POST", "/support/order"), 1);
    QCOMPARE(backend->last("POST", "/support/order")->json().toObject(),
             (QJsonObject{{"item", "t1"}, {"channel", "wechat"}, {"msg", ""}}));
    auto* cashier = qobject_cast<PayWebPage*>(f.pane.nav->top());
    QCOMPARE(cashier->findChild<TopBar*>()->titleLabel()->text(), QString("微信支付"));
    QTRY_COMPARE(launcher.urls.size(), 1);
    QVERIFY(launcher.urls.first().toString().contains("/dev/pay?order=BV"));
    // No polling of donations: the thanks come when the cashier page closes, paid or not.
    QVERIFY(!f.done);
    QVERIFY(f.pane.toasts.isEmpty());
    // Closing the cashier is what lets openSupport finish; until this pop `done` is false and no
    // toast has been shown.
    f.pane.nav->pop();
    QTRY_VERIFY(f.done);
    QCOMPARE(f.pane.toasts, QStringList{"谢谢你的支持，Brivane会继续加油 ❤"});
    {
        // The demo's records are shared with its request handlers, so they are read under its
        // mutex, held for this block only.
        std::lock_guard g(backend->demo()->mutex());
        const auto& orders = dev::vipOf(*backend->demo()).orders;
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders.first().what, QString("t1"));
        QVERIFY(!orders.first().paid);
        // The two records differ: the order keeps the treat's key, t1, while the admin row,
        // expected at the front of its list, keeps "donate:" and the treat's name.
        const QJsonObject row = dev::adminOf(*backend->demo()).orders.first().toObject();
        QCOMPARE(row.value("plan").toString(), QString("donate:一杯咖啡"));
        QCOMPARE(row.value("channel").toString(), QString("wechat"));
        QCOMPARE(row.value("status").toString(), QString("pending"));
    }
}

void TestSupport::channelChoice_data() {
    QTest::addColumn<QJsonArray>("channels");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("sent");  // "" = the button does nothing
    // A single channel leaves nothing to choose, so no chips are shown, yet its key still goes
    // with the order.
    QTest::newRow("one") << QJsonArray{QJsonObject{{"key", "wechat"}, {"name", "微信支付"}}} << 0 << "wechat";
    QTest::newRow("two") << kTwoChannels << 2 << "alipay";
    QTest::newRow("none") << QJsonArray{} << 0 << "";
}

void TestSupport::channelChoice() {
    QFETCH(QJsonArray, channels);
    QFETCH(int, chips);
    QFETCH(QString, sent);
    bvtest::TestBackend backend;
    serveSupport(backend, QJsonObject{{"items", treats(3)}, {"channels", channels}});
    backend->route("POST", "/support/order", [](const dev::Request&) {
        return dev::Response::json(QJsonObject{{"pay_url", "http://127.0.0.1/pay"}});
    });
    QVERIFY(apitest::initApi());
    signIn();
    bvtest::FakeUrlLauncher launcher;
    Flow f;
    f.start();
    QTRY_VERIFY(f.sheet());
    QCOMPARE(f.picked(), QString("一颗糖"));
    QCOMPARE(f.chips().size(), chips);
    QCOMPARE(bool(bvtest::child(f.sheet(), "supportNoChannel")), sent.isEmpty());
    tap(f.sheet()->orderButton());
    if (sent.isEmpty()) {
        // Gives a request that should not exist time to reach the backend before the count is
        // taken.
        QTest::qWait(20);
        QCOMPARE(backend->count("POST", "/support/order"), 0);
        QVERIFY(f.sheet());
        return;
    }
    QTRY_VERIFY(qobject_cast<PayWebPage*>(f.pane.nav->top()));
    QCOMPARE(backend->last("POST", "/support/order")->json().toObject().value("channel").toString(), sent);
}

void TestSupport::nothingToOffer_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("toast");
    // The first two kinds are successful answers without usable treats and share one text. A
    // server error shows the server's own message, and an answer of the wrong shape gets the
    // general one.
    QTest::newRow("no items") << 0 << "赞赏暂未开启";
    QTest::newRow("items not a list") << 1 << "赞赏暂未开启";
    QTest::newRow("server error") << 2 << "赞赏维护中";
    QTest::newRow("answer not a map") << 3 << "加载失败，请稍后再试";
}

void TestSupport::nothingToOffer() {
    QFETCH(int, kind);
    QFETCH(QString, toast);
    bvtest::TestBackend backend;
    if (kind == 0) serveSupport(backend, QJsonObject{{"items", QJsonArray{}}, {"channels", kTwoChannels}});
    if (kind == 1) serveSupport(backend, QJsonObject{{"items", "candy"}});
    if (kind == 2) backend->script("GET", "/support", dev::Response::error(503, "赞赏维护中"));
    if (kind == 3) backend->script("GET", "/support", dev::Response::json(QJsonArray{}));
    QVERIFY(apitest::initApi());
    signIn();
    Flow f;
    f.start();
    QTRY_VERIFY(f.done);
    QCOMPARE(f.pane.toasts, QStringList{toast});
    QCOMPARE(f.pane.nav->depth(), 1);
    // Nothing from these answers may be kept, neither in the preferences nor as a row for
    // /support, or a later opening could be served an empty offer.
    QVERIFY(!Api::I().prefs().contains("bv_support"));
    QVERIFY(!bvtest::await(Api::I()._row("/support")));
}

void TestSupport::guestIsAskedToSignInFirst() {
    bvtest::TestBackend backend(bvtest::TestBackend::WithDemo);
    QVERIFY(apitest::initApi());
    Flow f;
    f.start();
    LoginSheet* login = nullptr;
    QTRY_VERIFY((login = f.pane.nav->findChild<LoginSheet*>()));
    // Dismisses the login without signing in. The flow must then end quietly, before it has asked
    // for the treats.
    f.pane.nav->maybePop();
    QTRY_VERIFY(f.done);
    QCOMPARE(backend->count("GET", "/support"), 0);
    QCOMPARE(f.pane.nav->depth(), 1);
    QVERIFY(f.pane.toasts.isEmpty());
}

void TestSupport::orderFailureKeepsTheSheet() {
    bvtest::TestBackend backend;
    serveSupport(backend, QJsonObject{{"items", treats(4)}, {"channels", kTwoChannels}});
    QVERIFY(apitest::initApi());
    signIn();
    Flow f;
    f.start();
    QTRY_VERIFY(f.sheet());
    tap(f.tiles()[1]);
    // Scripted once the sheet is up and the second treat picked, so that the failure can be seen
    // to leave that choice alone: k1, at price 2.
    backend->script("POST", "/support/order", dev::Response::error(400, "这个小心意已经下架了，换一个吧"));
    tap(f.sheet()->orderButton());
    QTRY_COMPARE(f.pane.toasts, QStringList{"这个小心意已经下架了，换一个吧"});
    QVERIFY(f.sheet());
    QVERIFY(!f.sheet()->busy());
    QCOMPARE(f.orderLabel(), QString("请一瓶可乐 · ¥2"));
    QCOMPARE(f.sheet()->selectedItem(), QString("k1"));
    // Trying again goes through.
    backend->script("POST", "/support/order",
                    dev::Response::json(QJsonObject{{"pay_url", "http://127.0.0.1/pay"}}));
    bvtest::FakeUrlLauncher launcher;
    tap(f.sheet()->orderButton());
    QTRY_VERIFY(qobject_cast<PayWebPage*>(f.pane.nav->top()));
    QCOMPARE(backend->count("POST", "/support/order"), 2);
}

QTEST_MAIN(TestSupport)
#include "test_support.moc"
